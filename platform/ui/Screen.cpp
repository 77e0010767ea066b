/*
 * Holds the process-wide screen settings and derives version numbers and the usable frame from
 * them.
 */
#include "platform/ui/Screen.h"

#include <cstdlib>

namespace ui {

Screen& Screen::main() {
    static Screen screen;
    return screen;
}

void Screen::reset() {
    size_ = gfx::Size{320, 568};
    scale_ = 2;
    idiom_ = UserInterfaceIdiom::Phone;
    systemVersion_ = "8.0";
}

// Reads the leading number only: "7.1.2" gives 7.1.
double Screen::systemVersionNumber() const { return std::strtod(systemVersion_.c_str(), nullptr); }

int Screen::systemMajorVersion() const { return std::atoi(systemVersion_.c_str()); }

gfx::Rect Screen::applicationFrame() const {
    // The default 320 x 568 screen gives 320 x 548 at y 20.
    return gfx::Rect{{0, kStatusBarHeight}, {size_.width, size_.height - kStatusBarHeight}};
}

}  // namespace ui
