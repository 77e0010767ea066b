// The stand-ins wired together as cubby-standin wires them are one world: a parent
// replies in the class discussion she was seeded, and its teacher answers there; a
// second sign-in of the same parent kicks the first client (status 6, no reconnect,
// the application's alert); and every id and address the application server hands
// out is known to the server that must answer for it.
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <map>
#include <mutex>
#include <set>
#include <vector>

#include "app/AppDelegate.h"
#include "messaging/client/KWIMClient.h"
#include "messaging/client/testing/ProcessEngine.h"
#include "messaging/client/KWTextMessage.h"
#include "messaging/engine/ChannelApi.h"
#include "messaging/kit/KWIM.h"
#include "platform/base/AppHome.h"
#include "platform/base/Clock.h"
#include "platform/base/Config.h"
#include "platform/base/Json.h"
#include "platform/base/RunLoop.h"
#include "platform/base/testing/TestDir.h"
#include "platform/base/zip/ZipReader.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Screen.h"
#include "standin/testing/StandinWorld.h"
#include "standin/appserver/AppServer.h"
#include "standin/messaging/MessagingServer.h"
#include "standin/messaging/MessagingService.h"

namespace {

using standin::MessagingService;

class DiscussionInbox : public KWIMClientReceiveMessageDelegate {
public:
    void onReceived(std::shared_ptr<KWMessage> message, int, std::shared_ptr<void>) override {
        std::lock_guard lock(m);
        messages.push_back(message);
    }
    std::vector<std::shared_ptr<KWMessage>> all() {
        std::lock_guard lock(m);
        return messages;
    }
    std::mutex m;
    std::vector<std::shared_ptr<KWMessage>> messages;
};

class StandinWorldTest : public ::testing::Test {
protected:
    static constexpr const char* kAppKey = "cubbykinder01";

