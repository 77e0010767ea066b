/*
 * Keeps a spinner just above a scroll view's content and turns a long enough pull into a refresh.
 * Scrolling under a finger arms or disarms the control, and the release starts the refresh if it
 * is armed. While refreshing, the scroll view's top inset is larger by the control's height, so
 * each begin must be matched by one end.
 */
#include "platform/ui/RefreshControl.h"

#include <cmath>

#include "platform/graphics/TextLayout.h"
#include "platform/ui/ScrollView.h"

namespace ui {

RefreshControl::RefreshControl() : Control(gfx::Rect{0, -kHeight, 320, kHeight}) {}

// Null when there is no superview or it is not a scroll view; callers check for that.
ScrollView* RefreshControl::scrollView() const { return dynamic_cast<ScrollView*>(superview()); }

void RefreshControl::didMoveToSuperview() { place(); }

void RefreshControl::place() {
    // The negative y puts the control right above the content's origin, out of sight at offset 0.
    if (auto* sv = scrollView()) setFrame({0, -kHeight, sv->bounds().size.width, kHeight});
}

void RefreshControl::beginRefreshing() {
    // A repeated call must not add the height to the inset a second time.
    if (refreshing_) return;
    refreshing_ = true;
    if (auto* sv = scrollView()) {
        gfx::EdgeInsets inset = sv->contentInset();
        inset.top += kHeight;
        sv->setContentInset(inset);
    }
    setNeedsDisplay();
}

void RefreshControl::endRefreshing() {
    if (!refreshing_) return;
    refreshing_ = false;
    armed_ = false;
    if (auto* sv = scrollView()) {
        gfx::EdgeInsets inset = sv->contentInset();
        // Stops at 0 in case the inset was made smaller during the refresh.
        inset.top = std::max(0.0, inset.top - kHeight);
        sv->setContentInset(inset);
        if (!sv->isDragging()) {
            gfx::Point o = sv->contentOffset();
            // With the inset back at 0, an offset of -60 lies outside the range and moves to 0.
            // During a drag the finger keeps control of the offset.
            if (o.y < sv->minimumContentOffset().y) sv->setContentOffset({o.x, sv->minimumContentOffset().y}, true);
        }
    }
    setNeedsDisplay();
}

void RefreshControl::scrollViewDidScroll() {
    auto* sv = scrollView();
    if (!sv || refreshing_ || !sv->isDragging()) return;
    // With a top inset of 20, an offset of -80 counts as a pull of 60, which arms the control.
    // Pushing back below that disarms it.
    double pulled = -(sv->contentOffset().y + sv->contentInset().top);
    armed_ = pulled >= kTriggerDistance;
}

void RefreshControl::scrollViewDidEndDragging() {
    if (!armed_ || refreshing_ || !isEnabled()) return;
    armed_ = false;
    beginRefreshing();
    sendActionsForControlEvents(ControlEventValueChanged);
}

void RefreshControl::draw(cairo_t* cr, const gfx::Rect& rect) {
    Control::draw(cr, rect);
    gfx::Rect b = bounds();
    // A ring of spokes, drawn fully while refreshing.
    double cx = b.midX(), cy = b.origin.y + (title_.empty() ? b.size.height / 2 : 20);
    cairo_save(cr);
    cairo_set_line_width(cr, 2);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    for (int i = 0; i < 12; ++i) {
        double a = i * M_PI / 6;
        // While refreshing, the spokes fade in from 0.25 at the first to 1.0 at the last.
        double alpha = refreshing_ ? 0.25 + 0.75 * i / 11.0 : 0.5;
        cairo_set_source_rgba(cr, 0.4, 0.4, 0.4, alpha);
        cairo_move_to(cr, cx + 5 * std::cos(a), cy + 5 * std::sin(a));
        cairo_line_to(cr, cx + 9 * std::cos(a), cy + 9 * std::sin(a));
        cairo_stroke(cr);
    }
    cairo_restore(cr);
    if (!title_.empty())
        gfx::TextLayout::drawText(cr, title_, {b.origin.x, cy + 14, b.size.width, 18}, gfx::Font::systemFont(12),
                                  gfx::Color::white(0.4), gfx::TextAlignment::Center);
}

}  // namespace ui
