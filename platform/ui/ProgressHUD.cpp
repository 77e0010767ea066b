/*
 * Shows one overlay for the whole process, with its view, last text and serial number held in a
 * single static HudState. The show functions go through present(), which reuses the view, puts it
 * on top of a window and, for success and error, posts a delayed dismissal on the main run loop.
 * Every present() and dismiss() raises the serial, so a delayed dismissal acts only if nothing
 * happened since it was posted. The state has no lock, so calls have to stay on one thread.
 */
#include "platform/ui/ProgressHUD.h"

#include <algorithm>
#include <cmath>

#include "platform/base/RunLoop.h"
#include "platform/graphics/TextLayout.h"
#include "platform/ui/Application.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"

namespace ui {
namespace {

// `view` is set exactly while the overlay counts as visible. `lastStatus` survives dismiss(), but
// a show() without text overwrites it with an empty string.
struct HudState {
    std::shared_ptr<ProgressHUD> view;
    std::string lastStatus;
    uint64_t serial = 0;
};

HudState& state() {
    static HudState s;
    return s;
}

// boxRect() measures with the font draw() uses, so the box fits its text.
const gfx::Font& statusFont() {
    static const gfx::Font font = gfx::Font::systemFont(15);
    return font;
}

}  // namespace

ProgressHUD::ProgressHUD() : View(Screen::main().bounds()) {
    // Touches reach the screen below, as the overlay only reports progress.
    setUserInteractionEnabled(false);
    // Keeps the overlay covering its window when that is resized between two calls of present().
    setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
}

double ProgressHUD::displayDuration(const std::string& status) {
    // Counts bytes, not characters. Up to 16 bytes stay for the minimum of 1.5 seconds, 40 bytes
    // for 0.06 * 40 + 0.5 = 2.9, and from 75 bytes on the limit of 5 holds.
    return std::min(std::max(status.size() * 0.06 + 0.5, 1.5), 5.0);
}

// Calling it while the overlay is up changes that view in place, so going from progress to success
// does not remove and add it again.
void ProgressHUD::present(Kind kind, const std::string& status) {
    auto& s = state();
    ++s.serial;
    if (!s.view) s.view = std::make_shared<ProgressHUD>();
    s.view->kind_ = kind;
    s.view->status_ = status;
    s.lastStatus = status;
    s.view->setNeedsDisplay();
    Window* w = Window::keyWindow();
    // With no window at all the view is still kept and counts as visible; the next present() that
    // finds a window attaches it.
    if (!w) w = Application::shared().window().get();
    if (w) {
        s.view->setFrame(w->bounds());
        // Adds the view on first use or when the window changed; otherwise raises it over subviews
        // added since.
        if (s.view->superview() != w)
            w->addSubview(s.view);
        else
            w->bringSubviewToFront(s.view.get());
    }
    if (kind != Kind::Progress) {
        // Captured by value: a success posted under serial 5 and followed by show() finds 6 when
        // its time comes, and leaves the new overlay alone.
        uint64_t serial = s.serial;
        base::RunLoop::main().postAfter(displayDuration(status), [serial] {
            if (state().serial == serial) dismiss();
        });
    }
}

void ProgressHUD::show() { present(Kind::Progress, ""); }
void ProgressHUD::showWithStatus(const std::string& status) { present(Kind::Progress, status); }
void ProgressHUD::showSuccessWithStatus(const std::string& status) { present(Kind::Success, status); }
void ProgressHUD::showErrorWithStatus(const std::string& status) { present(Kind::Error, status); }

void ProgressHUD::dismiss() {
    auto& s = state();
    // Raised even when nothing is shown, which voids timers still waiting.
    ++s.serial;
    if (!s.view) return;
    // The state is emptied before the view is removed, so code run by the removal already sees the
    // overlay as hidden. The local pointer keeps the view alive until then.
    auto view = std::move(s.view);
    s.view.reset();
    view->removeFromSuperview();
}

void ProgressHUD::dismissIfShowing(const std::string& status) {
    auto& s = state();
    if (s.view && s.view->kind_ == Kind::Progress && s.view->status_ == status) dismiss();
}

bool ProgressHUD::isVisible() { return state().view != nullptr; }
// A hidden overlay answers Progress and an empty status, the same as a plain show(); isVisible()
// tells the two apart.
ProgressHUD::Kind ProgressHUD::kind() { return state().view ? state().view->kind_ : Kind::Progress; }
std::string ProgressHUD::status() { return state().view ? state().view->status_ : std::string(); }
std::string ProgressHUD::lastStatus() { return state().lastStatus; }
std::shared_ptr<ProgressHUD> ProgressHUD::current() { return state().view; }

gfx::Rect ProgressHUD::boxRect() const {
    gfx::Rect b = bounds();
    double w = 100, h = 100;
    if (!status_.empty()) {
        // Text wraps at 200 wide. Measured at 150.3 x 18, it gives a box of 151 + 24 = 175 by 70 +
        // 18 = 88; short texts keep the width of 100.
        gfx::Size text = gfx::TextLayout::boundingSize(status_, statusFont(), {200, 300});
        w = std::max(100.0, std::ceil(text.width) + 24);
        h = 70 + std::ceil(text.height);
    }
    return {b.midX() - w / 2, b.midY() - h / 2, w, h};
}

void ProgressHUD::draw(cairo_t* cr, const gfx::Rect& rect) {
    View::draw(cr, rect);
    gfx::Rect box = boxRect();
    double r = 10;
    cairo_save(cr);
    cairo_new_sub_path(cr);
    cairo_arc(cr, box.maxX() - r, box.minY() + r, r, -M_PI / 2, 0);
    cairo_arc(cr, box.maxX() - r, box.maxY() - r, r, 0, M_PI / 2);
    cairo_arc(cr, box.minX() + r, box.maxY() - r, r, M_PI / 2, M_PI);
    cairo_arc(cr, box.minX() + r, box.minY() + r, r, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.8);
    cairo_fill(cr);
    // Without text the icon sits in the middle; with text it moves to 34 below the top, leaving
    // room for the text that starts at 62.
    double cx = box.midX(), cy = box.minY() + (status_.empty() ? box.size.height / 2 : 34);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    switch (kind_) {
        case Kind::Progress:
            for (int i = 0; i < 12; ++i) {
                double a = i * M_PI / 6;
                // Opacity climbs from 0.2 on the first spoke to 1 on the twelfth, which makes the
                // ring look like a turning tail.
                cairo_set_source_rgba(cr, 1, 1, 1, 0.2 + 0.8 * i / 11.0);
                cairo_set_line_width(cr, 3);
                cairo_move_to(cr, cx + 9 * std::cos(a), cy + 9 * std::sin(a));
                cairo_line_to(cr, cx + 16 * std::cos(a), cy + 16 * std::sin(a));
                cairo_stroke(cr);
            }
            break;
        case Kind::Success:
            cairo_set_line_width(cr, 3);
            cairo_move_to(cr, cx - 12, cy);
            cairo_line_to(cr, cx - 4, cy + 9);
            cairo_line_to(cr, cx + 13, cy - 9);
            cairo_stroke(cr);
            break;
        case Kind::Error:
            cairo_set_line_width(cr, 3);
            cairo_move_to(cr, cx - 10, cy - 10);
            cairo_line_to(cr, cx + 10, cy + 10);
            cairo_move_to(cr, cx + 10, cy - 10);
            cairo_line_to(cr, cx - 10, cy + 10);
            cairo_stroke(cr);
            break;
    }
    cairo_restore(cr);
    if (!status_.empty())
        gfx::TextLayout::drawText(cr, status_,
                                  {box.minX() + 12, box.minY() + 62, box.size.width - 24, box.size.height - 66},
                                  statusFont(), gfx::Color::white(), gfx::TextAlignment::Center);
}

}  // namespace ui
