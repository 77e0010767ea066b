// WheelPinch: the desktop's stand-in for two fingers pinching. Holding ctrl and
// turning the mouse wheel puts two touches down around the pointer, kStartSpan
// points apart side by side, and moves them apart (wheel away from the user) or
// together by kStep per notch, so every pinch recogniser of the platform (zooming
// scroll views, picture viewers) works with a mouse. The fingers lift when ctrl is
// let go, when a mouse button goes down, or after kIdleSeconds without a notch on
// the platform clock.
//
// Owned by the desktop shell; main thread only.
#pragma once

#include <memory>

#include "platform/base/Timer.h"
#include "platform/graphics/Geometry.h"

namespace ui {
class Window;
}

namespace shell {

// The top-most shown window with a view at `screenPoint`, or null.
ui::Window* windowTakingTouchAt(gfx::Point screenPoint);

class WheelPinch {
public:
    static constexpr double kStartSpan = 100;
    static constexpr double kStep = 1.1;
    static constexpr double kIdleSeconds = 0.3;
    static constexpr int kFirstTouchId = 1 << 20;  // clear of the mouse's touch ids

    WheelPinch() = default;
    ~WheelPinch();
    WheelPinch(const WheelPinch&) = delete;
    WheelPinch& operator=(const WheelPinch&) = delete;

    // `notches` of the wheel at `screenPoint` (positive: away from the user, the
    // fingers spread). The first puts the fingers down where the pointer is; false
    // when no window takes them there.
    bool wheel(gfx::Point screenPoint, double notches);
    // Lifts the fingers where they are; nothing when none are down.
    void end();

    bool active() const { return window_ != nullptr; }
    // The distance between the fingers, in points.
    double span() const { return span_; }

private:
    void place(bool began);
    bool windowAlive() const;

    ui::Window* window_ = nullptr;
    gfx::Point center_;  // in the window's coordinates
    double span_ = kStartSpan;
    int ids_ = kFirstTouchId;
    std::shared_ptr<base::Timer> idle_;
};

}  // namespace shell
