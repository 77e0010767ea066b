// XDesktop: the X server's view of the desktop window, as another program on the
// same display sees and drives it. CoverWindow is a plain window of such a program,
// laid over the whole screen; isFrontmost tells whether a desktop window is stacked
// above every other shown window of the screen; pointerTo and pointerButton move
// the display's own pointer and press or let go of its left button (XTest), as a
// person's mouse does. Test code only; main thread only.
#pragma once

#include <cstdint>
#include <functional>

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

// Brings `window` to the front with the keyboard's focus, as her click on it does,
// calling `turn` (a turn of its loop) until the display says it has the focus, for at
// most ten seconds. False when it did not come.
bool focusAsClicked(SdlWindow& window, const std::function<void()>& turn);

// Whether `window` is shown above every other shown window of its screen.
bool isFrontmost(SdlWindow& window);

// Moves the pointer to `window`'s pixel (x, y). False, with nothing done, where that
// pixel is off the screen or the server has no XTest.
bool pointerTo(SdlWindow& window, int x, int y);
// Presses (down) or lets go of the pointer's left button where it is.
void pointerButton(bool down);
// Presses and lets go of the display's key for the X key symbol `keysymName` ("a",
// "3", "space", "comma", "Shift_L"), with shift held around it where `shifted`, as a
// person's keyboard does (XTest). False where the keyboard has no such key.
bool keyTap(const char* keysymName, bool shifted = false);

}  // namespace shell
