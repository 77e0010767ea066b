// The homework main road over real loopback sockets against the stand-in
// application server: sign in, list, download a question package with progress,
// answer with text, a picture, a sound and a movie, submit, read a sent-back
// homework's answers back, and a cut download that is never opened.
#include <gtest/gtest.h>

#include <set>

#include "app/frame/DataBase.h"
#include "app/frame/FrameAlerts.h"
#include "app/frame/Helper.h"
#include "app/frame/StringHelper.h"
#include "homework/AnswerMode.h"
#include "homework/AssignmentListViewController.h"
#include "homework/ComitTask.h"
#include "homework/CommonStatusBar.h"
#include "platform/base/AppHome.h"
#include "platform/base/Clock.h"
#include "platform/base/Config.h"
#include "platform/base/Files.h"
#include "platform/base/NotificationCenter.h"
#include "platform/base/RunLoop.h"
#include "platform/base/testing/TestDir.h"
#include "platform/base/zip/ZipReader.h"
#include "platform/net/HttpClient.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"
#include "standin/appserver/AppServer.h"
#include "standin/appserver/HomeworkCommands.h"

namespace {

namespace fs = std::filesystem;
using homework::AsmMode;

// What the screens would show, kept for the test to read.
struct Shown : app::FrameAlerts {
    std::vector<std::string> alerts, errors, successes;
    void showAlert(const std::string& title, const std::string& message, const std::vector<std::string>&,
                   std::function<void(int)>) override {
        alerts.push_back(title + "|" + message);
    }
    void showProgressError(const std::string& text) override { errors.push_back(text); }
    void showProgressSuccess(const std::string& text) override { successes.push_back(text); }
};

struct Outcome : homework::CommitTaskDelegate {
    int succeeded = 0, failed = 0;
    void commitSuccess(AsmMode&) override { ++succeeded; }
    void commitFailed(AsmMode&) override { ++failed; }
};

class HomeworkRoadTest : public ::testing::Test {
protected:
    class ServerShutdown : public ::testing::Environment {
    public:
        void TearDown() override {
            net::HttpClient::stopShared();
            delete server;
            server = nullptr;
        }
    };

    void SetUp() override {
        base::setClock(std::make_shared<base::ManualClock>(1765300000.0));
        base::RunLoop::main().reset();
        base::AppHome::setRoot(dir.path());
        ui::Screen::main().reset();
        shown = std::make_shared<Shown>();
        app::FrameAlerts::setCurrent(shown);
        const char* source = std::getenv("CUBBY_SOURCE_DIR");
        ASSERT_NE(source, nullptr);
        // One server for the program, ended once every test has run (after the shared
        // client, whose kept-alive connections would hold the server's workers).
        if (!server) {
            ::testing::AddGlobalTestEnvironment(new ServerShutdown());
            std::string why;
            server = new standin::AppServer(
                standin::SampleData::load(std::string(source) + "/standin/data/appserver", &why));
            server->keepRequestLog(true);
            ASSERT_TRUE(server->start()) << server->error();
        }
        // Every test starts from the sample homework as shipped.
        std::string why;
        const base::Json homework =
            standin::SampleData::load(std::string(source) + "/standin/data/appserver", &why)->collection("homework");
        server->data().update("homework", [&](base::Json& list) { list = homework; });
        server->faults().clear();
        server->clearRequestLog();
        base::Config::shared().set("appServerBase", server->baseUrl());
        signIn("zhangxiaoming", "123456");
        list = std::make_shared<homework::AssignmentListViewController>();
        window = std::make_shared<ui::Window>(ui::Screen::main().bounds());
        window->makeKeyAndVisible();
        window->setRootViewController(std::make_shared<ui::NavigationController>(list));
        ASSERT_TRUE(pumpUntil([&] { return !list->AsmListArr().empty(); }));
    }
    void TearDown() override {
        pumpUntil([] { return net::HttpClient::shared().activeCount() == 0; });
        window.reset();
        list.reset();
        app::FrameAlerts::setCurrent(nullptr);
        base::RunLoop::main().reset();
        base::Config::shared().resetToDefaults();
        base::setClock(nullptr);
    }
    bool pumpUntil(const std::function<bool()>& done) { return base::RunLoop::main().runUntil(done, 5.0); }
    void signIn(const std::string& account, const std::string& password) {
        bool done = false;
        net::HttpClient::shared().postForm(
            server->mobileUrl() + "StudentLogin.action?iosLogin=&tokenId=", {{"account", account}, {"pwd", password}},
            10,
            [&](const net::HttpResponse& r) {
                app::HelperRecord session;
                session.tokenId = base::stringValue(*r.json, "tokenId");
                session.userId = base::stringValue(*r.json, "userId");
                session.userName = base::stringValue(*r.json, "userName");
                session.account = account;
                app::Helper::shareHelper().fill(session);
                done = true;
            },
            [&](const net::HttpError&) { done = true; });
        ASSERT_TRUE(pumpUntil([&] { return done; }));
        app::DataBase::sharedDataBase().createDataBaseWithUserName(account);
    }
    std::shared_ptr<AsmMode> record(const std::string& id) { return list->getAsmMode(id); }
    long rowOf(const std::string& id) { return list->getCellIndex(id); }
    std::vector<std::string> sent(const std::string& command, const std::string& key) {
        std::vector<std::string> values;
        for (const auto& r : server->requestLog())
            if (r.command == command) values.push_back(r.param(key).value_or("?"));
        return values;
    }
    // Asks for the list again and waits for the rebuilt records.
    void refresh() {
        const auto before = list->AsmListArr().front();
        list->RequestData();
        ASSERT_TRUE(pumpUntil([&] { return list->AsmListArr().front() != before; }));
    }

