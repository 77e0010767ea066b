/*
 * Keeps a strip below a scroll view's content and moves it between the Normal, Pulling and
 * Refreshing states. Scrolling places the strip again and, during a drag, decides whether it is
 * armed; the end of the drag turns an armed strip into a refreshing one. Beginning to refresh adds
 * kHeight to the bottom inset, and endRefreshing or detach takes it off again, with state_
 * recording whether it is still owed.
 */
#include "platform/ui/LoadMoreFooterView.h"

#include <algorithm>

#include "platform/graphics/TextLayout.h"
#include "platform/ui/ScrollView.h"

namespace ui {

LoadMoreFooterView::LoadMoreFooterView() : View(gfx::Rect{0, 0, 320, kHeight}) {
    setBackgroundColor(gfx::Color::clear());
}

std::string LoadMoreFooterView::visibleText() const {
    switch (state_) {
        case State::Pulling:
            return "松开即可加载更多";
        case State::Refreshing:
            return "正在加载...";
        default:
            return "上拉加载更多";
    }
}

std::shared_ptr<LoadMoreFooterView> LoadMoreFooterView::attachTo(const std::shared_ptr<ScrollView>& scrollView,
                                                                 std::weak_ptr<LoadMoreFooterDelegate> delegate) {
    auto footer = std::make_shared<LoadMoreFooterView>();
    footer->delegate_ = std::move(delegate);
    scrollView->addSubview(footer);
    // Needs the footer to be a subview already, because place() finds the scroll view through
    // superview().
    footer->place();
    return footer;
}

void LoadMoreFooterView::detach() {
    // A footer removed while loading gives its share of the inset back, without telling the
    // delegate that refreshing ended.
    if (isRefreshing()) {
        if (auto* sv = scrollView()) {
            gfx::EdgeInsets inset = sv->contentInset();
            inset.bottom = std::max(0.0, inset.bottom - kHeight);
            sv->setContentInset(inset);
        }
    }
    state_ = State::Normal;
    // Comes last: scrollView() no longer works afterwards, and the superview may have held the
    // last reference to this footer.
    removeFromSuperview();
}

ScrollView* LoadMoreFooterView::scrollView() const { return dynamic_cast<ScrollView*>(superview()); }

void LoadMoreFooterView::place() {
    auto* sv = scrollView();
    if (!sv) return;
    // With content 200 high in bounds of 600 and a top inset of 64, y is max(200, 536) = 536, the
    // bottom edge of the view at rest.
    const double y = std::max(sv->contentSize().height, sv->bounds().size.height - sv->contentInset().top);
    setFrame({0, y, sv->bounds().size.width, kHeight});
}

double LoadMoreFooterView::pulledPastBottom() const {
    auto* sv = scrollView();
    if (!sv) return 0;
    const double visibleBottom = sv->contentOffset().y + sv->bounds().size.height;
    // The second operand keeps short content from counting as pulled. With content 200, bounds 600
    // and top inset 64, the resting offset -64 gives 536 - 536 = 0. Content 1000 high at offset
    // 450 gives 1050 - 1000 = 50, just enough to trigger.
    const double contentBottom = std::max(sv->contentSize().height + sv->contentInset().bottom,
                                          sv->bounds().size.height - sv->contentInset().top);
    return visibleBottom - contentBottom;
}

void LoadMoreFooterView::beginRefreshing() {
    if (isRefreshing()) return;
    // Set before the inset changes, so a scroll reported because of that change cannot alter the
    // state.
    state_ = State::Refreshing;
    if (auto* sv = scrollView()) {
        place();
        gfx::EdgeInsets inset = sv->contentInset();
        inset.bottom += kHeight;
        sv->setContentInset(inset);
    }
    setNeedsDisplay();
    // Called last, so a delegate that calls endRefreshing() at once finds the inset already added.
    if (auto d = delegate_.lock()) d->refreshViewBeginRefreshing(*this);
}

void LoadMoreFooterView::endRefreshing() {
    if (!isRefreshing()) return;
    state_ = State::Normal;
    if (auto* sv = scrollView()) {
        gfx::EdgeInsets inset = sv->contentInset();
        inset.bottom = std::max(0.0, inset.bottom - kHeight);
        sv->setContentInset(inset);
        place();
    }
    setNeedsDisplay();
    if (auto d = delegate_.lock()) d->refreshViewEndRefreshing(*this);
}

void LoadMoreFooterView::scrollViewDidScroll() {
    place();
    auto* sv = scrollView();
    // Movement without a finger down, such as coasting, moves the strip but does not arm it.
    if (!sv || isRefreshing() || !sv->isDragging()) return;
    state_ = pulledPastBottom() >= kTriggerDistance ? State::Pulling : State::Normal;
    setNeedsDisplay();
}

void LoadMoreFooterView::scrollViewDidEndDragging() {
    if (state_ != State::Pulling) return;
    state_ = State::Normal;
    beginRefreshing();
}

void LoadMoreFooterView::draw(cairo_t* cr, const gfx::Rect&) {
    const gfx::Rect b = bounds();
    const gfx::Font font = gfx::Font::systemFont(13);
    const double h = gfx::TextLayout::lineSize(visibleText(), font).height;
    gfx::TextLayout::drawText(cr, visibleText(), {b.minX(), b.minY() + (b.height() - h) / 2, b.width(), h}, font,
                              gfx::Color::white(0.45), gfx::TextAlignment::Center);
}

}  // namespace ui
