/*
 * Flips a boolean when a touch ends inside the bounds, and paints a rounded track with a round
 * knob that both follow that boolean. A tap and the programmatic setter store the state and ask
 * for a redraw, but only the tap sends value-changed.
 */
#include "platform/ui/Switch.h"

#include <cmath>

#include "platform/ui/Painter.h"
#include "platform/ui/Touch.h"

namespace ui {

Switch::Switch() : Control(gfx::Rect{0, 0, 51, 31}) {}
Switch::Switch(const gfx::Rect& frame) : Control(frame) { setFrame(frame); }

// A switch keeps its own size; only the origin of a new frame is used.
void Switch::setFrame(const gfx::Rect& frame) { Control::setFrame({frame.origin.x, frame.origin.y, 51, 31}); }

void Switch::setOn(bool on, bool) {
    on_ = on;
    setNeedsDisplay();
}

void Switch::endTracking(const Touch* touch) {
    // A null touch, or one released outside the bounds, leaves the state as it was.
    if (!touch || !pointInside(touch->locationInView(this))) return;
    on_ = !on_;
    setNeedsDisplay();
    sendActionsForControlEvents(ControlEventValueChanged);
}

void Switch::draw(cairo_t* cr, const gfx::Rect&) {
    gfx::Rect b = bounds();
    Painter::roundedRect(cr, b.insetBy(0.5, 0.5), b.height() / 2);
    if (on_)
        onTint_.setSource(cr, isEnabled() ? 1 : 0.5);
    else
        cairo_set_source_rgb(cr, 0.9, 0.9, 0.9);
    cairo_fill(cr);
    double r = b.height() / 2 - 2;
    // At 51 x 31, r is 13.5, so the knob's centre lies at x 35.5 when on and 15.5 when off.
    double cx = on_ ? b.maxX() - 2 - r : b.minX() + 2 + r;
    cairo_arc(cr, cx, b.midY(), r, 0, 2 * M_PI);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_fill_preserve(cr);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.15);
    cairo_set_line_width(cr, 0.5);
    cairo_stroke(cr);
}

}  // namespace ui
