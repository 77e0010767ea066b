/*
 * Drives and inspects the desktop window from outside through the X server, plus one helper that
 * works through SDL. The stacking, pointer and key functions each open a connection of their own,
 * send or ask, and close it, so they keep no state between calls; a CoverWindow holds its
 * connection for its lifetime. A click is made of pointerTo, then pointerButton(true) and
 * pointerButton(false), because the button calls carry no position. Where the display can't be
 * opened, functions with a result give false and the rest do nothing.
 */
#include "platform/shell/testing/XDesktop.h"

// The project's headers come before Xlib's, whose macros (Bool, Status, None) they
// would not survive.
#include "platform/shell/SdlWindow.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <chrono>

namespace shell {
namespace {

// The desktop window's own X window, or 0.
Window xWindowOf(SdlWindow& window) {
    // SDL reads the version field to know which layout of the struct the caller was built with, so
    // it must be filled in before the call.
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    // The subsystem is checked before the union is read: under another video driver the x11 member
    // would hold something else.
    if (!SDL_GetWindowWMInfo(SDL_GetWindowFromID(window.windowId()), &info) || info.subsystem != SDL_SYSWM_X11)
        return 0;
    return info.info.x11.window;
}

}  // namespace

// Returns true at once, without raising anything, when the window already has the focus. The flag
// changes as SDL handles events, so `turn` has to pump them; the time limit is looked at only
// between turns.
bool focusAsClicked(SdlWindow& window, const std::function<void()>& turn) {
    SDL_Window* shown = SDL_GetWindowFromID(window.windowId());
    if (!shown) return false;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The clock's epoch, far enough back that the first pass asks without waiting 200 ms.
    auto asked = std::chrono::steady_clock::time_point();
    while ((SDL_GetWindowFlags(shown) & SDL_WINDOW_INPUT_FOCUS) == 0) {
        const auto now = std::chrono::steady_clock::now();
        if (now > end) return false;
        // Asked again now and then: a window the server has not shown yet cannot take the
        // focus, and SDL then asks nothing.
        if (now - asked > std::chrono::milliseconds(200)) {
            SDL_RaiseWindow(shown);
            SDL_SetWindowInputFocus(shown);
            asked = now;
        }
        turn();
    }
    return true;
}

CoverWindow::CoverWindow() : display_(XOpenDisplay(nullptr)) {
    // With no connection both members stay zero, which isOpen() reports and which makes raise()
    // and the destructor do nothing.
    if (!display_) return;
    const int screen = DefaultScreen(display_);
    window_ = XCreateSimpleWindow(display_, RootWindow(display_, screen), 0, 0,
                                  unsigned(DisplayWidth(display_, screen)), unsigned(DisplayHeight(display_, screen)),
                                  0, BlackPixel(display_, screen), WhitePixel(display_, screen));
    XMapRaised(display_, window_);
    // Xlib buffers requests; XSync sends them and waits until the server has processed them, so
    // the caller needn't run a loop for this window.
    XSync(display_, False);
}

CoverWindow::~CoverWindow() {
    if (!display_) return;
    if (window_) XDestroyWindow(display_, window_);
    XCloseDisplay(display_);
}

void CoverWindow::raise() {
    if (!window_) return;
    XRaiseWindow(display_, window_);
    XSync(display_, False);
}

bool isFrontmost(SdlWindow& window) {
    const Window own = xWindowOf(window);
    if (!own) return false;
    Display* display = XOpenDisplay(nullptr);
    if (!display) return false;
    // The root's children come bottom to top; a window manager's frame holds its
    // window, so the top-most shown child is the window or its frame.
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    bool front = false;
    if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) {
        // Counts down from the top and lets only the first viewable child decide. With children
        // {A, frame, unmapped}, i = 2 is skipped, and i = 1 is compared with the window and then
        // searched for it, one level deep.
        for (unsigned i = count; i-- > 0;) {
            XWindowAttributes attributes;
            if (!XGetWindowAttributes(display, children[i], &attributes) || attributes.map_state != IsViewable)
                continue;
            Window top = children[i], r = 0, p = 0, *inner = nullptr;
            unsigned n = 0;
            front = top == own;
            if (!front && XQueryTree(display, top, &r, &p, &inner, &n))
                for (unsigned j = 0; j < n; ++j) front = front || inner[j] == own;
            if (inner) XFree(inner);
            break;
        }
        if (children) XFree(children);
    }
    XCloseDisplay(display);
    return front;
}

bool pointerTo(SdlWindow& window, int x, int y) {
    const Window own = xWindowOf(window);
    if (!own) return false;
    Display* display = XOpenDisplay(nullptr);
    if (!display) return false;
    int event = 0, error = 0, major = 0, minor = 0;
    int rootX = 0, rootY = 0;
    Window child = 0;
    const int screen = DefaultScreen(display);
    // The order matters: rootX and rootY mean something only once the translation has succeeded.
    // For a window at (100, 50), pixel (10, 20) becomes (110, 70); on a screen 1920 wide, rootX
    // may be 0 to 1919.
    const bool moved = XTestQueryExtension(display, &event, &error, &major, &minor) &&
                       XTranslateCoordinates(display, own, RootWindow(display, screen), x, y, &rootX, &rootY, &child) &&
                       rootX >= 0 && rootY >= 0 && rootX < DisplayWidth(display, screen) &&
                       rootY < DisplayHeight(display, screen);
    if (moved) {
        XTestFakeMotionEvent(display, screen, rootX, rootY, CurrentTime);
        XSync(display, False);
    }
    XCloseDisplay(display);
    return moved;
}

void pointerButton(bool down) {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return;
    // XTest's last argument is a delay in milliseconds, and CurrentTime is 0, so the event happens
    // at once. A press outlasts this connection, as the button's state is the server's; it takes a
    // second call to let go.
    XTestFakeButtonEvent(display, 1, down ? True : False, CurrentTime);
    XSync(display, False);
    XCloseDisplay(display);
}

bool keyTap(const char* keysymName, bool shifted) {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return false;
    const KeySym sym = XStringToKeysym(keysymName);
    // 0 stands for both an unknown name and a symbol no key gives. A key code doesn't say which
    // shift level gave the symbol, so "A" finds the same key as "a", and `shifted` decides which
    // is typed.
    const KeyCode code = sym == NoSymbol ? 0 : XKeysymToKeycode(display, sym);
    const KeyCode shift = XKeysymToKeycode(display, XK_Shift_L);
    if (code) {
        // Shift goes down before the key and comes up after it, so that both of the key's events
        // fall within it.
        if (shifted) XTestFakeKeyEvent(display, shift, True, CurrentTime);
        XTestFakeKeyEvent(display, code, True, CurrentTime);
        XTestFakeKeyEvent(display, code, False, CurrentTime);
        if (shifted) XTestFakeKeyEvent(display, shift, False, CurrentTime);
        XSync(display, False);
    }
    XCloseDisplay(display);
    return code != 0;
}

}  // namespace shell
