// cubby-standin: runs the stand-in servers on loopback until SIGINT or SIGTERM.
//
// Its knobs (the port, the sample data, the faults a demonstration shows) are listed,
// each with an example, by `cubby-standin --help` (StandinOptions.cpp). Without --data
// it serves the sample data installed beside it (StandinPaths.h), else standin/data
// under the folder it runs in. Each server prints one line "<name> <address>" once it
// is listening, then "ready" once all do, so scripts can wait for the lines and read
// the ports.
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/Config.h"
#include "platform/base/Json.h"
#include "standin/appserver/AppServer.h"
#include "standin/appserver/FrameCommands.h"
#include "standin/appserver/HomeworkCommands.h"
#include "standin/appserver/StandinPaths.h"
#include "standin/messaging/MessagingServer.h"
#include "standin/messaging/MessagingService.h"
#include "standin/LateTeacherMessages.h"
#include "standin/MessagingWorld.h"
#include "standin/StandinOptions.h"
#include "standin/navigation/NavigationServer.h"
#include "standin/filestore/FileStoreServer.h"

namespace {

std::chrono::milliseconds millis(double seconds) {
    return std::chrono::milliseconds(static_cast<int64_t>(seconds * 1000));
}

// A running server, stopped in reverse order on the way out.
struct Running {
    std::string name;
    std::function<void()> stop;
};

// Says one line to whoever started the stand-in, at once (scripts wait for it).
void say(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

// The messaging knobs: refused sends, a link cut on a text, slow sends and answers.
void applyMessagingKnobs(const standin::StandinOptions& options, standin::MessagingServer& messaging,
                         standin::MessagingService& service) {
    for (const auto& r : options.refusals) service.RefuseSends(r.target, static_cast<uint16_t>(r.code), r.count);
    if (!options.cutText.empty()) service.CutLinkOnText(options.cutText, millis(options.cutSeconds));
    if (options.slowCount > 0) {
        messaging.DelayPublishes(millis(options.slowSeconds), options.slowCount);
        service.DelayTeacherAnswers(millis(options.slowSeconds), options.slowCount);
    }
}

// The navigation server names the messaging server and the file store; the chat tokens
// it is shown are the application server's.
bool startNavigation(standin::NavigationServer& navigation, const std::string& appKey, uint16_t messagingPort,
                     const std::string& fileStore) {
    navigation.SetAppKey(appKey);
    navigation.AcceptAnyToken(true);
    navigation.SetServer("127.0.0.1:" + std::to_string(messagingPort));
    navigation.SetUploadServer(fileStore);
    return navigation.Start();
}

}  // namespace

int main(int argc, char** argv) {
    auto parsed = standin::parseStandinOptions(std::vector<std::string>(argv + 1, argv + argc));
    if (!parsed) {
        std::fprintf(stderr, "cubby-standin: %s\n%s", parsed.error().message.c_str(), standin::standinUsage().c_str());
        return 2;
    }
    if (parsed->help) {
        std::fputs(standin::standinUsage().c_str(), stdout);
        return 0;
    }
    const standin::StandinOptions& options = *parsed;

    // Signals are taken by sigwait below; block them before any server thread
    // starts so every thread inherits the mask.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    signal(SIGPIPE, SIG_IGN);
    // Started as a program's own part (the application's sample world), it ends with
    // that program: its end closes the stand-in's standard input, which asks for the
    // stand-in's end as SIGTERM does.
    if (options.endWithInput) {
        std::thread([] {
            char byte;
            while (true) {
                const ssize_t got = ::read(STDIN_FILENO, &byte, 1);
                if (got == 0 || (got < 0 && errno != EINTR)) break;
            }
            ::kill(::getpid(), SIGTERM);
        }).detach();
    }

    std::vector<Running> running;
    auto stopAll = [&running] {
        for (auto it = running.rbegin(); it != running.rend(); ++it) it->stop();
        running.clear();
    };

    // --- application server ---------------------------------------------------
    std::string why;
    const std::string dataRoot =
        !options.data.empty() ? options.data : standin::standinFolder("data", "standin/data").string();
    std::fprintf(stderr, "cubby-standin: sample data from %s, made media from %s\n", dataRoot.c_str(),
                 standin::HomeworkCommands::defaultPackagesDir().parent_path().c_str());
    auto data = standin::SampleData::load(dataRoot + "/appserver", &why);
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
    say("appserver " + appServer.mobileUrl());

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
    say("filestore http://" + fileStore.HostPort() + "/");
    standin::MessagingServer messaging;
    standin::MessagingService service(messaging);
    standin::LateTeacherMessages late(appServer, service, millis(options.lateSeconds));
    standin::WireMessagingWorld(appServer, messaging, service, appKey,
                                [&late](const std::string& userId) { late.schedule(userId); });
    applyMessagingKnobs(options, messaging, service);
    service.SetFileStore(fileStore.HostPort());
    service.SetUploadTokenListener([&fileStore](const std::string& token) { fileStore.AcceptToken(token); });
    if (!messaging.Start()) {
        std::fprintf(stderr, "cubby-standin: messaging: cannot listen\n");
        stopAll();
        return 1;
    }
    running.push_back({"messaging", [&messaging] { messaging.Stop(); }});
    running.push_back({"late messages", [&late] { late.stop(); }});
    say("messaging 127.0.0.1:" + std::to_string(messaging.Port()));
    standin::NavigationServer navigation;
    if (!startNavigation(navigation, appKey, messaging.Port(), fileStore.HostPort())) {
        std::fprintf(stderr, "cubby-standin: navigation: cannot listen\n");
        stopAll();
        return 1;
    }
    running.push_back({"navigation", [&navigation] { navigation.Stop(); }});
    say("navigation " + navigation.Address());
    // Every server listens now: whoever reads these lines waits for this one before
    // taking any address, as the servers print theirs one after another.
    say("ready");

    int signal = 0;
    sigwait(&stopSignals, &signal);
    std::fprintf(stderr, "cubby-standin: %s, stopping\n", strsignal(signal));
    stopAll();
    return 0;
}
