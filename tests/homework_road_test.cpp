// The homework main road over real loopback sockets against the stand-in
// application server: sign in, list, download a question package with progress,
// answer with text, a picture, a sound and a movie, submit, read a sent-back
// homework's answers back, and a cut download that is never opened.
#include <gtest/gtest.h>

#include <set>

#include "frame/AppNames.h"
#include "frame/DataBase.h"
#include "frame/FrameAlerts.h"
#include "frame/Helper.h"
#include "frame/StringHelper.h"
#include "frame/views/UiFrameAlerts.h"
#include "homework/AccessTool.h"
#include "homework/AnswerMode.h"
#include "homework/AssignmentDetailViewController.h"
#include "homework/AssignmentListViewController.h"
#include "homework/ComitTask.h"
#include "homework/CommonStatusBar.h"
#include "homework/HomeworkScreens.h"
#include "homework/RecoderShowView.h"
#include "homework/VideoViewController.h"
#include "platform/base/AppHome.h"
#include "platform/base/Clock.h"
#include "platform/base/Config.h"
#include "platform/base/Files.h"
#include "platform/base/NotificationCenter.h"
#include "platform/base/RunLoop.h"
#include "platform/base/testing/FileModes.h"
#include "platform/base/testing/TestDir.h"
#include "platform/base/zip/ZipReader.h"
#include "platform/base/zip/ZipWriter.h"
#include "platform/media/Microphone.h"
#include "platform/media/Mp3Decoder.h"
#include "platform/media/PhotoGridScreen.h"
#include "platform/media/PhotoLibrary.h"
#include "platform/media/VideoAsset.h"
#include "platform/media/VideoThumbnail.h"
#include "platform/net/HttpClient.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/RefreshControl.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TestDriver.h"
#include "platform/ui/Window.h"
#include "standin/appserver/AppServer.h"
#include "standin/appserver/testing/ProgramServer.h"
#include "standin/appserver/HomeworkCommands.h"

