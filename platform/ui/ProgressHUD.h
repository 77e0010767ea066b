// ProgressHUD: the process-wide progress overlay: a rounded box in the middle of
// the key window with a spinner and a status text, or a check mark / cross with a
// success or error text that goes away by itself after a moment on the clock.
// Touches pass through to the screen below. All functions are static.
// Main thread only.
#pragma once

#include <memory>
#include <string>

#include "platform/ui/View.h"

namespace ui {

class ProgressHUD : public View {
public:
    enum class Kind { Progress, Success, Error };

    static void show();
    static void showWithStatus(const std::string& status);
    static void showSuccessWithStatus(const std::string& status);
    static void showErrorWithStatus(const std::string& status);
    static void dismiss();
    // Dismisses the overlay only while it still shows progress with this status: an
    // answer that comes after another screen put up its own overlay leaves that one.
    static void dismissIfShowing(const std::string& status);

    static bool isVisible();
    static Kind kind();
    static std::string status();
    // The last text shown, even after the overlay went away (tests).
    static std::string lastStatus();
    // How long a success or error text stays (longer texts stay longer).
    static double displayDuration(const std::string& status);
    // The overlay view (null when hidden).
    static std::shared_ptr<ProgressHUD> current();

    std::string className() const override { return "ProgressHUD"; }
    std::string visibleText() const override { return status_; }
    void draw(cairo_t* cr, const gfx::Rect& rect) override;

    ProgressHUD();

private:
    static void present(Kind kind, const std::string& status);
    gfx::Rect boxRect() const;

    Kind kind_ = Kind::Progress;
    std::string status_;
};

}  // namespace ui
