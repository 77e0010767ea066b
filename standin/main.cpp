// cubby-standin: runs the stand-in servers on loopback until SIGINT or SIGTERM.
//
//   cubby-standin [--port N] [--data DIR] [--refuse-sends TARGET:CODE:COUNT]
//                 [--cut-link-on TEXT:SECONDS] [--slow-sends SECONDS:COUNT]
//                 [--late-message SECONDS] [--fault COMMAND:FAULT]
//
// --port is the application server's port (0, the default, picks a free one);
// --data is the sample-data root (each server reads DIR/<server>/). Each server
// prints one line "<name> <address>" once it is listening, so scripts can wait for
// the lines and read the ports. --refuse-sends makes the messaging server refuse the
// next COUNT messages sent to TARGET with CODE (405: the target does not take the
// sender's messages), so a demonstration can show a refused send and its resend.
// --cut-link-on makes the messaging server cut the link of a parent who sends the
// text message TEXT, and turn her reconnections away for SECONDS (real time).
// --slow-sends makes the messaging server take the next COUNT messages sent SECONDS
// late, and the teacher's answer to each come SECONDS after that, so a demonstration
// sees a message sending, then sent, then answered. --late-message sets how long
// after her sign-in a teacher's late message reaches a parent (4 s by default).
// --fault makes the application server play FAULT on the command COMMAND, in the
// form of the "X-Standin-Fault" header ("close, times=1": the next request of it
// is cut off), so a demonstration can show what the parent sees of a failure.
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/base/Config.h"
#include "platform/base/Json.h"
#include "standin/appserver/AppServer.h"
#include "standin/appserver/FrameCommands.h"
#include "standin/messaging/MessagingServer.h"
#include "standin/messaging/MessagingService.h"
#include "standin/LateTeacherMessages.h"
#include "standin/MessagingWorld.h"
#include "standin/navigation/NavigationServer.h"
#include "standin/filestore/FileStoreServer.h"

namespace {

struct Options {
    int port = 0;
    std::string data = "standin/data";
    struct Refusal {
        std::string target;
        int code = 0, count = 0;
    };
    std::vector<Refusal> refusals;
    std::string cutText;
    double cutSeconds = 0;
    double slowSeconds = 0;
    int slowCount = 0;
    double lateSeconds = 4;
    std::vector<std::pair<std::string, std::string>> faults;  // command, fault
};

// "TARGET:CODE:COUNT".
bool parseRefusal(const std::string& text, Options::Refusal* out) {
    const auto a = text.find(':');
    const auto b = a == std::string::npos ? a : text.find(':', a + 1);
    if (b == std::string::npos || a == 0) return false;
    char* end = nullptr;
    const long code = std::strtol(text.c_str() + a + 1, &end, 10);
    if (end != text.c_str() + b || code <= 0 || code > 65535) return false;
    const long count = std::strtol(text.c_str() + b + 1, &end, 10);
    if (*end != '\0' || count <= 0 || count > 1000) return false;
    *out = {text.substr(0, a), static_cast<int>(code), static_cast<int>(count)};
    return true;
}

// "TEXT:SECONDS", split at the last colon.
bool parseCut(const std::string& text, Options* out) {
    const auto colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0) return false;
    char* end = nullptr;
    const double seconds = std::strtod(text.c_str() + colon + 1, &end);
    if (*end != '\0' || !(seconds > 0 && seconds <= 600)) return false;
    out->cutText = text.substr(0, colon);
    out->cutSeconds = seconds;
    return true;
}

// "SECONDS:COUNT".
bool parseSlow(const std::string& text, Options* out) {
    const auto colon = text.find(':');
    if (colon == std::string::npos || colon == 0) return false;
    char* end = nullptr;
    const double seconds = std::strtod(text.c_str(), &end);
    if (end != text.c_str() + colon || !(seconds > 0 && seconds <= 600)) return false;
    const long count = std::strtol(text.c_str() + colon + 1, &end, 10);
    if (*end != '\0' || count <= 0 || count > 1000) return false;
    out->slowSeconds = seconds;
    out->slowCount = static_cast<int>(count);
    return true;
}

bool parseSeconds(const std::string& text, double* out) {
    char* end = nullptr;
    const double seconds = std::strtod(text.c_str(), &end);
    if (text.empty() || *end != '\0' || !(seconds >= 0 && seconds <= 600)) return false;
    *out = seconds;
    return true;
}

std::chrono::milliseconds millis(double seconds) {
    return std::chrono::milliseconds(static_cast<int64_t>(seconds * 1000));
}