namespace {

namespace fs = std::filesystem;
using homework::AsmMode;

// What the screens would show, kept for the test to read.
struct Shown : frame::FrameAlerts {
    std::vector<std::string> alerts, errors, successes;
    std::function<void(int)> lastButton;
    void showAlert(frame::Session&, const std::string& title, const std::string& message,
                   const std::vector<std::string>&, std::function<void(int)> onButton) override {
        alerts.push_back(title + "|" + message);
        lastButton = std::move(onButton);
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
    void SetUp() override {
        base::setClock(std::make_shared<base::ManualClock>(1765300000.0));
        base::RunLoop::main().reset();
        base::AppHome::setRoot(dir.path());
        ui::Screen::main().reset();
        shown = std::make_shared<Shown>();
        frame::FrameAlerts::setCurrent(shown);
        const char* source = std::getenv("CUBBY_SOURCE_DIR");
        ASSERT_NE(source, nullptr);
        // One server for the program.
        std::string why;
        server = standin::testing::ProgramServer::get({}, &why);
        ASSERT_NE(server, nullptr) << why;
        // Every test starts from the sample homework as shipped.
        const base::Json homework =
            standin::SampleData::load(std::string(source) + "/standin/data/appserver", &why)->collection("homework");
        server->data().update("homework", [&](base::Json& list) { list = homework; });
        server->faults().clear();
        server->clearRequestLog();
        base::Config::shared().set("appServerBase", server->baseUrl());
        signIn("zhangxiaoming", "123456");
        window = std::make_shared<ui::Window>(ui::Screen::main().bounds());
        window->makeKeyAndVisible();
        openList();
    }
    // The list as a screen of the session now: one made before a sign-in works in the
    // session it was made in, which that sign-in ended.
    void openList() {
        list = std::make_shared<homework::AssignmentListViewController>();
        window->setRootViewController(std::make_shared<ui::NavigationController>(list));
        ASSERT_TRUE(pumpUntil([&] { return !list->AsmListArr().empty(); }));
    }
    void TearDown() override {
        pumpUntil([] { return net::HttpClient::shared().activeCount() == 0; });
        window.reset();
        list.reset();
        frame::FrameAlerts::setCurrent(nullptr);
        base::RunLoop::main().reset();
        base::Config::shared().resetToDefaults();
        base::setClock(nullptr);
    }
    bool pumpUntil(const std::function<bool()>& done, double seconds = 5.0) {
        return base::RunLoop::main().runUntil(done, seconds);
    }
    void signIn(const std::string& account, const std::string& password) {
        bool done = false;
        net::HttpClient::shared().postForm(
            server->mobileUrl() + "StudentLogin.action?iosLogin=&tokenId=", {{"account", account}, {"pwd", password}},
            10,
            [&](const net::HttpResponse& r) {
                frame::HelperRecord session;
                session.tokenId = base::stringValue(*r.json, "tokenId");
                session.userId = base::stringValue(*r.json, "userId");
                session.userName = base::stringValue(*r.json, "userName");
                session.account = account;
                frame::Session::signIn(session);
                done = true;
            },
            [&](const net::HttpError&) { done = true; });
        ASSERT_TRUE(pumpUntil([&] { return done; }));
        frame::DataBase::sharedDataBase().createDataBaseWithUserName(account);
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
    // 1006 opens in two days; 1007, untimed, is open.
    EXPECT_EQ(ids, (std::set<std::string>{"1001", "1002", "1003", "1004", "1005", "1007"}));
    EXPECT_EQ(list->AsmListTable()->numberOfRowsInSection(0), 6);
    EXPECT_NE(list->AsmListTable()->tableFooterView(), nullptr);  // no empty rows under the six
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
    EXPECT_EQ(list->AsmListArr().size(), 6u);  // the list stays

    // A list in any type but "text/json" is refused like a failed request.
    signIn("zhangxiaoming", "123456");
    openList();
    standin::Fault wrongType;
    wrongType.errorCode = "0";  // answered as "application/json"
    wrongType.times = 1;
    server->faults().set("getAssignList", wrongType);
    list->RequestData();
    ASSERT_TRUE(pumpUntil([&] { return !shown->errors.empty(); }));
    EXPECT_NE(shown->errors.back().find("application/json"), std::string::npos);
    EXPECT_EQ(list->AsmListArr().size(), 6u);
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
    const fs::path task = frame::StringHelper::getTaskAskPath(frame::Session::current().parent(), "1001");
    for (const char* file : {"1001.json", "q1001/q1001.html", "res/picture.png", "res/sound.mp3", "res/clip.mp4"})
        EXPECT_TRUE(base::exists(task / file)) << file;
    EXPECT_FALSE(base::exists(fs::path(frame::StringHelper::getTaskBookPath(frame::Session::current().parent())) /
                              "1001.zip"));  // unpacked, deleted
    // The package is the parent's alone: every folder 0700, every file 0600.
    EXPECT_EQ(base::notPrivateBelow(frame::StringHelper::getTaskBookPath(frame::Session::current().parent())),
              std::vector<std::string>{});
    EXPECT_EQ(frame::DataBase::sharedDataBase().selectTableWhichSeg(homework::kStatusTable, "assignmentId",
                                                                    "assignmentId", std::string("1001")),
              "1001");

    // Answer with a text, a picture, a sound and a movie, and submit.
    const fs::path answers = frame::StringHelper::getTaskZipToFilePath(frame::Session::current().parent(), "1001");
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
    auto submission = std::make_shared<homework::ComitTask>(frame::Session::current());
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
        auto task = std::make_shared<homework::ComitTask>(frame::Session::current());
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
    const fs::path answers = frame::StringHelper::getTaskZipToFilePath(frame::Session::current().parent(), "1003");
    (void)base::removeAll(answers);
    ASSERT_TRUE(base::writeFileAtomic(answers, "in the way"));
    server->clearRequestLog();
    EXPECT_EQ(submit(), "提交失败！");
    EXPECT_TRUE(sent("submitAnswerZip", "assignmentId").empty());
    EXPECT_EQ(record("1003")->statusId, "2");
    base::NotificationCenter::shared().removeObserver(this);
}

TEST_F(HomeworkRoadTest, APackageThatCannotBeUnpackedIsReportedAndLeavesNothing) {
    // A bomb of small entries (each under the per-entry exemption) and bytes that are no zip.
    const fs::path made = dir.path() / "made.zip";
    {
        auto writer = base::ZipWriter::create(made);
        ASSERT_TRUE(writer);
        ASSERT_TRUE((*writer)->addBytes("1002.json", "{}", 1.6e9));
        for (int i = 0; i < 12; ++i)
            ASSERT_TRUE((*writer)->addBytes("res/" + std::to_string(i), std::string((1 << 20) - 1, '\0'), 1.6e9));
        ASSERT_TRUE((*writer)->close());
    }
    const std::string bomb = *base::readFile(made);
    fs::remove(made);
    struct Restore {
        ~Restore() { standin::HomeworkCommands::install(*server); }
    } restore;
    for (const std::string& package : {bomb, std::string("not a zip at all")}) {
        server->handle("StudentAssignment", "downloadQuestionZip", [package](const standin::AppRequest&) {
            return standin::AppReply::bytes(package, "application/zip");
        });
        shown->alerts.clear();
        list->DownLoadAsm(rowOf("1002"));
        ASSERT_TRUE(pumpUntil([&] { return !list->downloads()->isDownloading("1002"); }));
        EXPECT_EQ(shown->alerts, std::vector<std::string>{"下载失败|"});
        EXPECT_FALSE(record("1002")->isDown);
        // Neither the zip, nor a staging folder, nor a part of the package.
        EXPECT_EQ(
            base::listFolder(frame::StringHelper::getTaskBookPath(frame::Session::current().parent())).value_or({}),
            std::vector<std::string>{});
    }
}

TEST_F(HomeworkRoadTest, DownloadsReportTheirProgress) {
    auto downloads = std::make_shared<homework::AsmDownloads>(frame::Session::current());
    std::vector<std::pair<double, double>> progress;
    downloads->setListener(
        {[&](const std::string&, double expected, double received) { progress.emplace_back(expected, received); },
         {},
         {},
         {}});
    ASSERT_TRUE(downloads->downloadStuAsmSubject(record("1003")));
    ASSERT_TRUE(pumpUntil([&] { return downloads->runningCount() == 0; }));
    ASSERT_FALSE(progress.empty());
    const double size = double(fs::file_size(standin::HomeworkCommands::defaultPackagesDir() / "1003.zip"));
    EXPECT_EQ(progress.back(), std::make_pair(size, size));
    EXPECT_TRUE(base::exists(frame::StringHelper::gettaskIniPath(frame::Session::current().parent(), "1003")));

    // A sent-back homework's answers follow its questions with the row's indicator
    // and their own progress.
    const auto sentBack = record("1005");
    std::vector<std::pair<double, double>> answerProgress;
    std::vector<bool> indicator;
    downloads->setListener({[&](const std::string&, double expected, double received) {
                                if (sentBack->isDown) answerProgress.emplace_back(expected, received);
                            },
                            [&](const std::string&) { indicator.push_back(sentBack->isDowning); },
                            {},
                            {}});
    ASSERT_TRUE(downloads->downloadStuAsmSubject(sentBack));
    ASSERT_TRUE(pumpUntil([&] { return !shown->successes.empty(); }));
    ASSERT_FALSE(answerProgress.empty());
    EXPECT_GT(answerProgress.back().first, 0);
    EXPECT_EQ(answerProgress.back().first, answerProgress.back().second);
    // Questions: on, off; answers: on, off.
    EXPECT_EQ(indicator, (std::vector<bool>{true, false, true, false}));
}

TEST_F(HomeworkRoadTest, SentBackAnswersAreReadBackIntoTheTables) {
    // Not downloaded yet: the tap says so, and asks the server for nothing.
    server->clearRequestLog();
    list->didSelectRowAtIndexPath(*list->AsmListTable(), {0, rowOf("1005")});
    ASSERT_FALSE(shown->alerts.empty());
    EXPECT_EQ(shown->alerts.back(), "提示|先请下载");
    EXPECT_TRUE(shown->errors.empty());
    EXPECT_TRUE(server->requestLog().empty());

    list->DownLoadAsm(rowOf("1005"));  // question package, then the answers at once
    auto& db = frame::DataBase::sharedDataBase();
    const std::string items = homework::AnswerMode::itemTableName("1005");
    ASSERT_TRUE(pumpUntil([&] { return !shown->successes.empty(); }));
    EXPECT_EQ(shown->successes.back(), "成功下载");
    const auto rows = db.selectAllItemInTable(items, homework::AnswerMode::classInfo());
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[1].at("answerItem"), "q1005/2.cmimg");
    EXPECT_EQ(rows[2].at("isPiGai"), "1");
    const auto record = db.selectTable(homework::AnswerMode::recordTableName("1005"), homework::StuAnsMode::classInfo(),
                                       "assignmentId", std::string("1005"));
    EXPECT_EQ(record.at("answerItemTableName"), items);
    EXPECT_TRUE(
        base::exists(fs::path(frame::StringHelper::getTaskZipToFilePath(frame::Session::current().parent(), "1005")) /
                     "q1005/2.cmimg"));
    EXPECT_FALSE(
        base::exists(frame::StringHelper::getTaskZipToFilePath(frame::Session::current().parent(), "1005") + ".zip"));
    EXPECT_EQ(base::notPrivateBelow(frame::StringHelper::getTaskAskPath(frame::Session::current().parent(), "1005")),
              std::vector<std::string>{});
    EXPECT_FALSE(
        base::exists(fs::path(frame::StringHelper::getTaskBookPath(frame::Session::current().parent())) / "1005.zip"));

    // The list still says "8"; a tap now opens the answers, the teacher's among them,
    // without fetching them again.
    ASSERT_TRUE(pumpUntil([] { return net::HttpClient::shared().activeCount() == 0; }));
    refresh();
    EXPECT_EQ(list->getAsmMode("1005")->statusId, "8");
    homework::registerHomeworkScreens();
    server->clearRequestLog();
    list->didSelectRowAtIndexPath(*list->AsmListTable(), {0, rowOf("1005")});
    auto screen = std::dynamic_pointer_cast<homework::AssignmentDetailViewController>(
        list->navigationController()->topViewController());
    ASSERT_TRUE(screen);
    pumpUntil([&] { return !screen->ContentText().empty(); });
    EXPECT_TRUE(sent("downloadAnswerZip", "assignmentId").empty());
    int own = 0, teachers = 0;
    for (const auto& m : screen->ShowMessageCellArr()) {
        if (m.showTime) continue;
        ++(m.messageType == 1 ? own : teachers);
    }
    EXPECT_EQ(own, 2);
    EXPECT_GE(teachers, 1);
}

TEST_F(HomeworkRoadTest, ACutDownloadIsNeverOpened) {
    standin::Fault cut;
    cut.truncateAfter = 2000;
    cut.times = 1;
    server->faults().set("downloadQuestionZip", cut);
    list->DownLoadAsm(rowOf("1002"));
    ASSERT_TRUE(pumpUntil([&] { return !list->downloads()->isDownloading("1002"); }));
    ASSERT_EQ(shown->alerts.size(), 1u);
    const fs::path root = frame::StringHelper::getTaskBookPath(frame::Session::current().parent());
    EXPECT_FALSE(base::exists(root / "1002.zip"));
    EXPECT_FALSE(base::exists(frame::StringHelper::gettaskIniPath(frame::Session::current().parent(), "1002")));
    EXPECT_EQ(record("1002")->statusId, "1");
    EXPECT_FALSE(record("1002")->isDown);
    list->didSelectRowAtIndexPath(*list->AsmListTable(), {0, rowOf("1002")});
    EXPECT_EQ(shown->alerts.back(), "提示|先请下载");

    list->DownLoadAsm(rowOf("1002"));  // again, whole this time
    ASSERT_TRUE(pumpUntil([&] { return !list->downloads()->isDownloading("1002"); }));
    EXPECT_TRUE(base::exists(frame::StringHelper::gettaskIniPath(frame::Session::current().parent(), "1002")));
}

// The parent leaves the list while a package downloads: the download goes on, a
// whole package is unpacked all the same, and a cut one is told then, rather than
// its row showing the download button again next time without a word.
TEST_F(HomeworkRoadTest, APackageDownloadOutlivesItsListAndItsFailureIsTold) {
    for (const bool cut : {true, false}) {
        SCOPED_TRACE(cut ? "cut" : "whole");
        if (cut) {
            standin::Fault fault;
            fault.truncateAfter = 2000;
            fault.times = 1;
            server->faults().set("downloadQuestionZip", fault);
        }
        shown->alerts.clear();
        list->DownLoadAsm(rowOf("1002"));
        std::weak_ptr<homework::AsmDownloads> downloads = list->downloads();
        window->setRootViewController(nullptr);
        list.reset();
        ASSERT_TRUE(pumpUntil([&] { return downloads.expired(); }));
        base::RunLoop::main().runUntilIdle();
        if (cut) {
            ASSERT_EQ(shown->alerts.size(), 1u);
            EXPECT_EQ(shown->alerts[0].rfind("下载失败|", 0), 0u) << shown->alerts[0];
            EXPECT_GT(shown->alerts[0].size(), std::string("下载失败|").size());  // and why
        } else {
            EXPECT_TRUE(shown->alerts.empty());
        }
        EXPECT_EQ(base::exists(frame::StringHelper::gettaskIniPath(frame::Session::current().parent(), "1002")), !cut);

        list = std::make_shared<homework::AssignmentListViewController>();
        window->setRootViewController(std::make_shared<ui::NavigationController>(list));
        ASSERT_TRUE(pumpUntil([&] { return !list->AsmListArr().empty(); }));
    }
}

// Packages that arrive after their parent signed out are dropped unopened, and their
// zips do not stay behind in her homework folder.
TEST_F(HomeworkRoadTest, PackagesArrivingAfterTheParentSignedOutLeaveNoZip) {
    const fs::path book = frame::StringHelper::getTaskBookPath(frame::Session::current().parent());
    ASSERT_TRUE(base::makeFolders(book / "1005"));  // where the answers go
    const auto questions = record("1002"), answers = record("1005");
    ASSERT_TRUE(list->downloads()->downloadStuAsmSubject(questions));
    list->downloads()->downloadAssignAnswers(answers);
    // Signed out before either can arrive (replies come on this thread), with the
    // downloads left to the second net: the sign-in generation.
    frame::SignInGeneration::advance();
    ASSERT_TRUE(pumpUntil(
        [&] { return !questions->isDowning && !answers->isDowning && net::HttpClient::shared().activeCount() == 0; }));
    base::RunLoop::main().runUntilIdle();
    EXPECT_FALSE(list->downloads()->isDownloading("1002"));
    EXPECT_EQ(base::listFolder(book).value_or({}), std::vector<std::string>{"1005"});
    EXPECT_EQ(base::listFolder(book / "1005").value_or({}), std::vector<std::string>{});
    EXPECT_TRUE(shown->alerts.empty());
    EXPECT_TRUE(shown->errors.empty());
    EXPECT_TRUE(shown->successes.empty());
}

// Opens a downloaded homework from the list, as a tap on its row does.
std::shared_ptr<homework::AssignmentDetailViewController> openAnswerScreen(homework::AssignmentListViewController& list,
                                                                           long row) {
    list.didSelectRowAtIndexPath(*list.AsmListTable(), {0, row});
    auto screen = std::dynamic_pointer_cast<homework::AssignmentDetailViewController>(
        list.navigationController()->topViewController());
    if (screen) base::RunLoop::main().runUntil([&] { return !screen->ContentText().empty(); }, 5.0);
    return screen;
}

TEST_F(HomeworkRoadTest, AnswerScreenAnswersWithTextPicturesAndAVideoAndSubmits) {
    homework::registerHomeworkScreens();
    list->DownLoadAsm(rowOf("1001"));
    ASSERT_TRUE(pumpUntil([&] { return !list->downloads()->isDownloading("1001"); }));
    auto screen = openAnswerScreen(*list, rowOf("1001"));
    ASSERT_TRUE(screen);
    EXPECT_TRUE(screen->IscanEdit());
    EXPECT_FALSE(screen->ContentText().empty());  // read from the package's question page
    EXPECT_EQ(record("1001")->statusId, "2");     // answering has begun

    ui::TestDriver driver;
    ASSERT_TRUE(driver.tap(screen->ChatkeyBordView()->textField().get()));
    ASSERT_TRUE(driver.type("我们一起读了三遍\n"));
    ASSERT_TRUE(media::PhotoLibrary::writeSampleLibrary(dir.path() / "Photos"));
    auto library = media::PhotoLibrary::open(dir.path() / "Photos");
    std::vector<std::shared_ptr<media::Asset>> photos, videos;
    std::set<std::string> seen;
    for (const auto& group : library->groups())
        for (const auto& asset : group->assets())
            if (seen.insert(asset->id()).second)
                (asset->type() == media::AssetType::Photo ? photos : videos).push_back(asset);
    ASSERT_FALSE(videos.empty());
    screen->setPhotoLibrary(library);
    screen->addBtnClick();
    auto picker = std::dynamic_pointer_cast<media::MultiImagePickerController>(
        list->navigationController()->presentedViewController());
    ASSERT_TRUE(picker);
    screen->didFinishPickingAssets(*picker, {photos[1], photos[0], videos[0]});
    // The video is exported first, which takes long on a loaded or instrumented build.
    ASSERT_TRUE(pumpUntil([&] { return screen->ShowMessageCellArr().size() == 4; }, 60.0));

    screen->alertShow();
    ASSERT_EQ(shown->alerts.back(), "提示|作业提交后无法继续作答!是否确认提交?");
    shown->lastButton(1);  // "是"
    ASSERT_TRUE(pumpUntil([&] { return list->navigationController()->topViewController() == list; }));
    EXPECT_EQ(record("1001")->statusId, "4");

    // What the stand-in unpacked: exactly the four answers, in their numbers.
    const auto kept = standin::HomeworkCommands::submittedPackage(*server, "zhangxiaoming", "1001");
    ASSERT_TRUE(kept);
    auto zip = base::ZipReader::openBytes(*kept);
    ASSERT_TRUE(zip);
    std::set<std::string> names;
    std::string description;
    for (const auto& e : (*zip)->entries()) {
        names.insert(e.name);
        if (e.name == "1001.json") description = *(*zip)->read(e.name);
    }
    EXPECT_EQ(names, (std::set<std::string>{"1001.json", "/q1001/2.cmimg", "/q1001/3.cmimg", "/q1001/4.cmvid"}));
    const auto answers = base::parseJson(description);
    ASSERT_TRUE(answers);
    std::vector<std::string> items;
    for (const auto& item : (*answers)["answerList"][0]["answerItemList"])
        items.push_back(item["answerNum"].get<std::string>() + ":" + item["answerType"].get<std::string>() + ":" +
                        item["answerItem"].get<std::string>());
    std::sort(items.begin(), items.end());
    EXPECT_EQ(items, (std::vector<std::string>{"1:1:我们一起读了三遍", "2:2:q1001/2.cmimg", "3:2:q1001/3.cmimg",
                                               "4:4:q1001/4.cmvid"}));
}

// Hold to talk on a 440 Hz tone for 3 s: the voice becomes an MP3 answer item of
// about 3 s, a press under a second leaves nothing, and the MP3 reaches the
// stand-in in the answer package.
TEST_F(HomeworkRoadTest, AHeldVoiceBecomesAnMp3AnswerAndIsSubmitted) {
    homework::registerHomeworkScreens();
    media::Microphone::setSource([] { return std::make_unique<media::ToneSource>(440); });
    list->DownLoadAsm(rowOf("1001"));
    ASSERT_TRUE(pumpUntil([&] { return !list->downloads()->isDownloading("1001"); }));
    auto screen = openAnswerScreen(*list, rowOf("1001"));
    ASSERT_TRUE(screen);
    ui::TestDriver driver;
    ASSERT_TRUE(driver.tap(screen->ChatkeyBordView()->voiceBtn().get()));
    auto* talk = screen->ChatkeyBordView()->speakBtn().get();
    auto overlay = homework::RecoderShowView::shareRecoderView();

    auto held = driver.touchDown(talk);
    ASSERT_TRUE(held);
    EXPECT_TRUE(ui::TestDriver::isVisible(overlay.get()));
    base::RunLoop::main().advance(3.0);
    driver.touchUp(*held);
    ASSERT_TRUE(pumpUntil([&] { return screen->ShowMessageCellArr().size() == 1; }));
    base::RunLoop::main().advance(1.0);
    EXPECT_FALSE(ui::TestDriver::isVisible(overlay.get()));
    const fs::path answers = frame::StringHelper::getTaskZipToFilePath(frame::Session::current().parent(), "1001");
    const auto mp3 = base::readFile(answers / "q1001" / "1.cmaud");
    ASSERT_TRUE(mp3);
    const auto decoded = media::Mp3Decoder::decode(*mp3);
    ASSERT_TRUE(decoded);
    EXPECT_NEAR(decoded->duration(), 3.0, 0.1);

    held = driver.touchDown(talk);
    base::RunLoop::main().advance(0.6);
    driver.touchUp(*held);
    base::RunLoop::main().advance(1.0);
    EXPECT_EQ(screen->ShowMessageCellArr().size(), 1u);
    EXPECT_EQ(base::listFolder(answers / "q1001").value_or({}).size(), 1u);
    EXPECT_TRUE(base::listFolder(base::AppHome::tmp()).value_or({}).empty());  // no recording left behind
    media::Microphone::setSource({});

    screen->alertShow();
    shown->lastButton(1);  // "是"
    ASSERT_TRUE(pumpUntil([&] { return list->navigationController()->topViewController() == list; }));
    const auto kept = standin::HomeworkCommands::submittedPackage(*server, "zhangxiaoming", "1001");
    ASSERT_TRUE(kept);
    auto zip = base::ZipReader::openBytes(*kept);
    ASSERT_TRUE(zip);
    const auto sent = (*zip)->read("/q1001/1.cmaud");
    ASSERT_TRUE(sent);
    EXPECT_EQ(*sent, *mp3);
    const auto answersJson = base::parseJson(*(*zip)->read("1001.json"));
    ASSERT_TRUE(answersJson);
    const auto& item = (*answersJson)["answerList"][0]["answerItemList"][0];
    EXPECT_EQ(item["answerType"], "3");
    EXPECT_EQ(item["answerItem"], "q1001/1.cmaud");
}

TEST_F(HomeworkRoadTest, AFourSecondCaptureBecomesASquareVideoAnswerAndIsSubmitted) {
    homework::registerHomeworkScreens();
    list->DownLoadAsm(rowOf("1001"));
    ASSERT_TRUE(pumpUntil([&] { return !list->downloads()->isDownloading("1001"); }));
    auto screen = openAnswerScreen(*list, rowOf("1001"));
    ASSERT_TRUE(screen);
    ASSERT_TRUE(media::PhotoLibrary::writeSampleLibrary(dir.path() / "Photos"));
    auto library = media::PhotoLibrary::open(dir.path() / "Photos");
    screen->setPhotoLibrary(library);

    // The picker's camera tile opens the recording screen; a 4 s hold records.
    screen->addBtnClick();
    auto picker = std::dynamic_pointer_cast<media::MultiImagePickerController>(
        list->navigationController()->presentedViewController());
    ASSERT_TRUE(picker);
    picker->openAlbum(library->groups().front(), false);
    ASSERT_TRUE(picker->grid() && picker->grid()->onCamera);
    picker->grid()->onCamera();
    base::RunLoop::main().advance(0.5);
    auto recording = std::dynamic_pointer_cast<homework::VideoViewController>(picker->presentedViewController());
    ASSERT_TRUE(recording);
    recording->recordButton()->sendActionsForControlEvents(ui::ControlEventTouchDown);
    base::RunLoop::main().runUntilIdle();
    base::RunLoop::main().advance(4.0);
    recording->recordButton()->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
    ASSERT_TRUE(base::RunLoop::main().runUntil([&] { return screen->ShowMessageCellArr().size() == 1; }, 60));
    base::RunLoop::main().advance(1);
    EXPECT_FALSE(list->navigationController()->presentedViewController());  // picker and recorder gone

    // The item: a square movie of 4 s that decodes.
    const auto& item = screen->ShowMessageCellArr().front();
    EXPECT_EQ(item.contentType, 4);
    EXPECT_EQ(item.content, "q1001/1.cmvid");
    const fs::path file =
        fs::path(frame::StringHelper::getTaskZipToFilePath(frame::Session::current().parent(), "1001")) / item.content;
    auto video = media::VideoAsset::open(file);
    ASSERT_TRUE(video) << video.error().message;
    EXPECT_EQ(video->naturalSize, (gfx::Size{480, 480}));
    EXPECT_NEAR(video->duration, 4.0, 0.1);
    EXPECT_TRUE(video->hasAudio);
    EXPECT_TRUE(media::VideoThumbnail::frameAtStart(file));

    // Submitted: the package the stand-in keeps carries the same movie.
    screen->alertShow();
    shown->lastButton(1);
    ASSERT_TRUE(pumpUntil([&] { return list->navigationController()->topViewController() == list; }));
    const auto kept = standin::HomeworkCommands::submittedPackage(*server, "zhangxiaoming", "1001");
    ASSERT_TRUE(kept);
    auto zip = base::ZipReader::openBytes(*kept);
    ASSERT_TRUE(zip);
    const auto movie = (*zip)->read("/q1001/1.cmvid");
    ASSERT_TRUE(movie);
    const fs::path copy = dir.path() / "submitted.mp4";
    ASSERT_TRUE(base::writeFileAtomic(copy, *movie));
    auto submitted = media::VideoAsset::open(copy);
    ASSERT_TRUE(submitted);
    EXPECT_EQ(submitted->naturalSize, (gfx::Size{480, 480}));
    EXPECT_NEAR(submitted->duration, 4.0, 0.1);
}

TEST_F(HomeworkRoadTest, TheDeadlineTimerSubmitsAndASignedOutParentStaysOnTheLoginScreen) {
    homework::registerHomeworkScreens();
    // The home screen's answer to "__logout_not": the login screen over everything.
    auto login = std::make_shared<ui::ViewController>();
    base::NotificationCenter::shared().addObserver(this, frame::note::kLogout, nullptr, [&](const auto&) {
        list->navigationController()->pushViewController(login, false);
    });
    for (const char* id : {"1003", "1002"}) {
        list->DownLoadAsm(rowOf(id));
        ASSERT_TRUE(pumpUntil([&] { return !list->downloads()->isDownloading(id); }));
    }
    auto& db = frame::DataBase::sharedDataBase();
    // The first moment the window of a homework counts as closed (times are compared
    // in single precision, so it is not the finish time itself).
    auto closingOf = [&](const std::string& id) {
        const double finish = std::stod(record(id)->finishTime.value_or("0"));
        double moment = finish - 200;
        for (int v = 3; v != 1 && v != 4 && moment < finish + 1000;
             v = homework::AccessTool::verifyAsmTime(*record(id), db))
            base::manualClock()->set(++moment);
        base::manualClock()->set(1765300000.0);
        return moment;
    };
    const double closed = closingOf("1003");

    // A manual submission that fails keeps the parent and every answer on the screen.
    auto screen = openAnswerScreen(*list, rowOf("1003"));
    ASSERT_TRUE(screen);
    auto& field = *screen->ChatkeyBordView()->textField();
    field.setText("第一段");
    screen->KeyBordViewTextFiledReturn(*screen->ChatkeyBordView(), field);
    standin::Fault broken;
    broken.httpStatus = 500;
    broken.times = 1;
    server->faults().set("submitAnswerZip", broken);
    screen->alertShow();
    shown->lastButton(1);
    ASSERT_TRUE(pumpUntil([&] { return screen->view()->isUserInteractionEnabled(); }));
    EXPECT_EQ(list->navigationController()->topViewController(), screen);
    EXPECT_EQ(screen->ShowMessageCellArr().size(), 1u);
    EXPECT_FALSE(screen->timerRunning());

    // Another homework left open across its deadline goes by itself within 0.5 s of
    // the window closing, and back to the list.
    list->navigationController()->popViewController(false);
    const double closed1002 = closingOf("1002");
    screen = openAnswerScreen(*list, rowOf("1002"));
    ASSERT_TRUE(screen);
    ASSERT_TRUE(screen->timerRunning());
    base::manualClock()->set(closed1002 - 1);
    base::RunLoop::main().runUntilIdle();
    EXPECT_FALSE(screen->isAutoCommit_back());
    base::manualClock()->set(closed1002);
    base::RunLoop::main().advance(0.5);
    EXPECT_TRUE(screen->isAutoCommit_back());
    ASSERT_TRUE(pumpUntil([&] { return list->navigationController()->topViewController() == list; }));
    EXPECT_TRUE(standin::HomeworkCommands::submittedPackage(*server, "zhangxiaoming", "1002"));

    // Signed in elsewhere: the timer's submission fails with "10005", the login
    // screen comes up and stays on top.
    base::manualClock()->set(1765300000.0);
    screen = openAnswerScreen(*list, rowOf("1003"));
    ASSERT_TRUE(screen);
    server->sessions().issue("zhangxiaoming");
    base::manualClock()->set(closed);
    base::RunLoop::main().advance(0.5);
    ASSERT_TRUE(pumpUntil([&] { return screen->view()->isUserInteractionEnabled(); }));
    base::RunLoop::main().advance(1.0);
    EXPECT_EQ(list->navigationController()->topViewController(), login);
    base::NotificationCenter::shared().removeObserver(this);
}

// The parent sees how a submission from the answer screen went: a failure stays on
// the screen with its message in the status-bar window, a success is read on the
// way back to the list.
TEST_F(HomeworkRoadTest, TheAnswerScreenShowsHowASubmissionWent) {
    homework::registerHomeworkScreens();
    list->DownLoadAsm(rowOf("1001"));
    ASSERT_TRUE(pumpUntil([&] { return !list->downloads()->isDownloading("1001"); }));
    auto screen = openAnswerScreen(*list, rowOf("1001"));
    ASSERT_TRUE(screen);
    auto& field = *screen->ChatkeyBordView()->textField();
    field.setText("答案");
    screen->KeyBordViewTextFiledReturn(*screen->ChatkeyBordView(), field);
    auto bar = homework::CommonStatusBar::shareStatusBar();
    auto submit = [&] {
        screen->alertShow();
        shown->lastButton(1);  // "是"
        EXPECT_TRUE(pumpUntil([&] { return screen->view()->isUserInteractionEnabled(); }));
        base::RunLoop::main().advance(1.0);
    };

    standin::Fault broken;
    broken.httpStatus = 500;
    broken.times = 1;
    server->faults().set("submitAnswerZip", broken);
    submit();
    EXPECT_EQ(list->navigationController()->topViewController(), screen);
    EXPECT_FALSE(bar->isHidden());
    EXPECT_EQ(bar->MesStatusLabel()->text().rfind("提交失败!——", 0), 0u) << bar->MesStatusLabel()->text();

    standin::Fault refused;
    refused.body = R"({"errorCode":"0","resultCode":"0"})";
    refused.times = 1;
    server->faults().set("submitAnswerZip", refused);
    submit();
    EXPECT_FALSE(bar->isHidden());
    EXPECT_EQ(bar->MesStatusLabel()->text(), "提交失败！");
    EXPECT_EQ(record("1001")->statusId, "2");

    screen->alertShow();
    shown->lastButton(1);
    ASSERT_TRUE(pumpUntil([&] { return list->navigationController()->topViewController() == list; }));
    base::RunLoop::main().advance(1.0);
    EXPECT_FALSE(bar->isHidden());
    EXPECT_EQ(bar->MesStatusLabel()->text(), "提交成功！");
    base::RunLoop::main().advance(homework::CommonStatusBar::kOutcomeSeconds);
    EXPECT_TRUE(bar->isHidden());
}

// A homework past its deadline and never begun opens read-only with its reason on the
// screen: neither the list, putting its overlay away as it is covered, nor the answer
// to the download's report, come late, takes it down before it can be read; it is said
// again each time the screen comes back to the front.
TEST_F(HomeworkRoadTest, AnExpiredHomeworkOpensReadOnlyWithItsReasonReadable) {
    homework::registerHomeworkScreens();
    frame::FrameAlerts::setCurrent(std::make_shared<frame::UiFrameAlerts>());
    standin::Fault late;
    late.delaySeconds = 20;  // held until released
    late.times = 1;
    server->faults().set("downloadAssignQuestions", late);
    list->DownLoadAsm(rowOf("1001"));
    ASSERT_TRUE(pumpUntil([&] { return !list->downloads()->isDownloading("1001"); }));
    ASSERT_TRUE(server->faults().waitUntilHeld(1, 5));
    // Times are compared in single precision: an hour past the deadline is past it.
    base::manualClock()->set(std::stod(record("1001")->finishTime.value_or("0")) + 3600);
    ASSERT_EQ(homework::AccessTool::verifyAsmTime(*record("1001"), frame::DataBase::sharedDataBase()), 1);
    ui::ProgressHUD::dismiss();

    auto screen = openAnswerScreen(*list, rowOf("1001"));
    ASSERT_TRUE(screen);
    EXPECT_FALSE(screen->IscanEdit());
    ui::TestDriver driver;
    const char* reason = "该任务已经失效";
    EXPECT_TRUE(driver.sightOfText(reason).seen()) << driver.sightOfText(reason).describe(reason);
    server->faults().releaseHeld();
    ASSERT_TRUE(pumpUntil([] { return net::HttpClient::shared().activeCount() == 0; }));
    base::RunLoop::main().advance(ui::ProgressHUD::displayDuration(reason) - 0.1);
    EXPECT_TRUE(driver.sightOfText(reason).seen()) << "gone before it could be read";
    base::RunLoop::main().advance(1.0);
    EXPECT_FALSE(ui::ProgressHUD::isVisible());

    // Back from a screen that covered it, the reason is said again.
    auto covering = std::make_shared<ui::ViewController>();
    screen->presentViewController(covering, false);
    covering->dismissViewController(false);
    base::RunLoop::main().runUntilIdle();
    EXPECT_TRUE(driver.sightOfText(reason).seen());
}

// Back on the list, the expired homework is tapped again before the list's reload has
// answered; the answer comes while the homework is open, once as the list and once
// refused: neither takes the reason down, and the refusal is not said over the
// homework either.
TEST_F(HomeworkRoadTest, AListAnsweringLateLeavesAnExpiredHomeworksReasonUp) {
    homework::registerHomeworkScreens();
    frame::FrameAlerts::setCurrent(std::make_shared<frame::UiFrameAlerts>());
    list->DownLoadAsm(rowOf("1001"));
    ASSERT_TRUE(pumpUntil([&] { return !list->downloads()->isDownloading("1001"); }));
    base::manualClock()->set(std::stod(record("1001")->finishTime.value_or("0")) + 3600);
    const char* reason = "该任务已经失效";
    ui::TestDriver driver;
    ASSERT_TRUE(openAnswerScreen(*list, rowOf("1001")));
    for (const char* answer : {"the list", "refused"}) {
        SCOPED_TRACE(answer);
        standin::Fault late;
        late.delaySeconds = 20;  // held until released
        late.times = 1;
        if (answer == std::string("refused")) late.errorCode = "20000";
        server->faults().set("getAssignList", late);
        auto nav = list->navigationController();
        nav->popToViewController(list.get(), false);  // back on the list: it asks again
        base::RunLoop::main().runUntilIdle();
        ASSERT_TRUE(server->faults().waitUntilHeld(1, 5));
        ui::ProgressHUD::dismiss();

        auto screen = openAnswerScreen(*list, rowOf("1001"));
        ASSERT_TRUE(screen);
        EXPECT_FALSE(screen->IscanEdit());
        EXPECT_TRUE(driver.sightOfText(reason).seen()) << driver.sightOfText(reason).describe(reason);
        server->faults().releaseHeld();
        ASSERT_TRUE(pumpUntil([] { return net::HttpClient::shared().activeCount() == 0; }));
        base::RunLoop::main().runUntilIdle();
        EXPECT_TRUE(driver.sightOfText(reason).seen()) << "taken down by the list's answer";
        EXPECT_EQ(nav->topViewController(), screen);
    }
}

TEST_F(HomeworkRoadTest, PullingTheListDownAsksForItAgain) {
    std::shared_ptr<ui::RefreshControl> refresh;
    for (const auto& v : list->AsmListTable()->subviews())
        if (auto r = std::dynamic_pointer_cast<ui::RefreshControl>(v)) refresh = r;
    ASSERT_TRUE(refresh);
    server->clearRequestLog();
    ui::TestDriver driver;
    ASSERT_TRUE(driver.drag({160, 120}, {160, 420}, 20, 0.6));
    ASSERT_TRUE(pumpUntil([&] { return !sent("getAssignList", "tokenId").empty() && !refresh->isRefreshing(); }));
    EXPECT_EQ(list->AsmListArr().size(), 6u);
}

TEST_F(HomeworkRoadTest, TheListTakesNoTouchesWhileAnswersDownload) {
    standin::Fault slow;
    slow.delaySeconds = 20;  // held until released
    slow.times = 1;
    server->faults().set("downloadAnswerZip", slow);
    list->DownLoadAsm(rowOf("1005"));  // the question package, then the answers
    ASSERT_TRUE(pumpUntil([&] { return !list->view()->isUserInteractionEnabled(); }));
    // A tap on a homework not downloaded would ask for its download, were it taken.
    shown->alerts.clear();
    ui::TestDriver driver;
    driver.tap(list->AsmListTable()->cellForRowAtIndexPath({0, rowOf("1002")}).get());
    base::RunLoop::main().runUntilIdle();
    EXPECT_TRUE(shown->alerts.empty());
    ASSERT_TRUE(pumpUntil([&] { return server->faults().heldCount() == 1; }));
    server->faults().releaseHeld();
    ASSERT_TRUE(pumpUntil([&] { return list->view()->isUserInteractionEnabled(); }));
    ASSERT_TRUE(pumpUntil([&] { return !shown->successes.empty(); }));
    EXPECT_EQ(shown->successes.back(), "成功下载");
}

TEST_F(HomeworkRoadTest, TheSignedInElsewhereAlertsButtonsPostTheirNotifications) {
    struct Case {
        int button;
        const char* posted;
    };
    for (const Case c : {Case{0, frame::note::kLogout}, Case{1, frame::note::kRelogin}}) {
        std::vector<std::string> posted;
        for (const char* name : {frame::note::kLogout, frame::note::kRelogin})
            base::NotificationCenter::shared().addObserver(
                this, name, nullptr, [&](const base::Notification& n) { posted.push_back(n.name); });
        server->sessions().issue("zhangxiaoming");
        shown->alerts.clear();
        list->RequestData();
        ASSERT_TRUE(pumpUntil([&] { return !shown->alerts.empty(); }));
        ASSERT_TRUE(shown->lastButton);
        shown->lastButton(c.button);
        EXPECT_EQ(posted, std::vector<std::string>{c.posted});
        base::NotificationCenter::shared().removeObserver(this);
        signIn("zhangxiaoming", "123456");
        openList();
    }
}

}  // namespace
