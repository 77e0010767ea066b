/*
 * Paints a flat progress bar, a track with a tinted rectangle over it; changing the progress only
 * stores the value and requests a redraw.
 */
#include "platform/ui/ProgressView.h"

#include <algorithm>

namespace ui {

ProgressView::ProgressView(ProgressViewStyle style) : View(gfx::Rect{0, 0, 150, 2}), style_(style) {}
ProgressView::ProgressView(const gfx::Rect& frame) : View(frame), style_(ProgressViewStyle::Default) {}

void ProgressView::setProgress(double p, bool) {
    progress_ = std::clamp(p, 0.0, 1.0);
    setNeedsDisplay();
}

void ProgressView::draw(cairo_t* cr, const gfx::Rect&) {
    gfx::Rect b = bounds();
    // Only the Default style has a track; Bar leaves the unfilled part unpainted.
    if (style_ == ProgressViewStyle::Default) {
        track_.setSource(cr);
        cairo_rectangle(cr, b.minX(), b.minY(), b.width(), b.height());
        cairo_fill(cr);
    }
    tint_.setSource(cr);
    // At progress 0.25 a 150-point bar is tinted for 37.5 points.
    cairo_rectangle(cr, b.minX(), b.minY(), b.width() * progress_, b.height());
    cairo_fill(cr);
}

}  // namespace ui
