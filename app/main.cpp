// cubby-app: the application's program, which the command `cubby` (launch.cpp) becomes. Runs the
// AppDelegate as the delegate; its return value is the exit status.
//
//   cubby [--server URL] [--navi URL] [--home DIR] [--scale N] [--log FILE] [--headless]
//         [--tour FILE] [--shots DIR] [--help] [--version]
//
// --server points the application at another application server (the stand-in),
// --navi the chat at another navigation server, whose answer names the messaging
// server and its file store; CUBBY_CONFIG may name a configuration file that does
// the same.
#include <cstdio>
#include <cstring>
#include <vector>

#include "app/AppDelegate.h"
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

}  // namespace

int main(int argc, char** argv) {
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
    return shell::runApplication(
        static_cast<int>(shellArgs.size()), shellArgs.data(), [] { return std::make_shared<app::AppDelegate>(); },
        program);
}
