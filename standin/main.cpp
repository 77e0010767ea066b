// cubby-standin: runs the stand-in servers on loopback until SIGINT or SIGTERM.
//
//   cubby-standin [--port N] [--data DIR]
//
// --port is the application server's port (0, the default, picks a free one);
// --data is the sample-data root (each server reads DIR/<server>/). Each server
// prints one line "<name> <address>" once it is listening, so scripts can wait for
// the lines and read the ports.
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "standin/appserver/AppServer.h"

namespace {

struct Options {
    int port = 0;
    std::string data = "standin/data";
};

int usage(const char* message) {
    std::fprintf(stderr, "cubby-standin: %s\nusage: cubby-standin [--port N] [--data DIR]\n",
                 message);
    return 2;
}

// A running server, stopped in reverse order on the way out.
struct Running {
    std::string name;
    std::function<void()> stop;
};

}  // namespace

int main(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if ((arg == "--port" || arg == "--data") && i + 1 >= argc) return usage("missing value");
        if (arg == "--port") {
            char* end = nullptr;
            const long port = std::strtol(argv[++i], &end, 10);
            if (*end != '\0' || port < 0 || port > 65535) return usage("bad port");
            options.port = static_cast<int>(port);
        } else if (arg == "--data") {
            options.data = argv[++i];
        } else if (arg == "--help" || arg == "-h") {
            return usage("runs the stand-in servers");
        } else {
            return usage(("unknown argument " + arg).c_str());
        }
    }

    // Signals are taken by sigwait below; block them before any server thread
    // starts so every thread inherits the mask.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    signal(SIGPIPE, SIG_IGN);

    std::vector<Running> running;
    auto stopAll = [&running] {
        for (auto it = running.rbegin(); it != running.rend(); ++it) it->stop();
        running.clear();
    };

    // --- application server ---------------------------------------------------
    std::string why;
    auto data = standin::SampleData::load(options.data + "/appserver", &why);
    if (!data) {
        std::fprintf(stderr, "cubby-standin: %s\n", why.c_str());
        return 1;
    }
    standin::AppServer appServer(data);
    if (!appServer.start("127.0.0.1", options.port)) {
        std::fprintf(stderr, "cubby-standin: appserver: %s\n", appServer.error().c_str());
        return 1;
    }
    running.push_back({"appserver", [&appServer] { appServer.stop(); }});
    std::printf("appserver %s\n", appServer.mobileUrl().c_str());
    std::fflush(stdout);

    // --- further servers ------------------------------------------------------
    // Each stand-in server of standin/<server>/ starts here on loopback, on a free
    // port (0), with its data from options.data + "/<server>", prints one line
    // "<server> <address>", and pushes its stop onto `running`. standin/CMakeLists.txt
    // defines HAVE_STANDIN_<SERVER> for each library that exists.
#ifdef HAVE_STANDIN_MESSAGING
    // messaging: the framed TCP messaging service.
#endif
#ifdef HAVE_STANDIN_NAVIGATION
    // navigation: the navigation data over HTTP.
#endif
#ifdef HAVE_STANDIN_FILESTORE
    // filestore: uploads and ranged downloads.
#endif

    int signal = 0;
    sigwait(&stopSignals, &signal);
    std::fprintf(stderr, "cubby-standin: %s, stopping\n", strsignal(signal));
    stopAll();
    return 0;
}
