/*
 * Lays out an album's photos in a grid, lets the user mark some and hands their pictures to a
 * delegate. The marks are kept only as the collection view's selection and the full-image choice
 * only as its button's selected state; Send reads both at the moment it is tapped. viewDidLoad()
 * builds the bar and the hidden preview, but the preview joins a view only in viewDidAppear(),
 * when the navigation controller can be asked for. placeToolBar() runs after loading, appearing,
 * layout and every scroll, since the bar is a child of the scrolling grid.
 */
#include "messaging/chat/KWImagePickerViewController.h"

#include "messaging/chat/KWDismissModal.h"
#include "messaging/chat/KWImagePickerCollectionViewCell.h"
#include "messaging/kit/KWKitUtility.h"
#include "platform/base/DispatchQueue.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"

namespace {

const gfx::Color kBlue = gfx::Color::fromRGB(0, 122, 255);

}  // namespace

std::shared_ptr<KWImagePickerViewController> KWImagePickerViewController::imagePickerViewController() {
    return std::make_shared<KWImagePickerViewController>();
}

KWImagePickerViewController::KWImagePickerViewController() : media::PhotoGridScreen(nullptr) {}

void KWImagePickerViewController::viewDidLoad() {
    media::PhotoGridScreen::viewDidLoad();
    // The handlers below are stored in controls and recognizers that this controller holds, so a
    // strong capture would form a cycle and keep the screen alive. Each one locks the weak pointer
    // and does nothing once the screen is gone.
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    auto self = [weak] { return std::static_pointer_cast<KWImagePickerViewController>(weak.lock()); };
    navigationItem().setRightBarButtonItem(ui::BarButtonItem::withTitle(
        KWKitUtility::localized("Cancel"), ui::BarButtonItemStyle::Done, [self](ui::BarButtonItem&) {
            if (auto s = self()) s->dismissCurrentModelViewController();
        }));
    auto cv = collectionView();
    // cellForItemAtIndexPath() casts dequeued cells without a check, so this identifier must stay
    // registered with this cell class.
    cv->registerCellClass(kCellIdentifier, [] { return std::make_shared<KWImagePickerCollectionViewCell>(); });
    cv->setAllowsMultipleSelection(true);

    auto press = std::make_shared<ui::LongPressGestureRecognizer>([self](ui::GestureRecognizer& g) {
        if (auto s = self()) s->onLongTapForPreview(g);
    });
    press->setMinimumPressDuration(kPreviewPressDuration);
    cv->addGestureRecognizer(press);

    preview_ = std::make_shared<ui::ImageView>();
    preview_->setTag(kPreviewTag);
    // The preview is shown and hidden by alpha alone; it stays in its holder's view between uses.
    preview_->setAlpha(0);
    preview_->setContentMode(ui::ContentMode::ScaleAspectFit);
    preview_->setBackgroundColor(gfx::Color::black());
    preview_->setUserInteractionEnabled(true);
    preview_->addGestureRecognizer(std::make_shared<ui::TapGestureRecognizer>([self](ui::GestureRecognizer& g) {
        if (g.state() != ui::GestureRecognizer::State::Ended) return;
        if (auto s = self()) s->onTapPreview();
    }));

    toolBar_ = std::make_shared<ui::View>();
    toolBar_->setBackgroundColor(gfx::Color::white());
    toolBar_->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleTopMargin);
    cv->addSubview(toolBar_);

    send_ = std::make_shared<ui::Button>(ui::ButtonType::System);
    send_->setTag(kSendTag);
    send_->setTitle(KWKitUtility::localized("Send"));
    send_->setTitleColor(kBlue);
    send_->addTarget(ui::ControlEventTouchUpInside, [self](ui::Control&) {
        if (auto s = self()) s->btnSendCliced();
    });
    toolBar_->addSubview(send_);

    fullImage_ = std::make_shared<ui::Button>(ui::ButtonType::Custom);
    fullImage_->setTag(kFullImageTag);
    // Both states get the same title and colour, so switching changes only the icon set below.
    for (unsigned state : {ui::ControlStateNormal, ui::ControlStateSelected}) {
        fullImage_->setTitle(KWKitUtility::localized("Full_Image"), state);
        fullImage_->setTitleColor(kBlue, state);
    }
    fullImage_->setImage(KWKitUtility::imageNamed("deselect", "Kestwin.bundle"), ui::ControlStateNormal);
    fullImage_->setImage(KWKitUtility::imageNamed("selected", "Kestwin.bundle"), ui::ControlStateSelected);
    fullImage_->setImageEdgeInsets({5, 0, 5, 0});
    fullImage_->setTitleEdgeInsets({5, 1, 5, 0});
    fullImage_->addTarget(ui::ControlEventTouchUpInside, [self](ui::Control&) {
        if (auto s = self()) s->btnFullImageCliced();
    });
    toolBar_->addSubview(fullImage_);
    placeToolBar();

    // The grid opens at the album's newest photo, once the first layout has run.
    if (!photos().empty()) {
        // The photos may be replaced before this block runs, so emptiness is tested again; without
        // that, an empty album would ask for item -1. With 40 photos the target is item 39. An
        // album set only after loading does not get this scroll.
        base::DispatchQueue::main()->async([self] {
            auto s = self();
            if (!s || s->photos().empty()) return;
            s->collectionView()->scrollToItemAtIndexPath(
                ui::IndexPath::forItem(static_cast<long>(s->photos().size()) - 1, 0),
                ui::CollectionViewScrollPosition::Top, false);
        });
    }
}

