// A parent signs in to the application server, asks it for a chat token, and the
// messaging engine connects with that token through the navigation server to the
// messaging server: the stand-ins together accept what each other hands out.
#include <gtest/gtest.h>
#include <httplib.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <vector>

#include "messaging/engine/CEngine.h"
#include "messaging/engine/CMessageStore.h"
#include "messaging/engine/ChannelApi.h"
#include "messaging/engine/CommandTestHarness.h"
#include "messaging/engine/EngineClock.h"
#include "platform/base/Config.h"
#include "platform/base/Json.h"
#include "platform/base/TestDir.h"
#include "standin/appserver/AppServer.h"
#include "standin/appserver/FrameCommands.h"
#include "standin/messaging/MessagingServer.h"
#include "standin/navigation/NavigationServer.h"

namespace {

class ConnectResults : public ConnectAckListener {
public:
    void OnConnectResult(int code, const char* userId) override {
        std::lock_guard<std::mutex> hold(lock_);
        results_.push_back(std::to_string(code) + " " + (userId ? userId : "(null)"));
    }
    std::vector<std::string> results() {
        std::lock_guard<std::mutex> hold(lock_);
        return results_;
    }

private:
    std::mutex lock_;
    std::vector<std::string> results_;
};

TEST(ChatTokenSignIn, TokenFromTheApplicationServerConnectsTheEngine) {
    const char* source = std::getenv("CUBBY_SOURCE_DIR");
    ASSERT_NE(source, nullptr);
    std::string why;
    auto data = standin::SampleData::load(std::string(source) + "/standin/data/appserver", &why);
    ASSERT_TRUE(data) << why;

    const std::string appKey = "cubbytestkey1";
    standin::MessagingServer messaging;
    ASSERT_TRUE(messaging.Start());
    standin::NavigationServer navigation;
    navigation.SetAppKey(appKey);
    navigation.AcceptAnyToken(true);
    navigation.SetServer("127.0.0.1:" + std::to_string(messaging.Port()));
    ASSERT_TRUE(navigation.Start());
    standin::AppServer app(data);
    standin::FrameCommands::install(app, [&](const std::string& token, const std::string& userId) {
        messaging.AddAccount(appKey, token, userId);
    });
    ASSERT_TRUE(app.start()) << app.error();

    httplib::Client client("127.0.0.1", app.port());
    auto signIn = client.Post("/pallido/mobile/StudentLogin.action?iosLogin=&tokenId=",
                              "account=lixiaohong&pwd=654321", "application/x-www-form-urlencoded");
    ASSERT_TRUE(signIn);
    const std::string session = base::parseJson(signIn->body).value()["tokenId"];
    auto chat = client.Get("/pallido/mobile/Common.action?getChatToken&tokenId=" + session);
    ASSERT_TRUE(chat);
    const std::string chatToken = base::parseJson(chat->body).value()["token"];
    ASSERT_FALSE(chatToken.empty());

    base::TestDir dir;
    std::filesystem::create_directories(dir.path() / "cache");
    std::filesystem::create_directories(dir.path() / "docs");
    ChannelResetForTesting();
    base::Config::shared().set("naviAddress", navigation.Address());
    ConnectResults results;
    {
        CEngine::SetWatchdogThreadEnabled(false);
        CEngine engine;
        engine.Init(appKey.c_str(), "org.cubby.parent", "dev-1", (dir.path() / "cache").c_str(),
                    (dir.path() / "docs").c_str());
        engine.Connect(chatToken.c_str(), &results);
        ASSERT_TRUE(WaitUntil([&] { return !results.results().empty(); }, 10000));
        EXPECT_EQ(results.results()[0], "0 20002");

        engine.Disconnect(3);
        ChannelWaitForThreads(15000);
        engine.ShutdownForTesting();
        CEngine::SetWatchdogThreadEnabled(true);
    }
    CMessageStore::GetInstance().Close();
    ChannelResetForTesting();
    base::Config::shared().resetToDefaults();
    navigation.Stop();
    messaging.Stop();
}

}  // namespace
