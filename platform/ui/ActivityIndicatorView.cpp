/*
 * Draws a ring of twelve spokes whose brightness is worked out from the clock at each draw, so no
 * step counter is kept. Starting and stopping only change the animating flag and the visibility,
 * and draw() reads that flag to choose between turning and evenly dimmed spokes.
 */
#include "platform/ui/ActivityIndicatorView.h"

#include <cmath>

#include "platform/base/Clock.h"
#include "platform/ui/TimedDrawing.h"

namespace ui {

ActivityIndicatorView::ActivityIndicatorView(ActivityIndicatorViewStyle style) : style_(style) {
    setUserInteractionEnabled(false);
    setStyle(style);
    setHidden(true);
}

void ActivityIndicatorView::setStyle(ActivityIndicatorViewStyle s) {
    style_ = s;
    // Replaces any colour given to setColor(), so a custom colour has to be set after the style.
    color_ = s == ActivityIndicatorViewStyle::Gray ? gfx::Color::gray() : gfx::Color::white();
    gfx::Rect f = frame();
    gfx::Size size = sizeThatFits({});
    // Resizes about the centre: a 20-point mark at (10, 10) becomes a 37-point one at (1.5, 1.5).
    setFrame({f.midX() - size.width / 2, f.midY() - size.height / 2, size.width, size.height});
}

gfx::Size ActivityIndicatorView::sizeThatFits(gfx::Size) const {
    return style_ == ActivityIndicatorViewStyle::WhiteLarge ? gfx::Size{37, 37} : gfx::Size{20, 20};
}

void ActivityIndicatorView::startAnimating() {
    animating_ = true;
    setHidden(false);
}

void ActivityIndicatorView::stopAnimating() {
    animating_ = false;
    if (hidesWhenStopped_) setHidden(true);
}

void ActivityIndicatorView::setHidesWhenStopped(bool on) {
    hidesWhenStopped_ = on;
    // Turning this off also shows a mark that is already stopped.
    setHidden(on && !animating_);
}

void ActivityIndicatorView::draw(cairo_t* cr, const gfx::Rect&) {
    gfx::Rect b = bounds();
    double r = std::min(b.width(), b.height()) / 2;
    // Twelve spokes; the bright one turns with the clock.
    if (animating_) noteTimedDrawing();
    // One turn a second: at a clock time of 5.25, lead is int(0.25 * 12) = 3.
    int lead = int(std::fmod(base::clock().now(), 1.0) * 12);
    cairo_set_line_width(cr, r / 5);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    for (int i = 0; i < 12; ++i) {
        double a = i * M_PI / 6;
        // With lead 3, spoke 3 gives 0 and the faintest 0.25, while spoke 2 gives 11 and the full
        // 1.0. Adding 12 keeps the remainder from going negative when i is below lead.
        double fade = animating_ ? 0.25 + 0.75 * (((i - lead) + 12) % 12) / 11.0 : 0.5;
        color_.setSource(cr, fade);
        cairo_move_to(cr, b.midX() + std::cos(a) * r * 0.5, b.midY() + std::sin(a) * r * 0.5);
        cairo_line_to(cr, b.midX() + std::cos(a) * r * 0.9, b.midY() + std::sin(a) * r * 0.9);
        cairo_stroke(cr);
    }
}

}  // namespace ui