void KWImagePickerViewController::viewDidAppear(bool animated) {
    media::PhotoGridScreen::viewDidAppear(animated);
    // The preview covers the navigation bar too, so it lives in the navigation
    // controller's view when there is one.
    auto nav = navigationController();
    std::shared_ptr<ui::View> holder = nav ? nav->view() : view();
    // This runs at every appearance, so the preview is moved only when its holder has changed. The
    // frame is refreshed either way.
    if (preview_->superview() != holder.get()) {
        preview_->removeFromSuperview();
        holder->addSubview(preview_);
        preview_->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight);
    }
    preview_->setFrame(holder->bounds());
    placeToolBar();
}

void KWImagePickerViewController::viewDidLayoutSubviews() {
    media::PhotoGridScreen::viewDidLayoutSubviews();
    placeToolBar();
}

// The grid's view scrolls, so the bar is kept at the bottom of what is visible.
void KWImagePickerViewController::placeToolBar() {
    // Layout can be reported before viewDidLoad() has made the bar.
    if (!toolBar_) return;
    auto cv = collectionView();
    const gfx::Rect b = cv->bounds();
    // The bounds origin follows the scroll offset: scrolled to 300 in a grid 600 high, maxY is 900
    // and the bar goes to 860, again at the visible bottom.
    toolBar_->setFrame({b.minX(), b.maxY() - kBarHeight, b.width(), kBarHeight});
    // Cells added while scrolling could otherwise cover the bar.
    toolBar_->superview()->bringSubviewToFront(toolBar_.get());
    send_->setFrame({0, 0, 0, 0});
    // Send is as wide as its localized title needs, and its right edge stays 8 from the bar's.
    // With a bar 375 wide and a title measuring 35, x is 332; y is 40 - 3 - 33 = 4 for both
    // buttons.
    const gfx::Size s = send_->sizeThatFits({0, 0});
    send_->setFrame({b.width() - 8 - s.width, kBarHeight - 3 - kButtonHeight, s.width, kButtonHeight});
    fullImage_->setFrame({8, kBarHeight - 3 - kButtonHeight, kFullImageWidth, kButtonHeight});
}

void KWImagePickerViewController::scrollViewDidScroll(ui::ScrollView&) { placeToolBar(); }

void KWImagePickerViewController::dismissCurrentModelViewController() { KWDismissModal(*this); }

std::shared_ptr<ui::CollectionViewCell> KWImagePickerViewController::cellForItemAtIndexPath(ui::CollectionView& cv,
                                                                                            const ui::IndexPath& p) {
    auto cell = std::static_pointer_cast<KWImagePickerCollectionViewCell>(cv.dequeueReusableCell(kCellIdentifier, p));
    cell->imageView()->setImage(thumbnailAt(static_cast<size_t>(p.row)));
    // Rows 0 to 29 get tags 1160 to 1189. Later rows are set to 0 explicitly, because a reused
    // cell would otherwise keep the tag of an earlier photo.
    cell->setTag(p.row < kTaggedPhotos ? kFirstPhotoTag + static_cast<int>(p.row) : 0);
    return cell;
}

