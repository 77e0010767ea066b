// A parent signs in to the application server, asks it for a chat token, and the
// messaging engine connects with that token through the navigation server to the
// messaging server: the stand-ins together accept what each other hands out. They are
// one world: each teacher the application server lists answers a private message, and
// every portrait address the stand-ins hand out for those teachers is served.
#include <gtest/gtest.h>
#include <httplib.h>

#include <filesystem>
#include <mutex>
#include <set>
#include <vector>

#include "messaging/engine/CEngine.h"
#include "messaging/store/CMessageStore.h"
#include "messaging/engine/ChannelApi.h"
#include "messaging/engine/testing/CommandTestHarness.h"
#include "platform/base/Config.h"
#include "platform/base/Json.h"
#include "platform/base/testing/TestDir.h"
#include "tests/StandinWorldFixture.h"

namespace {

class Inbox : public MessageListener, public ConnectAckListener {
public:
    void OnReceived(const CMessageRecord* message, int) override {
        std::lock_guard<std::mutex> hold(lock_);
        senders_.insert(message->senderId.ToString());
    }
    void OnConnectResult(int code, const char* userId) override {
        std::lock_guard<std::mutex> hold(lock_);
        connects_.push_back(std::to_string(code) + " " + (userId ? userId : "(null)"));
    }
    std::set<std::string> senders() {
        std::lock_guard<std::mutex> hold(lock_);
        return senders_;
    }
    std::vector<std::string> connects() {
        std::lock_guard<std::mutex> hold(lock_);
        return connects_;
    }

private:
    std::mutex lock_;
    std::set<std::string> senders_;
    std::vector<std::string> connects_;
};

class ChatTokenSignIn : public StandinWorldFixture {
protected:
    void wire() override { wireChatTokensAndListedTeachers(); }
};

TEST_F(ChatTokenSignIn, TokenFromTheApplicationServerConnectsTheEngineAndListedTeachersAnswer) {
    httplib::Client client("127.0.0.1", app_->port());
    const std::string session = sessionOf("lixiaohong", "654321");
    ASSERT_FALSE(session.empty());
    auto chat = client.Get("/pallido/mobile/Common.action?getChatToken&tokenId=" + session);
    auto again = client.Get("/pallido/mobile/Common.action?getChatToken&tokenId=" + session);
    ASSERT_TRUE(chat && again);
    const std::string chatToken = base::parseJson(chat->body).value()["token"];
    EXPECT_NE(base::parseJson(again->body).value()["token"], chatToken);  // fresh at each sign-in
    auto listed = client.Get("/pallido/mobile/StudentInfo.action?getUsersTeacherList&classId=0&tokenId=" + session);
    ASSERT_TRUE(listed);
    const base::Json teachers = base::parseJson(listed->body).value()["teacherList"];
    ASSERT_FALSE(teachers.empty());

    // Every portrait the teacher list names is served where it says.
    for (const auto& teacher : teachers) {
        const std::string url = teacher["portraitUrl"];
        const std::string prefix = app_->baseUrl();
        ASSERT_EQ(url.rfind(prefix, 0), 0u) << url;
        auto portrait = client.Get(url.substr(prefix.size()));
        ASSERT_TRUE(portrait) << url;
        EXPECT_EQ(portrait->status, 200) << url;
        EXPECT_EQ(portrait->get_header_value("Content-Type"), "image/png") << url;
    }

    base::TestDir dir;
    std::filesystem::create_directories(dir.path() / "cache");
    std::filesystem::create_directories(dir.path() / "docs");
    Inbox inbox;
    std::set<std::string> expected;
    {
        CEngine::SetWatchdogThreadEnabled(false);
        CEngine engine;
        engine.Init(kAppKey, "org.cubby.parent", "dev-1", (dir.path() / "cache").c_str(),
                    (dir.path() / "docs").c_str());
        engine.RegisterMessageType("KW:TxtMsg", 3);
        engine.SetMessageListener(&inbox);
        engine.Connect(chatToken.c_str(), &inbox);
        ASSERT_TRUE(WaitUntil([&] { return !inbox.connects().empty(); }, 10000));
        ASSERT_EQ(inbox.connects()[0], "0 20002");

        std::vector<std::unique_ptr<CommandRecorder>> acks;
        for (const auto& teacher : teachers) {
            const std::string id = teacher["teacherId"];
            expected.insert(id);
            acks.push_back(std::make_unique<CommandRecorder>());
            engine.SendMessage(id.c_str(), 1, 3, "KW:TxtMsg", "{\"content\":\"您好\"}", nullptr, nullptr, 0, nullptr,
                               acks.back().get());
            EXPECT_EQ(acks.back()->Wait(), std::vector<std::string>{"ack 0"}) << id;

            // The messaging stand-in names the portrait the application server serves.
            CommandRecorder info;
            engine.GetUserInfo(id.c_str(), &info);
            ASSERT_EQ(info.Wait().size(), 1u);
            EXPECT_EQ(info.Wait()[0], "user " + id + "|" + std::string(teacher["teacherName"]) + "|" +
                                          std::string(teacher["portraitUrl"]));
        }
        EXPECT_TRUE(WaitUntil([&] { return inbox.senders() == expected; }, 10000));

        engine.Disconnect(3);
        ChannelWaitForThreads(15000);
        engine.ShutdownForTesting();
        CEngine::SetWatchdogThreadEnabled(true);
    }
    CMessageStore::GetInstance().Close();
    ChannelResetForTesting();
}

}  // namespace
