#include "platform/shell/SdlWindow.h"

#include <gtest/gtest.h>
// After gtest: Xlib defines Bool, None, Status and True/False as macros.
#include <X11/Xlib.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/base/Log.h"

namespace shell {
namespace {

// A busy X server now and then resets or turns away a connection while it is being set
// up (ECONNRESET, EAGAIN); another try a moment later is taken.
Display* openDisplay() {
    for (int attempt = 0; attempt < 100; ++attempt) {
        if (Display* display = XOpenDisplay(nullptr)) return display;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return nullptr;
}

// An X protocol error (here an event sent to a window that does not exist) is said in
// the log and the process goes on: Xlib's own handler would end it at once (status 1),
// without the application's end. An error can also be read once the window has closed:
// the window's own wake-ups go out on a second connection, and one that reaches the
// server after the window is gone is read while that connection closes, after the
// window system's teardown has put back the handler it found.
TEST(SdlWindowTest, AnXProtocolErrorIsSaidAndTheProcessGoesOn) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
    for (const bool closedFirst : {false, true}) {
        SCOPED_TRACE(closedFirst ? "read after the window closed" : "read while the window is open");
        auto window = SdlWindow::open("errors", 100, 100, 1.0, {});
        if (!window) GTEST_SKIP() << window.error().message;
        if (closedFirst) window->reset();
        Display* display = openDisplay();
        ASSERT_NE(display, nullptr);
        std::string logged;
        base::setLogSink([&](base::LogLevel, const std::string& line) { logged += line + "\n"; });
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.format = 32;
        XSendEvent(display, 0x1fffff7, False, NoEventMask, &event);
        XSync(display, False);
        XCloseDisplay(display);
        base::setLogSink(nullptr);
        EXPECT_NE(logged.find("X error passed over: BadWindow"), std::string::npos) << logged;
    }
}

}  // namespace
}  // namespace shell
