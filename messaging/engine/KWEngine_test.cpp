// The engine entry points' guards: which argument or missing engine stops a call, in
// which order, and what (if anything) the listener is told. Without a connection the
// calls that pass every guard reach the channel layer, which answers 30001.
#include "messaging/engine/KWEngine.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "messaging/engine/testing/CommandTestHarness.h"
#include "platform/base/Clock.h"
#include "platform/base/testing/TestDir.h"

namespace {

using EngineCalls = std::vector<std::string>;

class EntryPointTest : public ::testing::Test {
protected:
    void SetUp() override { ChannelResetForTesting(); }
    void TearDown() override {
        // In production the engine lives as long as the process; each test here makes
        // its own, so it is shut down (by its destructor) and freed.
        delete CEngine::Instance();
        ChannelResetForTesting();
    }
    CEngine* Create() {
        std::filesystem::create_directories(dir_.path() / "docs");
        std::filesystem::create_directories(dir_.path() / "cache");
        return KWEngineCreate("key1", "org.cubby.parent", "dev-1", (dir_.path() / "cache").c_str(),
                              (dir_.path() / "docs").c_str());
    }
    base::TestDir dir_;
};

class EngineConnectRecorder : public ConnectAckListener {
public:
    void OnConnectResult(int code, const char* userId) override {
        calls.push_back(std::to_string(code) + " " + (userId ? userId : "(null)"));
    }
    EngineCalls calls;
};

TEST_F(EntryPointTest, WithoutAnEngineOnlyTheNamedCallsAnswer) {
    ASSERT_EQ(CEngine::Instance(), nullptr);
    CommandRecorder rec;
    EngineConnectRecorder connect;
    KWEngineConnect("tok", &connect);
    KWEngineGetUserInfo(nullptr, &rec);                       // nothing
    KWEngineSetQuietHours("22:00", 0, &rec);                  // 33001 even with a bad span
    KWEngineRemoveQuietHours(&rec);                           // 33001
    KWEngineGetQuietHours(&rec);                              // error 33001
    KWEngineSubscribePublicService("s", 1, 1, &rec);          // the type is tested first: 33003
    KWEngineSubscribePublicService("s", 7, 1, &rec);          // 33001
    KWEngineGetConversationNotificationStatus("t", 1, &rec);  // nothing
    KWEngineSendMessage("t", 1, 3, "KW:TxtMsg", "{}", nullptr, nullptr, 0, nullptr, &rec);  // nothing
    EXPECT_EQ(connect.calls, EngineCalls{"33001 (null)"});
    EXPECT_EQ(rec.Calls(), (EngineCalls{"ack 33001", "ack 33001", "error 33001", "ack 33003", "ack 33001"}));
    EXPECT_EQ(KWEngineRegisterMessageType("KW:TxtMsg", 3), 0);
    EXPECT_EQ(KWEngineGetRemoteHistory("t", 1, 0, 20, &rec), 0);
}

TEST_F(EntryPointTest, CreateNeedsEveryTextAndBothFolders) {
    EXPECT_EQ(KWEngineCreate("key1", "b", "d", nullptr, "/tmp"), nullptr);
    EXPECT_EQ(KWEngineCreate("key1", "b", "d", (dir_.path() / "missing").c_str(), dir_.path().c_str()), nullptr);
    CEngine* engine = Create();
    ASSERT_NE(engine, nullptr);
    EXPECT_EQ(CEngine::Instance(), engine);
    EXPECT_EQ(KWEngineCreate("other", "b", "d", "/nowhere", "/nowhere"), engine);  // the existing one
    EXPECT_EQ(engine->DeviceId(), "dev-1");
    KWEngineSetDeviceToken("push-token");
    EXPECT_EQ(engine->DeviceId(), "push-token");
}

// The app's tests move the process clock by hours or years: the engine the entry
// point makes, and the store it opens, keep the system clock, so the engine's ping and
// acknowledgement time-outs never see those jumps.
TEST_F(EntryPointTest, TheCreatedEngineKeepsTheSystemClockWhenTheProcessClockIsManual) {
    base::setClock(std::make_shared<base::ManualClock>(946'684'800.0));  // the year 2000
    CEngine* engine = Create();
    EXPECT_NE(engine, nullptr);
    if (engine) {
        EXPECT_EQ(&engine->Clock(), &base::systemClock());
        EXPECT_EQ(&CMessageStore::GetInstance().Clock(), &base::systemClock());
    }
    base::setClock(nullptr);
}

TEST_F(EntryPointTest, ParameterErrorsAndCallsThatReachTheChannel) {
    ASSERT_NE(Create(), nullptr);
    struct Case {
        std::function<void(CommandRecorder*)> call;
        EngineCalls expected;
    };
    const Case cases[] = {
        {[](CommandRecorder* r) { KWEngineGetUserInfo(nullptr, r); }, {"error 33003"}},
        {[](CommandRecorder* r) { KWEngineSetQuietHours("22:00:00", 0, r); }, {"ack 33003"}},
        {[](CommandRecorder* r) { KWEngineSetQuietHours("22:00:00", 1440, r); }, {"ack 33003"}},
        {[](CommandRecorder* r) { KWEngineSetQuietHours(nullptr, 60, r); }, {"ack 33003"}},
        // Within range: the command starts and the channel answers "no channel".
        {[](CommandRecorder* r) { KWEngineSetQuietHours("22:00:00", 1, r); }, {"ack 30001"}},
        {[](CommandRecorder* r) { KWEngineSetQuietHours("22:00:00", 1439, r); }, {"ack 30001"}},
        {[](CommandRecorder* r) { KWEngineGetConversationNotificationStatus("", 1, r); }, {"biz 33003 0"}},
        {[](CommandRecorder* r) { KWEngineGetConversationNotificationStatus(nullptr, 1, r); }, {"biz 33003 0"}},
        {[](CommandRecorder* r) { KWEngineGetConversationNotificationStatus("room", 4, r); }, {"biz 0 0"}},
        // A query that cannot be sent reads as "not blocked".
        {[](CommandRecorder* r) { KWEngineGetConversationNotificationStatus("u", 1, r); }, {"biz 0 0"}},
        {[](CommandRecorder* r) { KWEngineUploadMedia("t", 1, 1, nullptr, 5, nullptr, r); },
         {"complete 33003 Parameter error!"}},
        {[](CommandRecorder* r) {
             const unsigned char b[1] = {1};
             KWEngineUploadMedia("t", 1, 1, b, 0, nullptr, r);
         },
         {"complete 33003 Parameter error!"}},
        {[](CommandRecorder* r) { KWEngineDownloadMedia("t", 1, 1, nullptr, r); }, {"complete 33003 Parameter error!"}},
        {[](CommandRecorder* r) { KWEngineSendMessage("t", 1, 3, nullptr, "{}", nullptr, nullptr, 0, nullptr, r); },
         {}},
        {[](CommandRecorder* r) { KWEngineSendMessage("t", 1, 3, "KW:TxtMsg", "{}", nullptr, nullptr, 0, nullptr, r); },
         {"ack 30001"}},
        {[](CommandRecorder* r) { KWEngineRenameDiscussion("d", nullptr, r); }, {}},
        {[](CommandRecorder* r) { KWEngineRenameDiscussion("d", "n", r); }, {"ack 30001"}},
        {[](CommandRecorder* r) { KWEngineSubscribePublicService("s", 8, 0, r); }, {"ack 30001"}},
    };
    int i = 0;
    for (const Case& c : cases) {
        CommandRecorder rec;
        c.call(&rec);
        EXPECT_EQ(rec.Calls(), c.expected) << "case " << i;
        ++i;
    }
    CommandRecorder history;
    EXPECT_EQ(KWEngineGetRemoteHistory("t", 1, 0, 20, &history), 1);
    // A failed history query reports no history; it only hands its listener back.
    EXPECT_EQ(history.Calls(), std::vector<std::string>{"dropped"});
    EXPECT_EQ(KWEngineRegisterMessageType("KW:TxtMsg", 3), 1);
}

}  // namespace
