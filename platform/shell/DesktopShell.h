// DesktopShell: shows the application's windows in an SDL window at the window's
// scale and feeds the mouse and keyboard back in. Each turn runs the main run
// loop's ready work, redraws when something may have changed (input, run-loop
// work, a new window size, or a periodic refresh for animations) at most 60 times a
// second, and waits for input until the next timer is due. A resized window is
// drawn anew at the scale it now holds (SdlWindow).
//
// Mouse presses and drags become touches on the top-most window that takes them; a
// right click is a view's long press at once. The wheel turns or scrolls what is
// under the pointer (WheelScroll), and ctrl + wheel becomes a two-finger pinch
// around the pointer (WheelPinch). Typed text and an input method's composing text go to the first
// responder, whose caret the input method is told of. Text is taken only while a
// text input has the focus, and a password or a field of digits is typed key by key
// without the input method (SdlWindow::setTextEntry, told at each change of the
// first responder); the keys act as DesktopKeys
// says (delete outside text deletes the row the table in front has singled out),
// with the pasteboard on the system clipboard. Typing on this keyboard sends
// the on-screen one's keys away.
//
// The window's focus is the application's life cycle, as a phone's home button is:
// without it the application is in the background (so a new message comes as a
// desktop notification), with it active again. The window's title carries the
// application's unread count.
// Owned by the main entry; main thread only.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/shell/SdlWindow.h"
#include "platform/shell/WheelPinch.h"
#include "platform/ui/WindowComposer.h"

namespace ui {
struct LocalNotification;
class Responder;
class Window;
}  // namespace ui

namespace shell {

class DesktopShell {
public:
    // Fails with the reason when no window can be opened. `scale`: window pixels per
    // point, lowered when the display cannot hold it; without one the window fits the
    // display (WindowScale.h). The window's title is `title`, and the unread count.
    static base::Result<std::unique_ptr<DesktopShell>> open(const std::string& title,
                                                            std::optional<double> scale = std::nullopt);
    ~DesktopShell();

    // One turn: run-loop work, input (waiting at most maxWaitMs, and no later than the
    // next timer, due frame or work another thread posts), a redraw if due. False once
    // the window was closed or the application's end was asked for. An idle turn waits
    // the whole kIdleWaitMs: a signal's request for the end only sets a flag, which the
    // next turn reads.
    static constexpr int kIdleWaitMs = 100;
    bool turn(int maxWaitMs = kIdleWaitMs);
    // Turns until the window closes or the end is asked for.
    void run();
    // Draws every window now and shows the result.
    void redraw();
    size_t framesShown() const { return frames_; }
    SdlWindow& window() { return *window_; }
    // Window pixels per point, now.
    double scale() const { return window_->scale(); }
    // The caret last told to the input method, in screen points (tests).
    const std::optional<gfx::Rect>& inputMethodCaret() const { return caret_; }
    // What a click on one of the desktop's notifications does for this window (its
    // notification presenter's activation handler): the window comes to the front,
    // shown again if minimised, and the application opens what the notification
    // announced, from any screen, with the focus or without, however old the
    // notification. Once the window is closed the handler does nothing.
    std::function<void(const ui::LocalNotification&)> notificationClick();

private:
    DesktopShell() = default;
    void showIcon();
    void touch(SdlWindow::TouchPhase phase, double x, double y);
    void secondaryClick(double x, double y);
    void text(const std::string& utf8);
    void key(SdlWindow::Key key);
    void pinch(double x, double y, double notches);
    void scroll(double x, double y, double dx, double dy);
    void preedit(const std::string& utf8);
    void focus(bool focused);
    // The title with the unread count, and the input method's caret, when they changed.
    void followApplication();
    // How the window takes text for the first responder `r` (null: none).
    void followTextEntry(ui::Responder* r);

    ui::WindowComposer composer_;
    std::unique_ptr<SdlWindow> window_;
    std::string title_;
    long shownUnread_ = 0;
    std::optional<gfx::Rect> caret_;
    bool dirty_ = true;
    // The last frame drew something that changes with the clock alone (TimedDrawing.h).
    bool timed_ = false;
    bool open_ = true;
    double lastFrame_ = 0;
    size_t frames_ = 0;
    ui::Window* touchWindow_ = nullptr;
    int touchId_ = 1;
    WheelPinch wheelPinch_;
    // This shell while it lives, for handlers that may outlive it.
    std::shared_ptr<DesktopShell*> alive_ = std::make_shared<DesktopShell*>(this);
};

}  // namespace shell
