// XStacking: the X server's view of the desktop window, as another program on the
// same display sees it. CoverWindow is a plain window of such a program, laid over
// the whole screen; isFrontmost tells whether a desktop window is stacked above every
// other shown window of the screen. Test code only; main thread only.
#pragma once

#include <cstdint>

struct _XDisplay;

namespace shell {

class SdlWindow;

class CoverWindow {
public:
    // Opens and shows it on the display of $DISPLAY, above the windows there.
    CoverWindow();
    ~CoverWindow();
    CoverWindow(const CoverWindow&) = delete;
    CoverWindow& operator=(const CoverWindow&) = delete;
    bool isOpen() const { return window_ != 0; }
    // Back above every window.
    void raise();

private:
    ::_XDisplay* display_ = nullptr;
    unsigned long window_ = 0;
};

// Whether `window` is shown above every other shown window of its screen.
bool isFrontmost(SdlWindow& window);

}  // namespace shell
