// cubby-close-window PID [ctrl+q|ctrl+w]: closes the desktop window of the process PID
// as a window manager's close button does: the window's client is sent
// WM_DELETE_WINDOW (the WM_PROTOCOLS message), on the display $DISPLAY names. With a
// key, the window is given the keyboard's focus and the display's own keyboard presses
// that key with ctrl held (XTest), as a person closes it from the keyboard. The window
// is found among the display's top-level windows by the process id its client set
// (_NET_WM_PID). Ends with 0 once the message or the keys are sent, 1 when no window of
// PID is there, 2 on a wrong call or no display. For the roads that end the
// application by its window.
// cubby-close-window --focus PID gives that window the input focus instead, as a click
// on it would under a window manager; cubby-close-window --focus 0 takes the focus
// from every window, as a click on another program's would.
// cubby-close-window --show PID: closes nothing; prints the window's class and its
// instance name (WM_CLASS) and its title, one line each: "class C", "instance I",
// "title T".
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

namespace {

std::optional<unsigned long> processOf(Display* display, Window window, Atom pidAtom) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after, &data) !=
        Success)
        return std::nullopt;
    std::optional<unsigned long> pid;
    if (data && type == XA_CARDINAL && format == 32 && count == 1) pid = *reinterpret_cast<unsigned long*>(data);
    if (data) XFree(data);
    return pid;
}

void show(Display* display, Window window) {
    XClassHint hint{};
    if (XGetClassHint(display, window, &hint)) {
        std::printf("class %s\ninstance %s\n", hint.res_class ? hint.res_class : "",
                    hint.res_name ? hint.res_name : "");
        if (hint.res_class) XFree(hint.res_class);
        if (hint.res_name) XFree(hint.res_name);
    }
    char* title = nullptr;
    if (XFetchName(display, window, &title) && title) {
        std::printf("title %s\n", title);
        XFree(title);
    }
}

// Sends `window` the close button's message.
void sendClose(Display* display, Window window) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
}

// Gives `window` the keyboard's focus and presses ctrl + `key` on the display's
// keyboard. False where the keyboard has no such key.
bool pressWithCtrl(Display* display, Window window, KeySym key) {
    const KeyCode ctrl = XKeysymToKeycode(display, XK_Control_L), code = XKeysymToKeycode(display, key);
    if (!ctrl || !code) return false;
    XSetInputFocus(display, window, RevertToParent, CurrentTime);
    XTestFakeKeyEvent(display, ctrl, True, CurrentTime);
    XTestFakeKeyEvent(display, code, True, CurrentTime);
    XTestFakeKeyEvent(display, code, False, CurrentTime);
    XTestFakeKeyEvent(display, ctrl, False, CurrentTime);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string first = argc >= 2 ? argv[1] : "";
    const bool focus = argc == 3 && first == "--focus";
    const bool showOnly = argc == 3 && first == "--show";
    const std::string key = argc == 3 && !focus && !showOnly ? argv[2] : "";
    const char* pidText = focus || showOnly ? argv[2] : argc >= 2 ? argv[1] : "";
    if ((argc != 2 && argc != 3) || (argc == 3 && !focus && !showOnly && key != "ctrl+q" && key != "ctrl+w")) {
        std::fprintf(stderr,
                     "usage: cubby-close-window [--focus|--show] PID | cubby-close-window PID [ctrl+q|ctrl+w]\n");
        return 2;
    }
    char* end = nullptr;
    const unsigned long pid = std::strtoul(pidText, &end, 10);
    if (!end || *end != '\0' || (pid == 0 && !focus)) {
        std::fprintf(stderr, "cubby-close-window: not a process id: %s\n", pidText);
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "cubby-close-window: no display\n");
        return 2;
    }
    const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", False);
    Window root = DefaultRootWindow(display), parent = 0, *children = nullptr;
    unsigned int count = 0;
    int status = 1;
    if (focus && pid == 0) {
        XSetInputFocus(display, PointerRoot, RevertToPointerRoot, CurrentTime);
        status = 0;
    }
    if (XQueryTree(display, root, &root, &parent, &children, &count)) {
        for (unsigned int i = 0; i < count && status == 1; ++i) {
            if (processOf(display, children[i], pidAtom) != pid) continue;
            status = 0;
            if (focus)
                XSetInputFocus(display, children[i], RevertToPointerRoot, CurrentTime);
            else if (showOnly)
                show(display, children[i]);
            else if (key.empty())
                sendClose(display, children[i]);
            else if (!pressWithCtrl(display, children[i], key == "ctrl+q" ? XK_q : XK_w))
                status = 2;
        }
        if (children) XFree(children);
    }
    XSync(display, False);
    XCloseDisplay(display);
    if (status == 1) std::fprintf(stderr, "cubby-close-window: no window of process %lu\n", pid);
    if (status == 2) std::fprintf(stderr, "cubby-close-window: the keyboard has no key for %s\n", key.c_str());
    return status;
}
