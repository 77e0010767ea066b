#include "platform/shell/DesktopShell.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "platform/base/Clock.h"
#include "platform/base/RunLoop.h"
#include "platform/ui/Responder.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"

namespace shell {
namespace {

double steadyNow() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

constexpr double kFrameInterval = 1.0 / 60;
// Animations and blinking carets change the picture without input; refresh now and
// then even when nothing was reported.
constexpr double kRefreshInterval = 0.25;

}  // namespace

base::Result<std::unique_ptr<DesktopShell>> DesktopShell::open(const std::string& title, std::optional<double> scale) {
    std::unique_ptr<DesktopShell> shell(new DesktopShell());
    const auto& screen = ui::Screen::main();
    SdlWindow::Callbacks callbacks;
    DesktopShell* self = shell.get();
    callbacks.touch = [self](SdlWindow::TouchPhase phase, double x, double y) { self->touch(phase, x, y); };
    callbacks.text = [self](const std::string& t) { self->text(t); };
    callbacks.key = [self](SdlWindow::Key k) { self->key(k); };
    callbacks.pinch = [self](double x, double y, double notches) { self->pinch(x, y, notches); };
    callbacks.pinchEnd = [self] { self->wheelPinch_.end(); };
    callbacks.quit = [self] { self->open_ = false; };
    auto window = SdlWindow::open(title, static_cast<int>(screen.bounds().width()),
                                  static_cast<int>(screen.bounds().height()), scale, callbacks);
    if (!window) return window.error();
    shell->window_ = *std::move(window);
    return shell;
}

DesktopShell::~DesktopShell() = default;

void DesktopShell::redraw() {
    const double scale = window_->scale();
    auto windows = ui::Window::windows();  // lowest level first
    int w = window_->pixelWidth(), h = window_->pixelHeight();
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_paint(cr);
    for (ui::Window* win : windows) {
        if (win->isHidden()) continue;
        ui::Surface s = win->render(scale);
        gfx::Rect f = win->frame();
        cairo_set_source_surface(cr, s.get(), f.minX() * scale, f.minY() * scale);
        cairo_paint(cr);
    }
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    window_->present(cairo_image_surface_get_data(surface), w, h, cairo_image_surface_get_stride(surface));
    cairo_surface_destroy(surface);
    ++frames_;
    lastFrame_ = steadyNow();
    dirty_ = false;
}

bool DesktopShell::turn(int maxWaitMs) {
    auto& loop = base::RunLoop::main();
    if (loop.runUntilIdle() > 0) dirty_ = true;
    double now = steadyNow();
    if ((dirty_ && now - lastFrame_ >= kFrameInterval) || now - lastFrame_ >= kRefreshInterval) redraw();
    // Wait for input, but not past the next timer or the next due frame.
    int wait = maxWaitMs;
    double next = loop.nextFireDate();
    if (next >= 0) {
        double until = next - base::clock().now();
        wait = std::clamp(static_cast<int>(std::ceil(until * 1000)), 0, wait);
    }
    if (dirty_) wait = std::min(wait, static_cast<int>(kFrameInterval * 1000));
    return window_->pumpEvents(wait) && open_;
}

void DesktopShell::run() {
    redraw();
    while (turn()) {
    }
}

void DesktopShell::touch(SdlWindow::TouchPhase phase, double x, double y) {
    dirty_ = true;
    gfx::Point p{x, y};
    auto local = [&](ui::Window* w) {
        gfx::Rect f = w->frame();
        return gfx::Point{p.x - f.minX(), p.y - f.minY()};
    };
    switch (phase) {
        case SdlWindow::TouchPhase::Began: {
            // A press lifts the fingers of a wheel pinch first.
            wheelPinch_.end();
            touchWindow_ = windowTakingTouchAt(p);
            if (!touchWindow_) return;
            ++touchId_;
            touchWindow_->touchBegan(touchId_, local(touchWindow_));
            break;
        }
        case SdlWindow::TouchPhase::Moved:
            if (touchWindow_) touchWindow_->touchMoved(touchId_, local(touchWindow_));
            break;
        case SdlWindow::TouchPhase::Ended:
            if (touchWindow_) touchWindow_->touchEnded(touchId_, local(touchWindow_));
            touchWindow_ = nullptr;
            break;
    }
}

void DesktopShell::pinch(double x, double y, double notches) {
    // Not while the mouse holds a finger down.
    if (touchWindow_) return;
    dirty_ = true;
    wheelPinch_.wheel({x, y}, notches);
}

void DesktopShell::text(const std::string& utf8) {
    ui::Responder* r = ui::Responder::currentFirstResponder();
    if (!r || !r->isTextInput()) return;
    r->insertText(utf8);
    dirty_ = true;
}

void DesktopShell::key(SdlWindow::Key key) {
    ui::Responder* r = ui::Responder::currentFirstResponder();
    if (!r) return;
    dirty_ = true;
    switch (key) {
        case SdlWindow::Key::Backspace:
            if (r->isTextInput()) r->deleteBackward();
            break;
        case SdlWindow::Key::Return:
            if (r->isTextInput()) r->insertText("\n");
            break;
        case SdlWindow::Key::Escape:
            r->resignFirstResponder();
            break;
    }
}

}  // namespace shell
