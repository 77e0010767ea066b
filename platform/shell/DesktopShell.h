// DesktopShell: shows the application's windows in an SDL window at the window's
// scale and feeds the mouse and keyboard back in. Each turn runs the main run
// loop's ready work, redraws when something may have changed (input, run-loop
// work, or a periodic refresh for animations) at most 60 times a second, and
// waits for input until the next timer is due.
//
// Mouse presses and drags become touches on the top-most window that takes them;
// ctrl + wheel becomes a two-finger pinch around the pointer (WheelPinch); typed text goes to the first responder (backspace deletes, return inserts a
// newline, escape resigns it). Owned by the main entry; main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/shell/SdlWindow.h"
#include "platform/shell/WheelPinch.h"

namespace ui {
class Window;
}

namespace shell {

class DesktopShell {
public:
    // Fails with the reason when no window can be opened. `scale`: window pixels per
    // point; without one the window fits the display (WindowScale.h).
    static base::Result<std::unique_ptr<DesktopShell>> open(const std::string& title,
                                                            std::optional<double> scale = std::nullopt);
    ~DesktopShell();

    // One turn: run-loop work, input (waiting at most maxWaitMs), a redraw if due.
    // False once the window was closed.
    bool turn(int maxWaitMs = 16);
    // Turns until the window closes.
    void run();
    // Draws every window now and shows the result.
    void redraw();
    size_t framesShown() const { return frames_; }
    SdlWindow& window() { return *window_; }
    // Window pixels per point, as the window opened.
    double scale() const { return window_->scale(); }

private:
    DesktopShell() = default;
    void touch(SdlWindow::TouchPhase phase, double x, double y);
    void text(const std::string& utf8);
    void key(SdlWindow::Key key);
    void pinch(double x, double y, double notches);

    std::unique_ptr<SdlWindow> window_;
    bool dirty_ = true;
    bool open_ = true;
    double lastFrame_ = 0;
    size_t frames_ = 0;
    ui::Window* touchWindow_ = nullptr;
    int touchId_ = 1;
    WheelPinch wheelPinch_;
};

}  // namespace shell
