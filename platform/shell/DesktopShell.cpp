#include "platform/shell/DesktopShell.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "platform/base/Clock.h"
#include "platform/base/Log.h"
#include "platform/base/RunLoop.h"
#include "platform/graphics/Image.h"
#include "platform/shell/DesktopKeys.h"
#include "platform/shell/EndRequest.h"
#include "platform/shell/WheelScroll.h"
#include "platform/ui/Application.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/Responder.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TimedDrawing.h"
#include "platform/ui/Window.h"

namespace shell {
namespace {

double steadyNow() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

constexpr double kFrameInterval = 1.0 / 60;
// A picture that changes with the clock alone (a turning activity indicator) is drawn
// again now and then while it shows, though nothing was reported.
constexpr double kRefreshInterval = 0.25;

// Where a text input's caret is, in screen points: its caret, or the whole input
// while it has none; nullopt for a responder that is no text input shown in a window.
std::optional<gfx::Rect> caretOf(ui::Responder* r) {
    auto* view = dynamic_cast<ui::View*>(r);
    if (!view || !view->isTextInput() || !view->window()) return std::nullopt;
    gfx::Rect at = r->caretRect();
    if (at.isEmpty()) at = view->bounds();
    at = view->convertRectToView(at, nullptr);
    return at.offsetBy(view->window()->frame().minX(), view->window()->frame().minY());
}

}  // namespace

base::Result<std::unique_ptr<DesktopShell>> DesktopShell::open(const std::string& title, std::optional<double> scale) {
    std::unique_ptr<DesktopShell> shell(new DesktopShell());
    const auto& screen = ui::Screen::main();
    SdlWindow::Callbacks callbacks;
    DesktopShell* self = shell.get();
    callbacks.touch = [self](SdlWindow::TouchPhase phase, double x, double y) { self->touch(phase, x, y); };
    callbacks.secondaryClick = [self](double x, double y) { self->secondaryClick(x, y); };
    callbacks.resized = [self] { self->dirty_ = true; };
    callbacks.focus = [self](bool focused) { self->focus(focused); };
    callbacks.text = [self](const std::string& t) { self->text(t); };
    callbacks.key = [self](SdlWindow::Key k) { self->key(k); };
    callbacks.pinch = [self](double x, double y, double notches) { self->pinch(x, y, notches); };
    callbacks.pinchEnd = [self] { self->wheelPinch_.end(); };
    callbacks.scroll = [self](double x, double y, double dx, double dy) { self->scroll(x, y, dx, dy); };
    callbacks.preedit = [self](const std::string& t) { self->preedit(t); };
    callbacks.quit = [self] { self->open_ = false; };
    // The application may ask her first (what a full disk will not keep): then the
    // window closes once she agrees.
    callbacks.closing = [alive = shell->alive_] {
        return ui::Application::shared().windowShouldClose([alive] {
            if (DesktopShell* self = *alive) self->open_ = false;
        });
    };
    callbacks.drop = [self](const std::string& path) {
        self->dirty_ = true;
        DesktopKeys::dropFile(path);
    };
    auto window = SdlWindow::open(title, static_cast<int>(screen.bounds().width()),
                                  static_cast<int>(screen.bounds().height()), scale, callbacks);
    if (!window) return window.error();
    shell->window_ = *std::move(window);
    shell->title_ = title;
    shell->showIcon();
    ui::Pasteboard::general().setSystemClipboard({SdlWindow::clipboardText, SdlWindow::setClipboardText});
    ui::Keyboard::shared().setTextEntryListener([self](ui::Responder* r) { self->followTextEntry(r); });
    shell->followTextEntry(ui::Responder::currentFirstResponder());
    // Out of focus the window's process runs on: nothing winds down after a phone's
    // background time, and messages keep coming as notifications.
    ui::Application::shared().setLimitsBackgroundTime(false);
    // Work posted from another thread (a reply, a decoded picture) ends the wait for
    // input at once.
    base::RunLoop::main().setWaker(SdlWindow::wake);
    return shell;
}

DesktopShell::~DesktopShell() {
    *alive_ = nullptr;
    base::RunLoop::main().setWaker(nullptr);
    ui::Pasteboard::general().setSystemClipboard({});
    ui::Keyboard::shared().setTextEntryListener({});
}

std::function<void(const ui::LocalNotification&)> DesktopShell::notificationClick() {
    return [alive = alive_](const ui::LocalNotification& n) {
        DesktopShell* self = *alive;
        if (!self) return;
        self->window().raise();
        self->dirty_ = true;
        ui::Application::shared().openLocalNotification(n);
    };
}

void DesktopShell::followTextEntry(ui::Responder* r) {
    caret_ = caretOf(r);
    switch (r ? r->textEntry() : ui::TextEntry::None) {
        case ui::TextEntry::None:
            return window_->setTextEntry(SdlWindow::TextEntry::Off);
        case ui::TextEntry::Composed:
            return window_->setTextEntry(SdlWindow::TextEntry::Composed, caret_);
        case ui::TextEntry::Plain:
            return window_->setTextEntry(SdlWindow::TextEntry::Plain);
    }
}

void DesktopShell::showIcon() {
    auto icon = gfx::Image::named("AppIcon");
    if (!icon) return;
    cairo_surface_t* surface = icon->surface();
    cairo_surface_flush(surface);
    window_->setIcon(cairo_image_surface_get_data(surface), cairo_image_surface_get_width(surface),
                     cairo_image_surface_get_height(surface), cairo_image_surface_get_stride(surface));
}

void DesktopShell::redraw() {
    // Drawn at the window's scale, not scaled afterwards, so text stays sharp at any size.
    const gfx::Rect& picture = window_->pictureRect();
    int w = std::max(1, static_cast<int>(picture.width())), h = std::max(1, static_cast<int>(picture.height()));
    cairo_surface_t* surface = composer_.compose(window_->scale(), w, h);
    window_->present(cairo_image_surface_get_data(surface), w, h, cairo_image_surface_get_stride(surface));
    ++frames_;
    lastFrame_ = steadyNow();
    dirty_ = false;
    timed_ = ui::takeTimedDrawing();
}

void DesktopShell::followApplication() {
    const long unread = std::max(0L, ui::Application::shared().unreadCount());
    if (unread != shownUnread_) {
        shownUnread_ = unread;
        window_->setTitle(unread > 0 ? title_ + " (" + std::to_string(unread) + ")" : title_);
    }
    // The input method opens its candidate list beside the caret, wherever it moved.
    std::optional<gfx::Rect> caret = caretOf(ui::Responder::currentFirstResponder());
    if (caret && caret != caret_ && window_->textEntry() == SdlWindow::TextEntry::Composed)
        window_->setTextInputRect(*caret);
    caret_ = caret;
}

bool DesktopShell::turn(int maxWaitMs) {
    auto& loop = base::RunLoop::main();
    if (loop.runUntilIdle() > 0) dirty_ = true;
    followApplication();
    double now = steadyNow();
    if ((dirty_ && now - lastFrame_ >= kFrameInterval) || (timed_ && now - lastFrame_ >= kRefreshInterval)) redraw();
    // Wait for input, but not past the next timer, the next due frame or work another
    // thread posts (the loop's waker ends the wait).
    int wait = maxWaitMs;
    double next = loop.nextFireDate();
    if (next >= 0) {
        double until = next - base::clock().now();
        wait = std::clamp(static_cast<int>(std::ceil(until * 1000)), 0, wait);
    }
    if (dirty_) wait = std::min(wait, static_cast<int>(kFrameInterval * 1000));
    if (timed_) wait = std::min(wait, static_cast<int>(std::ceil((lastFrame_ + kRefreshInterval - now) * 1000)));
    wait = std::max(wait, 0);
    // A signal's request for the end closes the window's loop as its close does.
    return window_->pumpEvents(wait) && open_ && !endRequested();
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

void DesktopShell::secondaryClick(double x, double y) {
    // Not while the left button holds a finger down.
    if (touchWindow_) return;
    wheelPinch_.end();
    gfx::Point p{x, y};
    ui::Window* w = windowTakingTouchAt(p);
    if (!w) return;
    dirty_ = true;
    w->pressAt({p.x - w->frame().minX(), p.y - w->frame().minY()});
}

void DesktopShell::focus(bool focused) {
    auto& app = ui::Application::shared();
    if (!app.isLaunched()) return;
    dirty_ = true;
    LOG_INFO("shell: the window " << (focused ? "has the focus" : "lost the focus"));
    if (focused)
        app.enterForeground();
    else
        app.enterBackground();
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
    ui::Keyboard::shared().hardwareKeyTyped();
    r->insertText(utf8);
    dirty_ = true;
}

void DesktopShell::preedit(const std::string& utf8) {
    ui::Responder* r = ui::Responder::currentFirstResponder();
    if (!r || !r->isTextInput()) return;
    if (!utf8.empty()) ui::Keyboard::shared().hardwareKeyTyped();
    r->setMarkedText(utf8);
    dirty_ = true;
}

void DesktopShell::scroll(double x, double y, double dx, double dy) {
    if (touchWindow_) return;
    if (wheelScroll({x, y}, dx, dy)) dirty_ = true;
}

void DesktopShell::key(SdlWindow::Key key) {
    dirty_ = true;
    DesktopKeys::press(key);
}

}  // namespace shell
