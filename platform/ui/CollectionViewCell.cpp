/*
 * Stacks and sizes a cell's layers, and shows the selected background while the cell is selected
 * or highlighted. The touch handlers set neither flag themselves: they look up the cell's index
 * path and pass it to the collection view.
 */
#include "platform/ui/CollectionViewCell.h"

#include "platform/ui/CollectionView.h"

namespace ui {

CollectionViewCell::CollectionViewCell() { init(); }

CollectionViewCell::CollectionViewCell(const gfx::Rect& frame) : CollectionReusableView(frame) { init(); }

// Both constructors run this, so layoutSubviews() can use contentView_ without a null check.
void CollectionViewCell::init() {
    contentView_ = std::make_shared<View>(bounds());
    contentView_->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
    addSubview(contentView_);
}

void CollectionViewCell::setBackgroundView(std::shared_ptr<View> v) {
    if (backgroundView_) backgroundView_->removeFromSuperview();
    backgroundView_ = std::move(v);
    if (backgroundView_) insertSubview(backgroundView_, 0);
    updateBackgrounds();
}

void CollectionViewCell::setSelectedBackgroundView(std::shared_ptr<View> v) {
    if (selectedBackgroundView_) selectedBackgroundView_->removeFromSuperview();
    selectedBackgroundView_ = std::move(v);
    // From the back: background, selected background, content. With a background at 0 this goes in
    // at 1, otherwise at 0; a background set later enters at 0 and pushes it up.
    if (selectedBackgroundView_) insertSubview(selectedBackgroundView_, backgroundView_ ? 1 : 0);
    updateBackgrounds();
}

void CollectionViewCell::updateBackgrounds() {
    if (selectedBackgroundView_) selectedBackgroundView_->setHidden(!(selected_ || highlighted_));
    setNeedsLayout();
}

void CollectionViewCell::setSelected(bool selected) {
    selected_ = selected;
    updateBackgrounds();
}

void CollectionViewCell::setHighlighted(bool highlighted) {
    highlighted_ = highlighted;
    updateBackgrounds();
}

// Writes the flags directly, so subclass overrides of setSelected() and setHighlighted() don't run
// here.
void CollectionViewCell::prepareForReuse() {
    selected_ = false;
    highlighted_ = false;
    updateBackgrounds();
}

void CollectionViewCell::layoutSubviews() {
    if (backgroundView_) backgroundView_->setFrame(bounds());
    if (selectedBackgroundView_) selectedBackgroundView_->setFrame(bounds());
    contentView_->setFrame(bounds());
}

void CollectionViewCell::touchesBegan(const TouchSet& touches) {
    CollectionView* cv = collectionView();
    auto path = cv ? cv->indexPathForCell(*this) : std::nullopt;
    if (!path) return View::touchesBegan(touches);
    cv->userHighlightItem(*path, true);
}

void CollectionViewCell::touchesEnded(const TouchSet& touches) {
    CollectionView* cv = collectionView();
    auto path = cv ? cv->indexPathForCell(*this) : std::nullopt;
    if (!path) return View::touchesEnded(touches);
    // Keeps the cell alive through both calls, in case handling the tap drops the other references
    // to it.
    auto self = shared_from_this();
    cv->userHighlightItem(*path, false);
    cv->userTapItem(*path);
}

void CollectionViewCell::touchesCancelled(const TouchSet& touches) {
    CollectionView* cv = collectionView();
    // Unlike the other two handlers, this one also forwards to View when a path was found.
    if (auto path = cv ? cv->indexPathForCell(*this) : std::nullopt) cv->userHighlightItem(*path, false);
    View::touchesCancelled(touches);
}

}  // namespace ui
