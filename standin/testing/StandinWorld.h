// StandinWorld: the stand-in servers wired together as cubby-standin wires them,
// for a test that brings the whole application or its messaging client up in its
// own process: the application server with the shipped sample data, the file store,
// the messaging server with its service (one world with the application server) and
// the navigation server naming both, each on a free loopback port. The servers stop
// when the object goes. The test's thread only; header only.
#pragma once

#include <memory>
#include <string>

#include "platform/base/testing/SourceDir.h"
#include "standin/MessagingWorld.h"
#include "standin/appserver/AppServer.h"
#include "standin/filestore/FileStoreServer.h"
#include "standin/messaging/MessagingServer.h"
#include "standin/messaging/MessagingService.h"
#include "standin/navigation/NavigationServer.h"

namespace standin::testing {

class StandinWorld {
public:
    explicit StandinWorld(std::string appKey) : appKey_(std::move(appKey)) {}
    ~StandinWorld() { stop(); }
    StandinWorld(const StandinWorld&) = delete;
    StandinWorld& operator=(const StandinWorld&) = delete;

    // False, with `why` set, when a server could not start.
    bool start(std::string* why) {
        auto data = SampleData::load(base::sourceDir() / "standin/data/appserver", why);
        if (!data) return false;
        app = std::make_unique<AppServer>(data);
        if (!app->start()) return fail(why, "appserver: " + app->error());
        if (!fileStore.Start()) return fail(why, "filestore cannot listen");
        service.SetFileStore(fileStore.HostPort());
        service.SetUploadTokenListener([this](const std::string& token) { fileStore.AcceptToken(token); });
        WireMessagingWorld(*app, messaging, service, appKey_);
        if (!messaging.Start()) return fail(why, "messaging cannot listen");
        navigation.SetAppKey(appKey_);
        navigation.AcceptAnyToken(true);  // chat tokens are issued by the application server
        navigation.SetServer("127.0.0.1:" + std::to_string(messaging.Port()));
        navigation.SetUploadServer(fileStore.HostPort());
        if (!navigation.Start()) return fail(why, "navigation cannot listen");
        return true;
    }

    std::unique_ptr<AppServer> app;
    FileStoreServer fileStore;
    MessagingServer messaging;
    MessagingService service{messaging};
    NavigationServer navigation;

private:
    static bool fail(std::string* why, const std::string& text) {
        if (why) *why = text;
        return false;
    }
    void stop() {
        navigation.Stop();
        messaging.Stop();
        fileStore.Stop();
        if (app) app->stop();
    }

    std::string appKey_;
};

}  // namespace standin::testing
