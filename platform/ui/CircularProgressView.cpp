/*
 * Keeps a download fraction and paints it in three layers: disc, faint full ring, then the
 * progress arc over both. Progress may be set before loadIndicator(), but draw() shows nothing
 * until then.
 */
#include "platform/ui/CircularProgressView.h"

#include <algorithm>
#include <cmath>

namespace ui {

CircularProgressView::CircularProgressView(const gfx::Rect& frame, CircularProgressType type,
                                           const gfx::Color& fillColor, const gfx::Color& strokeColor,
                                           double radiusPercent)
    : View(frame), type_(type), fill_(fillColor), stroke_(strokeColor), radiusPercent_(radiusPercent) {}

void CircularProgressView::loadIndicator() {
    loaded_ = true;
    setNeedsDisplay();
}

void CircularProgressView::updateWithTotalBytes(double total, double downloaded) {
    // The checks keep out a NaN, which clamp would let through: 50 of 200 gives 0.25, a total of 0
    // gives 0.
    double p = total > 0 && std::isfinite(total) && std::isfinite(downloaded) ? downloaded / total : 0;
    progress_ = std::clamp(p, 0.0, 1.0);
    setNeedsDisplay();
}

void CircularProgressView::draw(cairo_t* cr, const gfx::Rect&) {
    if (!loaded_) return;
    const gfx::Rect b = bounds();
    const double side = std::min(b.width(), b.height());
    // A radiusPercent of 0.5 in a 40 by 40 view gives 18, which stays 2 inside the edge.
    const double radius = side * std::clamp(radiusPercent_, 0.0, 1.0) * 0.9;
    const double cx = b.midX(), cy = b.midY();
    const double line = std::max(2.0, radius * 0.18);
    cairo_new_path(cr);
    cairo_arc(cr, cx, cy, radius, 0, 2 * M_PI);
    fill_.setSource(cr);
    cairo_fill(cr);
    // The ring's track, then the arc of what has arrived.
    cairo_set_line_width(cr, line);
    // Drawn half a line inside, so the stroke's outer edge meets the disc's.
    cairo_arc(cr, cx, cy, radius - line / 2, 0, 2 * M_PI);
    gfx::Color(stroke_.r(), stroke_.g(), stroke_.b(), stroke_.alpha() * 0.25).setSource(cr);
    cairo_stroke(cr);
    if (progress_ > 0) {
        // Cairo's angle 0 points right and angles grow clockwise with y down, so a quarter done
        // runs from the top to three o'clock.
        const double start = -M_PI / 2;
        cairo_arc(cr, cx, cy, radius - line / 2, start, start + 2 * M_PI * progress_);
        stroke_.setSource(cr);
        cairo_set_line_cap(cr, type_ == CircularProgressType::Closed ? CAIRO_LINE_CAP_BUTT : CAIRO_LINE_CAP_ROUND);
        cairo_stroke(cr);
    }
}

}  // namespace ui
