// KeyboardShift: moves an account screen's view up while the keyboard would cover
// the field being edited. With the keyboard's height k and the bottom m of what must
// stay visible (both whole points), the view moves to y = trunc(H - m) - k when that
// is below 1, and back to 0 when the keyboard hides. The owner supplies m; the
// observation ends with the object. Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/base/NotificationCenter.h"
#include "platform/ui/View.h"

namespace account {

class KeyboardShift {
public:
    KeyboardShift(std::weak_ptr<ui::View> view, std::function<double()> occupiedBottom);

    // The y the view moves to, or nullopt when it stays.
    static std::optional<double> offset(double viewHeight, double bottom, double keyboardHeight);

    void keyboardWillShow(double keyboardHeight);
    void keyboardWillHide();

private:
    std::weak_ptr<ui::View> view_;
    std::function<double()> bottom_;
    std::vector<base::NotificationCenter::Token> tokens_;
};

}  // namespace account