    base::TestDir dir;
    std::shared_ptr<Shown> shown;
    static inline standin::AppServer* server = nullptr;  // lives for the program
    std::shared_ptr<homework::AssignmentListViewController> list;
    std::shared_ptr<ui::Window> window;
};

TEST_F(HomeworkRoadTest, ListHidesUnopenedHomeworkAndSendsItsTimes) {
    std::set<std::string> ids;
    for (const auto& r : list->AsmListArr()) ids.insert(r->assignmentId.value_or(""));
    EXPECT_EQ(ids, (std::set<std::string>{"1001", "1002", "1003", "1004", "1005"}));  // 1006 opens in 2033
    EXPECT_EQ(list->AsmListTable()->numberOfRowsInSection(0), 5);
    base::manualClock()->set(1765300100.7);
    refresh();
    const auto starts = sent("getAssignList", "startTime");
    const auto ends = sent("getAssignList", "endTime");
    ASSERT_GE(starts.size(), 2u);
    EXPECT_EQ(starts.front(), starts.back());
    EXPECT_EQ(ends.back(), "1765300100000");

    server->sessions().issue("zhangxiaoming");  // signed in on another phone
    list->RequestData();
    ASSERT_TRUE(pumpUntil([&] { return !shown->alerts.empty(); }));
    EXPECT_EQ(shown->alerts.back(), "提示|您的账号在其他终端登录,您已下线,是否重新登录！");
    EXPECT_EQ(list->AsmListArr().size(), 5u);  // the list stays

    // A list in any type but "text/json" is refused like a failed request.
    signIn("zhangxiaoming", "123456");
    standin::Fault wrongType;
    wrongType.errorCode = "0";  // answered as "application/json"
    wrongType.times = 1;
    server->faults().set("getAssignList", wrongType);
    list->RequestData();
    ASSERT_TRUE(pumpUntil([&] { return !shown->errors.empty(); }));
    EXPECT_NE(shown->errors.back().find("application/json"), std::string::npos);
    EXPECT_EQ(list->AsmListArr().size(), 5u);
}

TEST_F(HomeworkRoadTest, DownloadAnswerAndSubmit) {
    // Download the new homework: the report goes first, progress reaches the row.
    list->DownLoadAsm(rowOf("1001"));
    EXPECT_TRUE(list->downloads()->isDownloading("1001"));
    list->DownLoadAsm(rowOf("1001"));  // a second tap starts nothing
    ASSERT_TRUE(pumpUntil([&] { return !list->downloads()->isDownloading("1001"); }));
    EXPECT_EQ(sent("downloadAssignQuestions", "assignmentId"), std::vector<std::string>{"1001"});
    EXPECT_EQ(sent("downloadQuestionZip", "assignmentId"), std::vector<std::string>{"1001"});
    EXPECT_EQ(record("1001")->statusId, "1");
    EXPECT_TRUE(record("1001")->isDown);
    const fs::path task = app::StringHelper::getTaskAskPath("1001");
    for (const char* file : {"1001.json", "q1001/q1001.html", "res/picture.png", "res/sound.mp3", "res/clip.mp4"})
        EXPECT_TRUE(base::exists(task / file)) << file;
    EXPECT_EQ(app::DataBase::sharedDataBase().selectTableWhichSeg(homework::kStatusTable, "assignmentId",
                                                                  "assignmentId", std::string("1001")),
              "1001");

    // Answer with a text, a picture, a sound and a movie, and submit.
    const fs::path answers = app::StringHelper::getTaskZipToFilePath("1001");
    ASSERT_TRUE(base::makeFolders(answers / "q1001"));
    fs::copy_file(task / "res/picture.png", answers / "q1001/2.cmimg");
    fs::copy_file(task / "res/sound.mp3", answers / "q1001/3.cmaud");
    fs::copy_file(task / "res/clip.mp4", answers / "q1001/4.cmvid");
    fs::copy_file(task / "res/clip.mp4", answers / "q1001/4.mp4");  // a playback copy
    std::vector<homework::ChartMessage> items;
    const std::pair<int, std::string> made[] = {{1, "我们一起读了三遍"}, {2, ""}, {3, ""}, {4, "q1001/4.cmvid"}};
    for (const auto& [type, content] : made) {
        homework::ChartMessage m;
        m.messageType = 1;
        m.contentType = type;
        m.resourceIndex = int(items.size()) + 1;
        m.content = content;
        m.time = "1765300000";
        items.push_back(m);
    }
    const auto description = base::parseJson(*base::readFile(task / "1001.json"));
    auto outcome = std::make_shared<Outcome>();
    auto submission = std::make_shared<homework::ComitTask>();
    submission->delegate = outcome;
    submission->commit(items, *description, record("1001"));
    submission.reset();  // the task keeps itself alive until the reply
    ASSERT_TRUE(pumpUntil([&] { return outcome->succeeded + outcome->failed > 0; }));
    EXPECT_EQ(outcome->succeeded, 1);
    EXPECT_EQ(record("1001")->statusId, "4");
    EXPECT_TRUE(base::exists(answers / "q1001/2.cmimg"));  // the answers stay
    const auto kept = standin::HomeworkCommands::submittedPackage(*server, "zhangxiaoming", "1001");
    ASSERT_TRUE(kept);
    auto zip = base::ZipReader::openBytes(*kept);
    ASSERT_TRUE(zip);
    std::set<std::string> names;
    for (const auto& e : (*zip)->entries()) names.insert(e.name);
    EXPECT_EQ(names, (std::set<std::string>{"1001.json", "/q1001/2.cmimg", "/q1001/3.cmaud", "/q1001/4.cmvid"}));
    base::RunLoop::main().advance(0.6);
    EXPECT_EQ(homework::CommonStatusBar::shareStatusBar()->MesStatusLabel()->text(), "提交成功！");
    refresh();
    EXPECT_EQ(record("1001")->statusId, "4");  // the server's code now
}

TEST_F(HomeworkRoadTest, FailedSubmissionsAreReportedAndKeepTheAnswers) {
    const base::Json description = {{"questionList", base::Json::array({{{"questionId", "q1003"}}})}};
    homework::ChartMessage text;
    text.messageType = 1;
    text.contentType = 1;
    text.resourceIndex = 1;
    text.content = "答案";
    int loggedOut = 0;
    base::NotificationCenter::shared().addObserver(this, "__logout_not", nullptr, [&](const auto&) { ++loggedOut; });
    auto submit = [&] {
        auto outcome = std::make_shared<Outcome>();
        auto task = std::make_shared<homework::ComitTask>();
        task->delegate = outcome;
        task->commit({text}, description, record("1003"));
        EXPECT_TRUE(pumpUntil([&] { return outcome->succeeded + outcome->failed > 0; }));
        base::RunLoop::main().advance(0.6);
        EXPECT_EQ(outcome->failed, 1);
        return homework::CommonStatusBar::shareStatusBar()->MesStatusLabel()->text();
    };

    server->sessions().issue("zhangxiaoming");  // signed in elsewhere
    EXPECT_NE(submit(), "提交失败！");
    EXPECT_EQ(shown->errors.back(), "账号在其他终端登录，提交失败！");
    EXPECT_EQ(loggedOut, 1);
    signIn("zhangxiaoming", "123456");

    standin::Fault broken;
    broken.httpStatus = 500;
    broken.times = 1;
    server->faults().set("submitAnswerZip", broken);
    EXPECT_EQ(submit().rfind("提交失败!——", 0), 0u);

    // An answer folder that cannot be written is a failure, and the request is never sent.
    const fs::path answers = app::StringHelper::getTaskZipToFilePath("1003");
    base::removeAll(answers);
    ASSERT_TRUE(base::writeFileAtomic(answers, "in the way"));
    server->clearRequestLog();
    EXPECT_EQ(submit(), "提交失败！");
    EXPECT_TRUE(sent("submitAnswerZip", "assignmentId").empty());
    EXPECT_EQ(record("1003")->statusId, "2");
    base::NotificationCenter::shared().removeObserver(this);
}

TEST_F(HomeworkRoadTest, DownloadsReportTheirProgress) {
    auto downloads = std::make_shared<homework::AsmDownloads>();
    std::vector<std::pair<double, double>> progress;
    downloads->setListener({[&](const std::string&, double expected, double received) {
        progress.emplace_back(expected, received);
    }, {}, {}, {}});
    ASSERT_TRUE(downloads->downloadStuAsmSubject(record("1003")));
    ASSERT_TRUE(pumpUntil([&] { return downloads->runningCount() == 0; }));
    ASSERT_FALSE(progress.empty());
    const double size = double(fs::file_size(standin::HomeworkCommands::defaultPackagesDir() / "1003.zip"));
    EXPECT_EQ(progress.back(), std::make_pair(size, size));
    EXPECT_TRUE(base::exists(app::StringHelper::gettaskIniPath("1003")));
}

TEST_F(HomeworkRoadTest, SentBackAnswersAreReadBackIntoTheTables) {
    // Without its question folder the answer package has nowhere to go.
    list->didSelectRowAtIndexPath(*list->AsmListTable(), {0, rowOf("1005")});
    ASSERT_TRUE(pumpUntil([&] { return !shown->errors.empty(); }));
    EXPECT_EQ(shown->errors.back().rfind("答题详情下载失败——", 0), 0u);

    list->DownLoadAsm(rowOf("1005"));  // question package, then the answers at once
    auto& db = app::DataBase::sharedDataBase();
    const std::string items = homework::AnswerMode::itemTableName("1005");
    ASSERT_TRUE(pumpUntil([&] { return !shown->successes.empty(); }));
    EXPECT_EQ(shown->successes.back(), "成功下载");
    const auto rows = db.selectAllItemInTable(items, homework::AnswerMode::classInfo());
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[1].at("answerItem"), "q1005/2.cmimg");
    EXPECT_EQ(rows[2].at("isPiGai"), "1");
    const auto record = db.selectTable(homework::AnswerMode::recordTableName("1005"),
                                       homework::StuAnsMode::classInfo(), "assignmentId", std::string("1005"));
    EXPECT_EQ(record.at("answerItemTableName"), items);
    EXPECT_TRUE(base::exists(fs::path(app::StringHelper::getTaskZipToFilePath("1005")) / "q1005/2.cmimg"));
}