void KWImagePickerViewController::didSelectItemAtIndexPath(ui::CollectionView& cv, const ui::IndexPath& p) {
    // The new mark is already in the selection here: the ninth gives 9 and passes, the tenth gives
    // 10, so it is refused and taken back. Shown marks follow through the cell's setSelected().
    if (static_cast<long>(cv.indexPathsForSelectedItems().size()) <= kMaximumMarks) return;
    auto alert = std::make_shared<ui::AlertView>("", KWKitUtility::localized("MaxNumSelectPhoto"),
                                                 std::weak_ptr<ui::AlertViewDelegate>{}, KWKitUtility::localized("OK"));
    alert->show();
    cv.deselectItemAtIndexPath(p, true);
}

std::optional<gfx::EdgeInsets> KWImagePickerViewController::insetForSectionAtIndex(ui::CollectionView&, long) {
    return gfx::EdgeInsets{kInset, kInset, kInset, kInset};
}

std::optional<gfx::Size> KWImagePickerViewController::sizeForItemAtIndexPath(ui::CollectionView& cv,
                                                                             const ui::IndexPath&) {
    // The 25 is two side insets and three gaps of 5, so it must change with kInset, kSpacing or
    // the number of columns. A grid 375 wide gives (375 - 25) / 4 = 87.5.
    const double side = static_cast<float>((cv.bounds().width() - 25) * 0.25);
    return gfx::Size{side, side};
}

std::optional<gfx::Size> KWImagePickerViewController::referenceSizeForFooterInSection(ui::CollectionView&, long) {
    // An empty footer as high as the bar lets the last row scroll clear of it.
    return gfx::Size{view()->bounds().width(), kBarHeight};
}

void KWImagePickerViewController::btnFullImageCliced() { fullImage_->setSelected(!fullImage_->isSelected()); }

void KWImagePickerViewController::btnSendCliced() {
    std::vector<std::shared_ptr<gfx::Image>> images;
    // Pictures go out in the order the collection view lists its selection; nothing sorts them
    // here. at() throws if a marked row is no longer among the photos.
    for (const auto& p : collectionView()->indexPathsForSelectedItems()) {
        const auto& photo = photos().at(static_cast<size_t>(p.row));
        auto image = photo->fullScreenImage();
        // A photo without a full-screen picture is sent as its thumbnail, so the list keeps one
        // entry for each mark.
        images.push_back(image ? image : photo->thumbnail());
    }
    // Holds the screen until this method returns, since the delegate may drop the last other
    // reference and the dismissal below still uses it.
    auto keep = std::static_pointer_cast<KWImagePickerViewController>(shared_from_this());
    if (auto d = delegate.lock()) d->imagePickerViewController(*this, images, fullImage_->isSelected());
    dismissCurrentModelViewController();
}

void KWImagePickerViewController::onLongTapForPreview(ui::GestureRecognizer& gesture) {
    auto cv = collectionView();
    if (gesture.view() != cv.get()) return;
    const auto at = cv->indexPathForItemAtPoint(gesture.locationInView(cv.get()));
    // A press in a gap between tiles finds no item and shows nothing.
    if (at) showPreviewAtIndexPath(*at);
}

void KWImagePickerViewController::showPreviewAtIndexPath(const ui::IndexPath& path) {
    // The cast also rejects a negative row, which turns into a huge unsigned value.
    if (static_cast<size_t>(path.row) >= photos().size()) return;
    preview_->setAlpha(1);
    preview_->setImage(photos()[static_cast<size_t>(path.row)]->fullScreenImage());
    // Views added to the holder since the last preview, or the navigation bar, may lie above it.
    if (auto holder = preview_->superview()) holder->bringSubviewToFront(preview_.get());
}

void KWImagePickerViewController::onTapPreview() { preview_->setAlpha(0); }
