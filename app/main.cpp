// cubby-app: the application's program, which the command `cubby` (launch.cpp) becomes. Runs the
// AppDelegate as the delegate; its return value is the exit status.
//
//   cubby [--server URL] [--navi URL] [--home DIR] [--scale N] [--log FILE] [--headless]
//         [--tour FILE] [--shots DIR] [--help] [--version]
//
// --server points the application at another application server (the stand-in),
// --navi the chat at another navigation server, whose answer names the messaging
// server and its file store; CUBBY_CONFIG may name a configuration file that does
// the same. With neither, the program runs the sample world it ships (SampleWorld.h).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "app/AppDelegate.h"
#include "app/SampleWorld.h"
#include "platform/base/AppHome.h"
#include "platform/base/Config.h"
#include "platform/shell/EndRequest.h"
#include "platform/shell/Shell.h"

namespace {

// The end signals are caught from the process's first instant: before main, and before
// the initializers of the many libraries it is linked with, which take tens of
// milliseconds. A function of the executable's preinit array runs ahead of all of
// them, once every library is loaded.
void catchEndSignalsFirst(int, char**, char**) { shell::catchEndSignals(); }
[[gnu::section(".preinit_array"), gnu::used]] void (*const kCatchEndSignalsFirst)(int, char**,
                                                                                  char**) = catchEndSignalsFirst;

// No server configured: the sample world, said in one line.
void startSampleWorld(std::unique_ptr<app::SampleWorld>* world) {
    const auto folder = base::AppHome::root() / "sample-world";
    auto started = app::SampleWorld::start(folder, shell::endRequested);
    if (!started) {
        std::fprintf(stderr, "cubby: no server is configured and the sample world did not start: %s\n",
                     started.error().message.c_str());
        return;
    }
    *world = std::move(*started);
    std::fprintf(stderr,
                 "cubby: no server is configured (--server, CUBBY_CONFIG): it uses the sample world it ships, kept "
                 "in %s (sign in as zhangxiaoming, password 123456)\n",
                 folder.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    // The window is its menu entry's (StartupWMClass=cubby in the desktop entry), though
    // this program's file is cubby-app: the window's class, its instance name and the
    // Wayland application id are the command's name. Set before any thread reads the
    // environment; what was set outside wins.
    ::setenv("SDL_VIDEO_X11_WMCLASS", "cubby", 0);
    ::setenv("SDL_VIDEO_WAYLAND_WMCLASS", "cubby", 0);
    // The options that choose the servers, each with the configuration key it sets.
    struct ServerOption {
        const char* name;
        const char* key;
        const char* help;
    };
    static const ServerOption kServerOptions[] = {
        {"--server", "appServerBase", "the application server's address, without /pallido/mobile/"},
        {"--navi", "naviAddress", "the chat's navigation server, its whole address"}};
    shell::ProgramInfo program{"cubby", CUBBY_VERSION, {}};
    for (const auto& o : kServerOptions) program.options.push_back({o.name, "URL", o.help});
    std::vector<const char*> shellArgs;
    for (int i = 0; i < argc; ++i) {
        const ServerOption* option = nullptr;
        for (const auto& o : kServerOptions)
            if (i > 0 && std::strcmp(argv[i], o.name) == 0) option = &o;
        if (!option) {
            shellArgs.push_back(argv[i]);
            continue;
        }
        if (i + 1 >= argc) {
            std::fprintf(stderr, "cubby: %s needs an address\n", option->name);
            return 2;
        }
        base::Config::shared().set(option->key, argv[++i]);
    }
    // Started once the home is this run's (a second start that only raises the running
    // window starts none), and ended once the application has ended.
    std::unique_ptr<app::SampleWorld> world;
    auto makeDelegate = [&world] {
        if (!app::serverConfigured()) startSampleWorld(&world);
        return std::make_shared<app::AppDelegate>();
    };
    const int status =
        shell::runApplication(static_cast<int>(shellArgs.size()), shellArgs.data(), makeDelegate, program);
    world.reset();
    return status;
}
