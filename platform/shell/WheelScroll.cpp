/*
 * Offers wheel notches to the top-most window at the point, then to the view there and its
 * superviews, innermost first, until one takes them. A scroll view already at its edge declines,
 * so the notches pass on to one around it.
 */
#include "platform/shell/WheelScroll.h"

#include <algorithm>

#include "platform/shell/WheelPinch.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Window.h"

namespace shell {
namespace {

// Moves a scroll view by wheel notches, within its content; false when it cannot
// move that way (an outer scroll view may).
bool scrollBy(ui::ScrollView& view, double dx, double dy) {
    gfx::Point now = view.contentOffset();
    gfx::EdgeInsets in = view.contentInset();
    gfx::Size content = view.contentSize(), size = view.bounds().size;
    // The inner max covers content smaller than the view: high would fall below low, and the
    // offset then rests at low.
    auto clamp = [](double v, double low, double high) { return std::max(low, std::min(v, std::max(low, high))); };
    // With content 2000 high in a view of 568 and no insets, y runs from 0 to 1432; a dy of -2
    // moves it from 0 to 80.
    gfx::Point next{clamp(now.x + dx * kWheelNotch, -in.left, content.width + in.right - size.width),
                    clamp(now.y - dy * kWheelNotch, -in.top, content.height + in.bottom - size.height)};
    if (next == now) return false;
    view.setContentOffset(next);
    return true;
}

}  // namespace

bool wheelScroll(gfx::Point screenPoint, double dx, double dy) {
    ui::Window* w = windowTakingTouchAt(screenPoint);
    if (!w) return false;
    const gfx::Point p{screenPoint.x - w->frame().minX(), screenPoint.y - w->frame().minY()};
    for (ui::View* v = w->viewAtPoint(p); v; v = v->superview()) {
        if (dy != 0 && v->wheelTurned(w->convertPointToView(p, v), dy)) return true;
        auto* scrollView = dynamic_cast<ui::ScrollView*>(v);
        if (scrollView && scrollView->isScrollEnabled() && scrollBy(*scrollView, dx, dy)) return true;
    }
    return false;
}

}  // namespace shell
