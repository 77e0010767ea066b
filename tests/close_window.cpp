// cubby-close-window PID: closes the desktop window of the process PID as a window
// manager's close button does: the window's client is sent WM_DELETE_WINDOW (the
// WM_PROTOCOLS message), on the display $DISPLAY names. The window is found among the
// display's top-level windows by the process id its client set (_NET_WM_PID). Ends with
// 0 once the message is sent, 1 when no window of PID is there, 2 on a wrong call or
// no display. For the roads that end the application by its window.
// cubby-close-window --focus PID gives that window the input focus instead, as a click
// on it would under a window manager; cubby-close-window --focus 0 takes the focus
// from every window, as a click on another program's would.
// cubby-close-window --show PID: closes nothing; prints the window's class and its
// instance name (WM_CLASS) and its title, one line each: "class C", "instance I",
// "title T".
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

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

}  // namespace

int main(int argc, char** argv) {
    const bool focus = argc == 3 && std::string(argv[1]) == "--focus";
    const bool showOnly = argc == 3 && std::string(argv[1]) == "--show";
    if (argc != 2 && !focus && !showOnly) {
        std::fprintf(stderr, "usage: cubby-close-window [--focus|--show] PID\n");
        return 2;
    }
    const char* pidText = argv[argc - 1];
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
    const Atom protocols = XInternAtom(display, "WM_PROTOCOLS", False);
    const Atom deleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", False);
    Window root = DefaultRootWindow(display), parent = 0, *children = nullptr;
    unsigned int count = 0;
    int status = 1;
    if (focus && pid == 0) {
        XSetInputFocus(display, PointerRoot, RevertToPointerRoot, CurrentTime);
        status = 0;
    }
    if (XQueryTree(display, root, &root, &parent, &children, &count)) {
        for (unsigned int i = 0; i < count && status != 0; ++i) {
            if (processOf(display, children[i], pidAtom) != pid) continue;
            status = 0;
            if (focus) {
                XSetInputFocus(display, children[i], RevertToPointerRoot, CurrentTime);
                continue;
            }
            if (showOnly) {
                show(display, children[i]);
                continue;
            }
            XEvent event{};
            event.xclient.type = ClientMessage;
            event.xclient.window = children[i];
            event.xclient.message_type = protocols;
            event.xclient.format = 32;
            event.xclient.data.l[0] = static_cast<long>(deleteWindow);
            event.xclient.data.l[1] = CurrentTime;
            XSendEvent(display, children[i], False, NoEventMask, &event);
        }
        if (children) XFree(children);
    }
    XSync(display, False);
    XCloseDisplay(display);
    if (status != 0) std::fprintf(stderr, "cubby-close-window: no window of process %lu\n", pid);
    return status;
}
