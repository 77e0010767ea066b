// WFHudView: the toast: a short message in a dark 160 x 50 box at the centre of a
// window that fades in while shrinking and out while growing within 1.2 s, taking no
// input. Owned by the window it is added to until its animation ends; main thread.
#pragma once

#include <memory>
#include <string>

#include "platform/graphics/Geometry.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

namespace classcircle {

class WFHudView : public ui::View {
public:
    static constexpr double kTotalDuration = 1.2;
    static constexpr double kAnimationTopScale = 1.2;

    // Shows `msg` on the window `view` chooses (the key window's when a view is given,
    // else the frontmost shown window taller than 50). Returns the toast, or null when
    // there is no window.
    static std::shared_ptr<WFHudView> showMsg(const std::string& msg, ui::View* view);
    static ui::Window* getWindow();
    static ui::Window* getUnhiddenFrontWindowOfApplication();

    explicit WFHudView(std::string msg);
    std::string className() const override { return "WFHudView"; }
    std::string visibleText() const override { return msg_; }
    // The message's size in the system font 14, wrapped within 160 x 2000.
    static gfx::Size getSizeFromString(const std::string& text);
    const std::shared_ptr<ui::Label>& labelText() const { return labelText_; }
    void showAlert();

private:
    std::string msg_;
    std::shared_ptr<ui::Label> labelText_;
};

}  // namespace classcircle
