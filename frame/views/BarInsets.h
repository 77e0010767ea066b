// insetBelowBars, belowBars: screens lay their tables and web pages over the whole view, as the
// phone does under its translucent bars, and start the content below the status bar
// and the navigation bar (the inset the phone adds by itself). Main thread only.
#pragma once

#include "platform/ui/ScrollView.h"
#include "platform/ui/Screen.h"

namespace frame {

// The tag of the back buttons of the screens that use these, for tours.
inline constexpr int kBackButtonTag = 950;

inline constexpr double kBarsHeight = ui::Screen::kStatusBarHeight + 44;

inline void insetBelowBars(ui::ScrollView& scroll) {
    scroll.setContentInset({kBarsHeight, 0, 0, 0});
    scroll.setContentOffset({0, -kBarsHeight});
}

// A web view's page starts again at its top with every load, so web views sit
// below the bars instead.
inline gfx::Rect belowBars(const gfx::Rect& frame) {
    return {frame.x(), frame.y() + kBarsHeight, frame.width(), frame.height() - kBarsHeight};
}

}  // namespace frame
