// Touch: one finger on the screen from touch-down to lift-off. Made and updated by
// Window while it dispatches touches; views and gesture recognisers read it.
// Main thread only.
#pragma once

#include <memory>
#include <vector>

#include "platform/graphics/Geometry.h"

namespace ui {

class View;
class Window;
class GestureRecognizer;

class Touch {
public:
    enum class Phase { Began, Moved, Stationary, Ended, Cancelled };

    Phase phase() const { return phase_; }
    int tapCount() const { return tapCount_; }
    double timestamp() const { return timestamp_; }
    int identifier() const { return id_; }
    // The view the touch started in (the hit-test result), or null.
    View* view() const { return rawView_; }
    Window* window() const { return window_; }
    // The location in `view`'s coordinates; null means the window's.
    gfx::Point locationInView(const View* view) const;
    gfx::Point previousLocationInView(const View* view) const;
    gfx::Point locationInWindow() const { return location_; }

private:
    friend class Window;
    friend class GestureRecognizer;
    Phase phase_ = Phase::Began;
    int tapCount_ = 1;
    double timestamp_ = 0;
    int id_ = 0;
    gfx::Point location_, previous_;
    View* rawView_ = nullptr;
    std::shared_ptr<View> view_;  // keeps a shared view alive until the touch ends
    Window* window_ = nullptr;
    std::vector<std::shared_ptr<GestureRecognizer>> recognizers_;
    bool deliveredToView_ = true;  // false once a recogniser cancelled the view's touches
};

}  // namespace ui
