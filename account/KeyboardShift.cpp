/*
 * Listens for the keyboard and moves one view: the constructor subscribes, offset works out the
 * new y, and the handlers set it, doing nothing once the view is gone.
 */
#include "account/KeyboardShift.h"

#include <cmath>

#include "platform/ui/Keyboard.h"

namespace account {

// tokens_ is declared last, so it is destroyed first, before the bottom_ and view_ that the
// handlers reach through this.
KeyboardShift::KeyboardShift(std::weak_ptr<ui::View> view, std::function<double()> occupiedBottom)
    : view_(std::move(view)), bottom_(std::move(occupiedBottom)) {
    auto& center = base::NotificationCenter::shared();
    tokens_.push_back(center.observe(ui::kKeyboardWillShowNotification, nullptr, [this](const base::Notification& n) {
        if (auto frame = ui::Keyboard::endFrame(n.userInfo)) keyboardWillShow(frame->height());
    }));
    tokens_.push_back(center.observe(ui::kKeyboardWillHideNotification, nullptr,
                                     [this](const base::Notification&) { keyboardWillHide(); }));
}

std::optional<double> KeyboardShift::offset(double viewHeight, double bottom, double keyboardHeight) {
    // With 567.5, 351.9 and 216.9: 567.5 - 351 truncates to 216, less 216 gives 0, which still
    // counts as a move.
    const double b = std::trunc(viewHeight - std::trunc(bottom)) - std::trunc(keyboardHeight);
    if (b < 1) return b;
    return std::nullopt;
}

void KeyboardShift::keyboardWillShow(double keyboardHeight) {
    auto view = view_.lock();
    if (!view) return;
    const gfx::Rect f = view->frame();
    // The y is set outright, not added to the old one, so a repeated show does not shift the view
    // twice.
    if (auto y = offset(f.height(), bottom_(), keyboardHeight)) view->setFrame({0, *y, f.width(), f.height()});
}

void KeyboardShift::keyboardWillHide() {
    auto view = view_.lock();
    if (!view) return;
    const gfx::Rect f = view->frame();
    view->setFrame({0, 0, f.width(), f.height()});
}

}  // namespace account
