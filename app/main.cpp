// cubby: the application's process entry. Runs the application main loop with
// AppDelegate as the delegate; its return value is the exit status.
//
//   cubby [--server URL] [--headless] [--tour FILE] [--shots DIR] [--home DIR]
//
// --server points the application at another application server (the stand-in);
// CUBBY_CONFIG may name a configuration file that does the same.
#include <cstdio>
#include <cstring>
#include <vector>

#include "app/AppDelegate.h"
#include "platform/base/Config.h"
#include "platform/shell/Shell.h"

int main(int argc, char** argv) {
    std::vector<const char*> shellArgs;
    for (int i = 0; i < argc; ++i) {
        if (i > 0 && std::strcmp(argv[i], "--server") == 0) {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "cubby: --server needs an address\n");
                return 2;
            }
            base::Config::shared().set("appServerBase", argv[++i]);
            continue;
        }
        shellArgs.push_back(argv[i]);
    }
    return shell::runApplication(static_cast<int>(shellArgs.size()), shellArgs.data(),
                                 [] { return std::make_shared<app::AppDelegate>(); });
}
