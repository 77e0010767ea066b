// The stand-ins wired together as cubby-standin wires them are one world: a parent
// replies in the class discussion she was seeded, and its teacher answers there; a
// second sign-in of the same parent kicks the first client (status 6, no reconnect,
// the application's alert); a parent's files in a new home are hers alone; and every
// id and address the application server hands out is known to the server that must
// answer for it.
#include <gtest/gtest.h>
#include <httplib.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <map>
#include <mutex>
#include <regex>
#include <set>
#include <vector>

#include "app/AppDelegate.h"
#include "frame/DataBase.h"
#include "frame/StringHelper.h"
#include "messaging/client/KWIMClient.h"
#include "messaging/client/testing/ProcessEngine.h"
#include "messaging/client/KWTextMessage.h"
#include "messaging/wire/ConversationType.h"
#include "messaging/kit/KWIM.h"
#include "platform/base/AppHome.h"
#include "platform/base/Clock.h"
#include "platform/base/Config.h"
#include "platform/base/DateFormat.h"
#include "platform/base/Json.h"
#include "platform/base/Keychain.h"
#include "platform/base/RunLoop.h"
#include "platform/base/UserDefaults.h"
#include "platform/base/testing/TestDir.h"
#include "platform/base/zip/ZipReader.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Screen.h"
#include "standin/LateTeacherMessages.h"
#include "standin/MessagingWorld.h"
#include "tests/StandinWorldFixture.h"
#include "standin/appserver/AccountCommands.h"
#include "standin/appserver/AppServer.h"
#include "standin/messaging/MessagingServer.h"
#include "standin/messaging/MessagingService.h"

namespace {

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

class StandinWorldTest : public StandinWorldFixture {
protected:
    void wire() override {
        ASSERT_NO_FATAL_FAILURE(startAppServer());
        standin::WireMessagingWorld(*app_, messaging_, service_, kAppKey);
    }

    void TearDown() override {
        ui::AlertView::dismissAll();
        StandinWorldFixture::TearDown();
    }

