// What the account screens share about their chrome: the back button at the left of
// the bar (tagged for tours), a one-tap recogniser on the view (hiding the keyboard),
// and the tables' inset below the bars. Main thread only.
#pragma once

#include <functional>
#include <memory>

#include "frame/views/BarInsets.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/ViewController.h"

namespace account {

using frame::belowBars;
using frame::insetBelowBars;
using frame::kBackButtonTag;

// The image button "NavBtn_back.png" as the bar's left item, calling `back`.
void setBackButton(ui::ViewController& screen, std::function<void()> back);

// A one-tap recogniser on the screen's view that calls `action` while the screen
// lives; with cancelsTouches false, buttons under the tap still get it.
template <class Screen>
void addViewTap(Screen& screen, void (Screen::*action)(), bool cancelsTouches = true) {
    std::weak_ptr<ui::ViewController> weak = screen.weak_from_this();
    auto tap = std::make_shared<ui::TapGestureRecognizer>([weak, action](ui::GestureRecognizer&) {
        if (auto self = std::static_pointer_cast<Screen>(weak.lock())) ((*self).*action)();
    });
    tap->setCancelsTouchesInView(cancelsTouches);
    screen.view()->addGestureRecognizer(tap);
}

}  // namespace account
