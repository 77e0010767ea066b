#include "platform/shell/SdlWindow.h"

#include <gtest/gtest.h>
// After gtest: Xlib defines Bool, None, Status and True/False as macros.
#include <X11/Xlib.h>

#include <cstdlib>
#include <string>

#include "platform/base/Log.h"

namespace shell {
namespace {

// An X protocol error while the window is open (here an event sent to a window that
// does not exist) is said in the log and the process goes on: Xlib's own handler would
// end it at once, without the application's end.
TEST(SdlWindowTest, AnXProtocolErrorIsSaidAndTheProcessGoesOn) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
    auto window = SdlWindow::open("errors", 100, 100, 1.0, {});
    if (!window) GTEST_SKIP() << window.error().message;
    std::string logged;
    base::setLogSink([&](base::LogLevel, const std::string& line) { logged += line + "\n"; });
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.format = 32;
    XSendEvent(display, 0x1fffff7, False, NoEventMask, &event);
    XSync(display, False);
    XCloseDisplay(display);
    base::setLogSink(nullptr);
    EXPECT_NE(logged.find("X error passed over: BadWindow"), std::string::npos) << logged;
}

}  // namespace
}  // namespace shell