    httplib::Result fetch(const std::string& path) {
        httplib::Client http("127.0.0.1", app_->port());
        return http.Get(path);
    }
    // Every post of the parent's feed, page after page, newest first.
    std::vector<base::Json> feedOf(const std::string& session) {
        std::vector<base::Json> all;
        for (int page = 0;; ++page) {
            const base::Json posts = command(session,
                                             "Common.action?refreshClassSnsMessage&classId=0&messageType=-1"
                                             "&existMessageIdList=&pageIndex=" +
                                                 std::to_string(page))["clsMsgInfoList"];
            if (posts.empty()) return all;
            for (const auto& post : posts) all.push_back(post);
        }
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
        client_->beginChatSession(parent_);
        client_->connectWithToken(
            token, [&](const std::string&) { ok = true; }, [](int code) { ADD_FAILURE() << "connect failed " << code; },
            [] { ADD_FAILURE() << "token refused"; });
        ASSERT_TRUE(pumpUntil([&] { return ok.load(); }));
    }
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
            if (m->conversationType == ConversationType::kDiscussion && m->targetId == discussion) found.push_back(m);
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
        parent_, 2, discussion, KWTextMessage::messageWithContent("老师好，明天几点到园？"), std::nullopt, std::nullopt,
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

// A parent's data in a new home is hers alone: her settings, her remembered password,
// the frame's database and her message store with its log, shared memory and journal
// are 0600, in folders that are 0700 up to the home itself.
TEST_F(StandinWorldTest, ANewHomesStoresAndSettingsAreTheParentsOnly) {
    const std::filesystem::path home = home_.path() / "new-home";
    base::AppHome::setRoot(home);
    base::UserDefaults::standard().set("account", "zhangxiaoming");
    base::Keychain::shared().set("password", "123456");
    frame::DataBase::sharedDataBase().createDataBaseWithUserName("zhangxiaoming");
    client_ = std::make_shared<KWIMClient>();
    client_->init(kAppKey);
    connect(chatTokenFor("zhangxiaoming", "123456"));
    std::atomic<int> result{1};
    client_->sendMessage(
        parent_, 1, "301", KWTextMessage::messageWithContent("您好"), std::nullopt, std::nullopt,
        [&](int64_t) { result = 0; }, [&](int code, int64_t) { result = code; });
    ASSERT_TRUE(pumpUntil([&] { return result.load() != 1; }));
    ASSERT_EQ(result.load(), 0);

    auto mode = [](const std::filesystem::path& path) {
        struct stat st {};
        return ::stat(path.c_str(), &st) == 0 ? int(st.st_mode & 0777) : -1;
    };
    const std::filesystem::path store = home / "Documents" / kAppKey / "20001" / "storage";
    const std::filesystem::path files[] = {
        home / "Library/Preferences/defaults.json",
        home / "Library/Keychain/items.json",
        frame::StringHelper::getSqlitePath("zhangxiaoming"),
        store,
        store.string() + "-wal",  // SQLite's, with the store's mode: the store is open
        store.string() + "-shm",
        store.string() + "-pending",
    };
    for (const auto& file : files) {
        SCOPED_TRACE(file.string());
        EXPECT_EQ(mode(file), 0600);
        for (auto folder = file.parent_path(); folder != home.parent_path(); folder = folder.parent_path())
            EXPECT_EQ(mode(folder), 0700) << folder;
    }
}

// Every id and address the application server hands out a parent is known to the
// server that must answer for it.
TEST_F(StandinWorldTest, EveryIdTheApplicationServerHandsOutIsKnownWhereItMustBeAnswered) {
    // The school's account, under the school's name, with its picture.
    const auto school = service_.PublicServiceOf(standin::kSchoolServiceId);
    ASSERT_TRUE(school);
    EXPECT_EQ(school->name, app_->data().collection("schools").front()["schoolName"]);
    expectServed(school->portraitUrl, "image/png");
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
        for (const auto& post : feedOf(session)) {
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

        // The first parent reaches a text, a PDF and a movie the application does not play.
        if (name == "zhangxiaoming") {
            EXPECT_TRUE(suffixes.count("txt"));
            EXPECT_TRUE(suffixes.count("pdf"));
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

// Whoever a parent hears from or reads about belongs to her classes: every chat sender
// (the waiting conversations, her class discussion, the teacher who writes late) is a
// teacher the application server lists for her, and every liker and commenter of a
// post is a teacher or a parent of the post's class, under the name the world knows.
TEST_F(StandinWorldTest, EveryChatSenderAndFeedAuthorBelongsToTheParentsClasses) {
    const auto accounts = app_->data().collection("accounts");
    standin::LateTeacherMessages late(*app_, service_);
    for (const auto& account : accounts) {
        const std::string name = account["account"], userId = account["userId"];
        SCOPED_TRACE(name);
        const std::string session = sessionOf(name, account["password"]);
        std::set<std::string> herTeachers;
        std::map<std::string, std::set<std::string>> namesInClass;
        const base::Json info = command(session, "StudentInfo.action?getStudentInfoV2");
        for (const auto& klass : info["classList"])
            for (const auto& teacher : klass["teacherList"]) {
                herTeachers.insert(teacher["teacherId"]);
                namesInClass[klass["classId"]].insert(teacher["teacherName"]);
            }
        for (const auto& parent : accounts)
            for (const auto& klass : parent["classIds"]) namesInClass[klass].insert(parent["userName"]);

        const auto inbox = service_.Inbox(userId);
        ASSERT_FALSE(inbox.empty());
        for (const auto& m : inbox) {
            EXPECT_TRUE(herTeachers.count(m.fromUserId)) << m.fromUserId << " wrote " << m.content;
            if (m.type != 2) continue;
            const auto discussions = service_.Discussions();
            auto discussion = discussions.find(m.groupId);
            ASSERT_NE(discussion, discussions.end());
            EXPECT_TRUE(std::count(discussion->second.members.begin(), discussion->second.members.end(), userId));
        }
        EXPECT_TRUE(herTeachers.count(late.teacherOf(userId))) << late.teacherOf(userId);

        const auto feed = feedOf(session);
        EXPECT_FALSE(feed.empty());
        for (const auto& post : feed) {
            const std::string id = post["messageId"];
            SCOPED_TRACE("post " + id);
            const auto stored = app_->data().find("ccposts", "messageId", id);
            ASSERT_TRUE(stored);
            const auto& known = namesInClass[(*stored)["classId"]];
            for (const auto& like : post["favourList"])
                EXPECT_TRUE(known.count(like["favourUserName"])) << like["favourUserName"];
            for (const auto& comment : post["commentList"]) {
                EXPECT_TRUE(known.count(comment["commentUserName"])) << comment["commentUserName"];
                if (comment["targetUserId"] != "0") {
                    EXPECT_TRUE(known.count(comment["targetUserName"])) << comment["targetUserName"];
                }
            }
        }
    }
}

// Every sample time is measured from the run: on a day far from any the data could
// have been written for, a parent's homework was published before she began it, begun
// before it was submitted and submitted before it was sent back, all before now, with
// deadlines after publishing; her answer package is dated as her list says and made
// out to her child; the feed, the notices and the arrival records are of the last
// weeks, newest first; her child is of an age for the classes, which began before now;
// and her waiting messages were written earlier today, in the order they arrive.
TEST_F(StandinWorldTest, EverySampleTimeFollowsTheRunInOrder) {
    const double now = 1'937'000'000 + 1234.5;  // 2031-05-20
    clock_->set(now);
    constexpr double kDay = 86400, kRecent = 60 * kDay;
    auto seconds = [](const base::Json& value) { return double(base::leadingInteger(value.get<std::string>())); };
    for (const auto& account : app_->data().collection("accounts")) {
        const std::string name = account["account"], userId = account["userId"];
        SCOPED_TRACE(name);
        const std::string session = sessionOf(name, account["password"]);

        const base::Json homeworkList = command(session, "StudentAssignment.action?getAssignList")["assignList"];
        for (const auto& homework : homeworkList) {
            const std::string id = homework["assignmentId"];
            SCOPED_TRACE("homework " + id);
            const double published = seconds(homework["createTime"]);
            EXPECT_GT(published, now - kRecent);
            EXPECT_LE(published, now);
            EXPECT_EQ(homework["assignTime"], homework["createTime"]);
            // An untimed homework ("0" for both) is open with no deadline; a timed one
            // opens after it is published and ends after it opens.
            const bool untimed = homework["startTime"] == "0" && homework["finishTime"] == "0";
            if (!untimed) {
                EXPECT_GE(seconds(homework["startTime"]), published);
                EXPECT_GT(seconds(homework["finishTime"]), seconds(homework["startTime"]));
            }
            double last = published;
            for (const char* key : {"beginAnswerTime", "beginSubmitTime", "beginSendbackTime"}) {
                if (homework[key] == "0") continue;
                EXPECT_GE(seconds(homework[key]), last) << key;
                last = seconds(homework[key]);
            }
            EXPECT_LE(last, now);
            if (base::leadingInteger(homework["statusId"].get<std::string>()) < 4) continue;
            auto zip = fetch("/pallido/mobile/StudentAssignment.action?downloadAnswerZip&assignmentId=" + id +
                             "&tokenId=" + session);
            ASSERT_TRUE(zip);
            auto reader = base::ZipReader::openBytes(zip->body);
            ASSERT_TRUE(reader);
            const base::Json answers = base::parseJson((*reader)->read(id + ".json").value()).value_or(nullptr);
            EXPECT_EQ(answers["studentId"], userId);
            for (const char* key : {"beginAnswerTime", "beginSubmitTime", "beginSendbackTime"})
                EXPECT_EQ(answers[key], homework[key]) << key;
            for (const auto& item : answers["answerList"][0]["answerItemList"]) {
                EXPECT_GE(seconds(item["createTime"]), seconds(homework["beginSubmitTime"]));
                EXPECT_LE(seconds(item["createTime"]), now);
            }
        }

        // "MM-dd" read as the latest such day up to today.
        auto day = [now](const std::string& monthDay) {
            const std::string year = base::DateFormat::format(now, "yyyy");
            double at = base::DateFormat::parse(year + "-" + monthDay, "yyyy-MM-dd").value_or(0);
            if (at > now)
                at = base::DateFormat::parse(std::to_string(std::stoi(year) - 1) + "-" + monthDay, "yyyy-MM-dd")
                         .value_or(0);
            return at;
        };
        double previous = now;
        for (const auto& post : feedOf(session)) {
            const double posted = day(post["createTime"]);
            EXPECT_LE(posted, previous) << post["messageId"];
            EXPECT_GT(posted, now - kRecent) << post["messageId"];
            previous = posted;
        }

        auto notices =
            fetch(std::string(standin::AccountCommands::kNoticePagePath) + "?parentnotification&tokenId=" + session);
        ASSERT_TRUE(notices);
        previous = now;
        const std::regex date("\\d{4}-\\d{2}-\\d{2}");
        for (std::sregex_iterator it(notices->body.begin(), notices->body.end(), date), end; it != end; ++it) {
            const double dated = base::DateFormat::parse(it->str(), "yyyy-MM-dd").value_or(0);
            EXPECT_LE(dated, previous) << it->str();
            EXPECT_GT(dated, now - kRecent) << it->str();
            previous = dated;
        }

        const base::Json info = command(session, "StudentInfo.action?getStudentInfoV2");
        const std::string firstClass = info["classList"][0]["classId"];
        auto arrivals = fetch(std::string(standin::AccountCommands::kAttendancePagePath) +
                              "?viewattendclsrecord&classId=" + firstClass + "&userId=" + userId);
        ASSERT_TRUE(arrivals);
        size_t at = 0;
        for (int daysBack = 1; daysBack <= 7; ++daysBack) {
            const std::string shown = base::DateFormat::format(now - daysBack * kDay, "M月d日") + " 入园";
            const size_t found = arrivals->body.find(shown, at);
            EXPECT_NE(found, std::string::npos) << shown;
            at = found == std::string::npos ? at : found;
        }

        const base::Json related = command(session, "StudentInfo.action?getCellPhoneAndRelatedInfo");
        const double born = base::DateFormat::parse(related["birthDay"].get<std::string>(), "yyyy-MM-dd").value_or(0);
        EXPECT_GT(born, now - 9 * 365 * kDay);
        EXPECT_LT(born, now - 2 * 365 * kDay);
        for (const auto& klass : info["classList"]) {
            const double entered =
                base::DateFormat::parse(klass["entranceYear"].get<std::string>(), "yyyy").value_or(0);
            EXPECT_LE(entered, now) << klass["className"];
            EXPECT_GT(entered, born + 2 * 365 * kDay) << klass["className"];
        }

        int64_t written = 0;
        for (const auto& m : service_.Inbox(userId)) {
            EXPECT_GT(m.dataTime, written);
            written = m.dataTime;
        }
        EXPECT_LT(written, service_.NowMs());
        EXPECT_GT(service_.Inbox(userId).front().dataTime, service_.NowMs() - int64_t(kDay * 1000));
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
