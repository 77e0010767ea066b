/*
 * Shows one round subview per page and moves by one page on a tap. The dots are the control's
 * subviews in page order, so a dot's index is its page. A new page count rebuilds them, while page
 * and colour changes only recolour them. A tap that changes the page sends a value-changed event;
 * setting it from code does not.
 */
#include "platform/ui/PageControl.h"

#include <algorithm>

#include "platform/ui/Touch.h"

namespace ui {

PageControl::PageControl() = default;
PageControl::PageControl(const gfx::Rect& frame) : Control(frame) {}

void PageControl::setNumberOfPages(int n) {
    pages_ = std::max(0, n);
    // Keeps the page valid when pages go away: at page 4 of 5, a count of 3 gives page 2. With no
    // pages it is 0.
    current_ = std::clamp(current_, 0, std::max(0, pages_ - 1));
    rebuildDots();
    updateVisibility();
}

void PageControl::setCurrentPage(int page) {
    current_ = std::clamp(page, 0, std::max(0, pages_ - 1));
    updateDots();
}

void PageControl::setHidesForSinglePage(bool on) {
    hidesForSingle_ = on;
    updateVisibility();
}

void PageControl::updateVisibility() {
    bool hide = hidesForSingle_ && pages_ <= 1;
    // Calls setHidden() only when this rule's own answer changes, so a hidden state set from
    // outside is not overwritten on each update.
    if (hide != hiddenBySinglePage_) {
        hiddenBySinglePage_ = hide;
        setHidden(hide);
    }
}

void PageControl::setPageIndicatorTintColor(const gfx::Color& c) {
    dotTint_ = c;
    updateDots();
}

void PageControl::setCurrentPageIndicatorTintColor(const gfx::Color& c) {
    currentTint_ = c;
    updateDots();
}

gfx::Size PageControl::sizeForNumberOfPages(int pages) const {
    // Without this, zero pages would count minus one gap and give a negative width.
    if (pages <= 0) return {0, 37};
    return {pages * kDotSize + (pages - 1) * kDotSpacing, 37};
}

void PageControl::rebuildDots() {
    // Removing a dot changes the list of subviews, so the loop walks a copy. It removes all
    // subviews, including any added from outside.
    for (auto& sub : std::vector(subviews())) sub->removeFromSuperview();
    for (int i = 0; i < pages_; ++i) {
        auto dot = std::make_shared<View>(gfx::Rect{0, 0, kDotSize, kDotSize});
        dot->setCornerRadius(kDotSize / 2);
        dot->setUserInteractionEnabled(false);
        addSubview(dot);
    }
    updateDots();
    setNeedsLayout();
}

void PageControl::updateDots() {
    const auto& dots = subviews();
    for (size_t i = 0; i < dots.size(); ++i) dots[i]->setBackgroundColor(int(i) == current_ ? currentTint_ : dotTint_);
}

void PageControl::layoutSubviews() {
    gfx::Size total = sizeForNumberOfPages(pages_);
    double x = bounds().midX() - total.width / 2;
    for (auto& dot : subviews()) {
        gfx::Size s = dot->bounds().size;
        // Each dot is centred in a cell of kDotSize, so one resized from outside keeps its place
        // in the row.
        dot->setFrame({x + (kDotSize - s.width) / 2, bounds().midY() - s.height / 2, s.width, s.height});
        x += kDotSize + kDotSpacing;
    }
}

void PageControl::endTracking(const Touch* touch) {
    if (!touch || pages_ <= 1) return;
    gfx::Point p = touch->locationInView(this);
    if (!pointInside(p)) return;
    // The half of the control decides, not the dot that was hit; the exact middle goes forward. On
    // the last page a forward tap is clamped back to the same page and sends nothing.
    int next = p.x < bounds().midX() ? current_ - 1 : current_ + 1;
    next = std::clamp(next, 0, pages_ - 1);
    if (next == current_) return;
    current_ = next;
    updateDots();
    sendActionsForControlEvents(ControlEventValueChanged);
}

}  // namespace ui