    void SetUp() override {
        std::string why;
        ASSERT_TRUE(world_.start(&why)) << why;
        app_ = world_.app.get();

        clock_ = std::make_shared<base::ManualClock>(1'700'000'000.0);
        base::setClock(clock_);
        base::RunLoop::main().reset();
        base::AppHome::setRoot(home_.path());
        ChannelResetForTesting();
        base::Config::shared().set("naviAddress", world_.navigation.Address());
    }

    void TearDown() override {
        if (client_) client_->logout();
        ChannelWaitForThreads(15000);
        KWIM::setShared(nullptr);
        KWIMClient::setShared(nullptr);
        client_.reset();
        ui::AlertView::dismissAll();
        EndProcessEngine();
        base::RunLoop::main().reset();
        base::setClock(nullptr);
        base::Config::shared().resetToDefaults();
    }

    bool pumpUntil(const std::function<bool()>& done) { return base::RunLoop::main().runUntil(done, 15); }

    // Signs in at the application server: the session token, "" when refused.
    std::string sessionOf(const std::string& account, const std::string& password) {
        httplib::Client http("127.0.0.1", app_->port());
        auto signIn = http.Post("/pallido/mobile/StudentLogin.action?iosLogin=&tokenId=",
                                "account=" + account + "&pwd=" + password, "application/x-www-form-urlencoded");
        return signIn ? base::stringOrEmpty(base::parseJson(signIn->body).value_or(nullptr), "tokenId") : "";
    }
    // Signs in and asks for a chat token, as the application does after every sign-in.
    std::string chatTokenFor(const std::string& account, const std::string& password) {
        return base::stringOrEmpty(command(sessionOf(account, password), "Common.action?getChatToken"), "token");
    }
    httplib::Result fetch(const std::string& path) {
        httplib::Client http("127.0.0.1", app_->port());
        return http.Get(path);
    }
    base::Json command(const std::string& session, const std::string& what) {
        auto reply = fetch("/pallido/mobile/" + what + "&tokenId=" + session);
        EXPECT_TRUE(reply) << what;
        return reply ? base::parseJson(reply->body).value_or(nullptr) : nullptr;
    }
    // An address the application server hands out is served, with this type.
    void expectServed(const std::string& url, const std::string& type) {
        const std::string prefix = app_->baseUrl();
        ASSERT_EQ(url.rfind(prefix, 0), 0u) << url;
        auto reply = fetch(url.substr(prefix.size()));
        ASSERT_TRUE(reply) << url;
        EXPECT_EQ(reply->status, 200) << url;
        EXPECT_EQ(reply->get_header_value("Content-Type").rfind(type, 0), 0u) << url;
    }

    void connect(const std::string& token) {
        std::atomic<bool> ok{false};
        client_->connectWithToken(
            token, [&](const std::string&) { ok = true; }, [](int code) { ADD_FAILURE() << "connect failed " << code; },
            [] { ADD_FAILURE() << "token refused"; });
        ASSERT_TRUE(pumpUntil([&] { return ok.load(); }));
    }

    base::TestDir home_;
    std::shared_ptr<base::ManualClock> clock_;
    standin::testing::StandinWorld world_{kAppKey};
    standin::AppServer* app_ = nullptr;
    standin::MessagingServer& messaging_ = world_.messaging;
    MessagingService& service_ = world_.service;
    std::shared_ptr<KWIMClient> client_;
};

TEST_F(StandinWorldTest, AParentRepliesInHerSeededClassDiscussionAndItsTeacherAnswersThere) {
    const std::string discussion = "class-101-20001";
    client_ = std::make_shared<KWIMClient>();
    client_->init(kAppKey);
    auto inbox = std::make_shared<DiscussionInbox>();
    client_->setReceiveMessageDelegate(inbox, nullptr);
    connect(chatTokenFor("zhangxiaoming", "123456"));
    auto inDiscussion = [&] {
        std::vector<std::shared_ptr<KWMessage>> found;
        for (auto& m : inbox->all())
            if (m->conversationType == 2 && m->targetId == discussion) found.push_back(m);
        return found;
    };
    ASSERT_TRUE(pumpUntil([&] { return inDiscussion().size() == 1; }));  // the seeded message

    // The answer comes on the engine's thread.
    std::promise<std::shared_ptr<KWDiscussion>> answer;
    auto answered = answer.get_future();
    client_->getDiscussion(
        discussion, [&](std::shared_ptr<KWDiscussion> d) { answer.set_value(std::move(d)); },
        [](int code) { ADD_FAILURE() << "no discussion " << code; });
    ASSERT_TRUE(pumpUntil([&] { return answered.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    const auto info = answered.get();
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->discussionName, "小一班");
    EXPECT_EQ(info->creatorId, "301");
    EXPECT_EQ(std::set<std::string>(info->memberIdList.begin(), info->memberIdList.end()),
              (std::set<std::string>{"301", "302", "20001"}));

    std::atomic<int> result{1};
    client_->sendMessage(
        2, discussion, KWTextMessage::messageWithContent("老师好，明天几点到园？"), std::nullopt, std::nullopt,
        [&](int64_t) { result = 0; }, [&](int code, int64_t) { result = code; });
    ASSERT_TRUE(pumpUntil([&] { return result.load() != 1; }));
    EXPECT_EQ(result.load(), 0);
    ASSERT_TRUE(pumpUntil([&] { return inDiscussion().size() == 2; }));
    EXPECT_EQ(inDiscussion()[1]->senderUserId, "301");
    // Both teachers of the class have the parent's message.
    for (const char* teacher : {"301", "302"}) {
        bool got = false;
        for (const auto& m : service_.Inbox(teacher)) got = got || (m.groupId == discussion && m.fromUserId == "20001");
        EXPECT_TRUE(got) << teacher;
    }
}

TEST_F(StandinWorldTest, ASecondSignInKicksTheFirstClientWhichStaysOffAndTheApplicationAlerts) {
    client_ = std::make_shared<KWIMClient>();
    KWIMClient::setShared(client_);
    auto kit = std::make_shared<KWIM>();
    KWIM::setShared(kit);
    kit->initWithAppKey(kAppKey);
    auto delegate = std::make_shared<app::AppDelegate>();
    kit->setConnectionStatusDelegate(delegate);
    connect(chatTokenFor("zhangxiaoming", "123456"));

    // The same parent signs in on another device.
    const std::string second = chatTokenFor("zhangxiaoming", "123456");
    ASSERT_TRUE(
        pumpUntil([&] { return client_->getConnectionStatus() == KWConnectionStatusKickedOfflineByOtherClient; }));
    ASSERT_TRUE(pumpUntil([&] { return ui::AlertView::topAlert() != nullptr; }));
    EXPECT_EQ(ui::AlertView::topAlert()->message(), "您的帐号在别的设备上登录，您被迫下线！");

    // No retry follows: minutes later the first client is still off and the server
    // has no link of hers.
    EXPECT_FALSE(client_->retryPending());
    for (int i = 0; i < 10; ++i) base::RunLoop::main().advance(30.0);
    EXPECT_EQ(client_->getConnectionStatus(), KWConnectionStatusKickedOfflineByOtherClient);
    EXPECT_TRUE(messaging_.WaitFor([&] { return messaging_.Connections().empty(); }));
    EXPECT_FALSE(second.empty());
}

// Every id and address the application server hands out a parent is known to the
// server that must answer for it.
TEST_F(StandinWorldTest, EveryIdTheApplicationServerHandsOutIsKnownWhereItMustBeAnswered) {
    EXPECT_TRUE(service_.HasPublicService(standin::kSchoolServiceId));
    for (const auto& account : app_->data().collection("accounts")) {
        const std::string name = account["account"], userId = account["userId"];
        SCOPED_TRACE(name);
        const std::string session = sessionOf(name, account["password"]);
        ASSERT_FALSE(session.empty());

        // The parent herself, and the teachers of her classes with their portraits.
        auto self = service_.ProfileOf(userId);
        ASSERT_TRUE(self);
        EXPECT_EQ(self->name, account["userName"]);
        expectServed(self->portrait, "image/png");
        std::map<std::string, std::set<std::string>> teachersOfClass;
        std::map<std::string, base::Json> teachers;
        const base::Json info = command(session, "StudentInfo.action?getStudentInfoV2");
        for (const auto& klass : info["classList"]) {
            for (const auto& teacher : klass["teacherList"]) {
                const std::string id = teacher["teacherId"];
                teachersOfClass[klass["classId"]].insert(id);
                teachers[id] = teacher;
                auto profile = service_.ProfileOf(id);
                ASSERT_TRUE(profile) << id;
                EXPECT_EQ(profile->name, teacher["teacherName"]) << id;
                EXPECT_EQ(profile->portrait, teacher["portraitUrl"]) << id;
                expectServed(teacher["portraitUrl"], "image/png");
            }
        }

        // Her first class's discussion, with her and its teachers in it.
        const std::string firstClass = info["classList"][0]["classId"];
        const auto discussions = service_.Discussions();
        auto discussion = discussions.find("class-" + firstClass + "-" + userId);
        ASSERT_NE(discussion, discussions.end());
        EXPECT_EQ(discussion->second.name, info["classList"][0]["className"]);
        EXPECT_TRUE(teachersOfClass[firstClass].count(discussion->second.admin));
        std::set<std::string> members(discussion->second.members.begin(), discussion->second.members.end());
        std::set<std::string> expected = teachersOfClass[firstClass];
        expected.insert(userId);
        EXPECT_EQ(members, expected);

        // Class-feed authors: teachers under their listed names and portraits.
        for (int page = 0;; ++page) {
            const base::Json posts = command(session,
                                             "Common.action?refreshClassSnsMessage&classId=0&messageType=-1"
                                             "&existMessageIdList=&pageIndex=" +
                                                 std::to_string(page))["clsMsgInfoList"];
            if (posts.empty()) break;
            for (const auto& post : posts) {
                const std::string author = post["creatorId"];
                SCOPED_TRACE("post " + std::string(post["messageId"]));
                ASSERT_TRUE(teachers.count(author) || author == userId) << author;
                if (teachers.count(author)) {
                    EXPECT_EQ(post["creatorName"], teachers[author]["teacherName"]);
                    EXPECT_EQ(post["creatorPortraitUrl"], teachers[author]["portraitUrl"]);
                }
                expectServed(post["creatorPortraitUrl"], "image/png");
                for (const auto& picture : post["imageList"]) expectServed(picture["imagePath"], "image/png");
            }
        }

        // Homework: published by a teacher of its own class; its question package, and
        // from status 4 on its answer package, are there.
        std::set<std::string> suffixes;
        const base::Json homeworkList = command(session, "StudentAssignment.action?getAssignList")["assignList"];
        EXPECT_FALSE(homeworkList.empty());
        for (const auto& homework : homeworkList) {
            const std::string id = homework["assignmentId"];
            SCOPED_TRACE("homework " + id);
            EXPECT_TRUE(teachersOfClass[homework["classId"]].count(homework["fromUserId"]));
            EXPECT_TRUE(service_.ProfileOf(homework["fromUserId"]));
            auto question = fetch("/pallido/mobile/StudentAssignment.action?downloadQuestionZip&assignmentId=" + id +
                                  "&tokenId=" + session);
            ASSERT_TRUE(question);
            EXPECT_EQ(question->status, 200);
            if (auto zip = base::ZipReader::openBytes(question->body))
                if (auto description = (*zip)->read(id + ".json", 1 << 20)) {
                    const base::Json package = base::parseJson(*description).value_or(nullptr);
                    for (const auto& resource : base::arrayMember(package, "resourceList"))
                        suffixes.insert(base::stringOrEmpty(resource, "fileSuffix"));
                }
            if (base::leadingInteger(homework["statusId"].get<std::string>()) < 4) continue;
            auto answers = fetch("/pallido/mobile/StudentAssignment.action?downloadAnswerZip&assignmentId=" + id +
                                 "&tokenId=" + session);
            ASSERT_TRUE(answers);
            EXPECT_EQ(answers->status, 200);
            EXPECT_EQ(answers->body.substr(0, 2), "PK");
            EXPECT_NE(homework["beginSubmitTime"], "0");
        }

        // The first parent reaches a document and a movie the application does not play.
        if (name == "zhangxiaoming") {
            EXPECT_TRUE(suffixes.count("txt"));
            EXPECT_TRUE(suffixes.count("rmvb"));
        }

        // Cameras and the library's online files.
        const base::Json cameras = command(session, "Common.action?getCameraList")["cameraList"];
        EXPECT_FALSE(cameras.empty());
        for (const auto& camera : cameras) expectServed(camera["cameraUrl"], "video/");
        for (const char* cate1 : {"1", "2", "3", "4", "5"}) {
            const base::Json items = command(session, std::string("Common.action?getLibraryByCate2&ageCate=5&cate2Id=0"
                                                                  "&libraryType=1&cate1Id=") +
                                                          cate1)["libraryList"];
            EXPECT_FALSE(items.empty()) << cate1;
            for (const auto& item : items)
                if (!item["fileUrl"].get<std::string>().empty()) expectServed(item["fileUrl"], "");
        }
    }
}

// A portrait the parent uploads is the one her messaging profile names.
TEST_F(StandinWorldTest, AnUploadedPortraitIsTheMessagingProfilesPortrait) {
    const std::string session = sessionOf("lixiaohong", "654321");
    httplib::Client http("127.0.0.1", app_->port());
    httplib::MultipartFormDataItems items{
        {"uploadFile", standin::FrameCommands::portraitPng("new"), "img.jpg", "image/jpeg"}};
    auto reply =
        http.Post("/pallido/mobile/Common.action?submitPortraitFile&tokenId=" + session + "&useUploadFile=1", items);
    ASSERT_TRUE(reply);
    const std::string portrait = base::parseJson(reply->body).value()["portraitUrl"];
    auto profile = service_.ProfileOf("20002");
    ASSERT_TRUE(profile);
    EXPECT_EQ(profile->portrait, portrait);
    EXPECT_EQ(profile->name, "李小红");
}

}  // namespace