int usage(const char* message) {
    std::fprintf(stderr,
                 "cubby-standin: %s\nusage: cubby-standin [--port N] [--data DIR] [--refuse-sends TARGET:CODE:COUNT]"
                 " [--cut-link-on TEXT:SECONDS] [--slow-sends SECONDS:COUNT] [--late-message SECONDS]"
                 " [--fault COMMAND:FAULT]\n",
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
        if ((arg == "--port" || arg == "--data" || arg == "--refuse-sends" || arg == "--cut-link-on" ||
             arg == "--slow-sends" || arg == "--late-message" || arg == "--fault") &&
            i + 1 >= argc)
            return usage("missing value");
        if (arg == "--port") {
            char* end = nullptr;
            const long port = std::strtol(argv[++i], &end, 10);
            if (*end != '\0' || port < 0 || port > 65535) return usage("bad port");
            options.port = static_cast<int>(port);
        } else if (arg == "--data") {
            options.data = argv[++i];
        } else if (arg == "--refuse-sends") {
            Options::Refusal refusal;
            if (!parseRefusal(argv[++i], &refusal)) return usage("bad --refuse-sends");
            options.refusals.push_back(refusal);
        } else if (arg == "--cut-link-on") {
            if (!parseCut(argv[++i], &options)) return usage("bad --cut-link-on");
        } else if (arg == "--slow-sends") {
            if (!parseSlow(argv[++i], &options)) return usage("bad --slow-sends");
        } else if (arg == "--late-message") {
            if (!parseSeconds(argv[++i], &options.lateSeconds)) return usage("bad --late-message");
        } else if (arg == "--fault") {
            const std::string text = argv[++i];
            const auto colon = text.find(':');
            if (colon == std::string::npos || colon == 0 || !standin::Fault::parse(text.substr(colon + 1)).any())
                return usage("bad --fault");
            options.faults.emplace_back(text.substr(0, colon), text.substr(colon + 1));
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
    for (const auto& [command, fault] : options.faults) appServer.faults().set(command, standin::Fault::parse(fault));
    if (!appServer.start("127.0.0.1", options.port)) {
        std::fprintf(stderr, "cubby-standin: appserver: %s\n", appServer.error().c_str());
        return 1;
    }
    running.push_back({"appserver", [&appServer] { appServer.stop(); }});
    std::printf("appserver %s\n", appServer.mobileUrl().c_str());
    std::fflush(stdout);

    // --- messaging service: file store, framed TCP server, navigation ------------
    // Each starts on a free loopback port and prints "<server> <address>". The chat
    // tokens the application server hands out ("getChatToken") are accepted by the
    // messaging server for the signed-in user; the navigation server names the
    // messaging server and the file store.
    const std::string appKey = base::Config::shared().get("imAppKey");
    standin::FileStoreServer fileStore;
    if (!fileStore.Start()) {
        std::fprintf(stderr, "cubby-standin: filestore: cannot listen\n");
        stopAll();
        return 1;
    }
    running.push_back({"filestore", [&fileStore] { fileStore.Stop(); }});
    std::printf("filestore http://%s/\n", fileStore.HostPort().c_str());
    std::fflush(stdout);
    standin::MessagingServer messaging;
    standin::MessagingService service(messaging);
    standin::LateTeacherMessages late(appServer, service, millis(options.lateSeconds));
    standin::WireMessagingWorld(appServer, messaging, service, appKey,
                                [&late](const std::string& userId) { late.schedule(userId); });
    for (const auto& r : options.refusals) service.RefuseSends(r.target, static_cast<uint16_t>(r.code), r.count);
    if (!options.cutText.empty()) service.CutLinkOnText(options.cutText, millis(options.cutSeconds));
    if (options.slowCount > 0) {
        messaging.DelayPublishes(millis(options.slowSeconds), options.slowCount);
        service.DelayTeacherAnswers(millis(options.slowSeconds), options.slowCount);
    }
    service.SetFileStore(fileStore.HostPort());
    service.SetUploadTokenListener([&fileStore](const std::string& token) { fileStore.AcceptToken(token); });
    if (!messaging.Start()) {
        std::fprintf(stderr, "cubby-standin: messaging: cannot listen\n");
        stopAll();
        return 1;
    }
    running.push_back({"messaging", [&messaging] { messaging.Stop(); }});
    running.push_back({"late messages", [&late] { late.stop(); }});
    std::printf("messaging 127.0.0.1:%u\n", static_cast<unsigned>(messaging.Port()));
    std::fflush(stdout);
    standin::NavigationServer navigation;
    navigation.SetAppKey(appKey);
    navigation.AcceptAnyToken(true);  // chat tokens are issued by the application server
    navigation.SetServer("127.0.0.1:" + std::to_string(messaging.Port()));
    navigation.SetUploadServer(fileStore.HostPort());
    if (!navigation.Start()) {
        std::fprintf(stderr, "cubby-standin: navigation: cannot listen\n");
        stopAll();
        return 1;
    }
    running.push_back({"navigation", [&navigation] { navigation.Stop(); }});
    std::printf("navigation %s\n", navigation.Address().c_str());
    std::fflush(stdout);
    // Every server listens now: whoever reads these lines waits for this one before
    // taking any address, as the servers print theirs one after another.
    std::printf("ready\n");
    std::fflush(stdout);

    int signal = 0;
    sigwait(&stopSignals, &signal);
    std::fprintf(stderr, "cubby-standin: %s, stopping\n", strsignal(signal));
    stopAll();
    return 0;
}