TEST_F(HomeworkRoadTest, ACutDownloadIsNeverOpened) {
    standin::Fault cut;
    cut.truncateAfter = 2000;
    cut.times = 1;
    server->faults().set("downloadQuestionZip", cut);
    list->DownLoadAsm(rowOf("1002"));
    ASSERT_TRUE(pumpUntil([&] { return !list->downloads()->isDownloading("1002"); }));
    ASSERT_EQ(shown->alerts.size(), 1u);
    const fs::path root = app::StringHelper::getTaskBookPath();
    EXPECT_FALSE(base::exists(root / "1002.zip"));
    EXPECT_FALSE(base::exists(app::StringHelper::gettaskIniPath("1002")));
    EXPECT_EQ(record("1002")->statusId, "1");
    EXPECT_FALSE(record("1002")->isDown);
    list->didSelectRowAtIndexPath(*list->AsmListTable(), {0, rowOf("1002")});
    EXPECT_EQ(shown->alerts.back(), "提示|先请下载");

    list->DownLoadAsm(rowOf("1002"));  // again, whole this time
    ASSERT_TRUE(pumpUntil([&] { return !list->downloads()->isDownloading("1002"); }));
    EXPECT_TRUE(base::exists(app::StringHelper::gettaskIniPath("1002")));
}

}  // namespace
