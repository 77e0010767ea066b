/*
 * Maps a value in a range to a thumb's place along a track, and a finger's place back to a value.
 * Tracking passes touches through valueForX into setValue, while drawing and hit testing derive
 * the thumb from the stored value through thumbRect. setValue itself sends no action; the tracking
 * methods do.
 */
#include "platform/ui/Slider.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/Touch.h"

namespace ui {

Slider::Slider() : Control(gfx::Rect{0, 0, 118, 31}) {}
Slider::Slider(const gfx::Rect& frame) : Control(frame) {}

void Slider::setValue(double v, bool) {
    value_ = std::clamp(v, min_, std::max(min_, max_));
    setNeedsDisplay();
}

void Slider::setMinimumValue(double v) {
    min_ = v;
    // The limit set last wins and drags the other along: with a range of 0 to 1, a minimum of 5
    // makes it 5 to 5.
    if (max_ < min_) max_ = min_;
    setValue(value_);
}

void Slider::setMaximumValue(double v) {
    max_ = v;
    if (min_ > max_) min_ = max_;
    setValue(value_);
}

gfx::Rect Slider::thumbRect() const {
    gfx::Rect b = bounds();
    double span = std::max(0.0, b.width() - kThumbSize);
    // An empty range puts the thumb at the left end instead of dividing by zero.
    double f = max_ > min_ ? (value_ - min_) / (max_ - min_) : 0;
    return {b.minX() + span * f, b.midY() - kThumbSize / 2, kThumbSize, kThumbSize};
}

double Slider::valueForX(double x) const {
    gfx::Rect b = bounds();
    double span = b.width() - kThumbSize;
    if (span <= 0) return min_;
    // Inverts thumbRect: half a thumb is taken off because x is the thumb's centre, not its left
    // edge.
    double f = std::clamp((x - b.minX() - kThumbSize / 2) / span, 0.0, 1.0);
    return min_ + f * (max_ - min_);
}

bool Slider::beginTracking(const Touch& touch) {
    gfx::Point p = touch.locationInView(this);
    gfx::Rect thumb = thumbRect();
    // Grabbing the thumb keeps its offset; a touch on the track takes the thumb there.
    grabOffset_ = thumb.insetBy(-8, -8).contains(p) ? p.x - thumb.midX() : 0;
    // A grab at the exact centre also has offset 0, so the thumb is tested again.
    if (grabOffset_ == 0 && !thumb.contains(p)) {
        setValue(valueForX(p.x));
        if (continuous_) sendActionsForControlEvents(ControlEventValueChanged);
    }
    return true;
}

bool Slider::continueTracking(const Touch& touch) {
    double before = value_;
    setValue(valueForX(touch.locationInView(this).x - grabOffset_));
    if (continuous_ && value_ != before) sendActionsForControlEvents(ControlEventValueChanged);
    return true;
}

void Slider::endTracking(const Touch* touch) {
    // Without a touch the last tracked value stands.
    if (touch) setValue(valueForX(touch->locationInView(this).x - grabOffset_));
    if (!continuous_) sendActionsForControlEvents(ControlEventValueChanged);
}

void Slider::draw(cairo_t* cr, const gfx::Rect&) {
    gfx::Rect b = bounds();
    gfx::Rect thumb = thumbRect();
    cairo_set_line_width(cr, 2);
    minTint_.setSource(cr);
    cairo_move_to(cr, b.minX() + 2, b.midY());
    cairo_line_to(cr, thumb.midX(), b.midY());
    cairo_stroke(cr);
    cairo_set_source_rgb(cr, 0.72, 0.72, 0.72);
    cairo_move_to(cr, thumb.midX(), b.midY());
    cairo_line_to(cr, b.maxX() - 2, b.midY());
    cairo_stroke(cr);
    cairo_arc(cr, thumb.midX(), thumb.midY(), kThumbSize / 2 - 1, 0, 2 * M_PI);
    cairo_set_source_rgb(cr, 1, 1, 1);
    // Keeps the circle's path for the outline stroked below.
    cairo_fill_preserve(cr);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.2);
    cairo_set_line_width(cr, 0.5);
    cairo_stroke(cr);
}

}  // namespace ui
