// The answer screen over a question package on disk and the per-user store: the
// answer list's order, the modes by verdict, answering (texts, pictures and a video
// in picking order, a voice's number), deletion and number reuse, the begin time,
// the attachments, and the answer record surviving a killed process.
#include "homework/AssignmentDetailViewController.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "frame/DataBase.h"
#include "frame/FrameAlerts.h"
#include "frame/Helper.h"
#include "frame/StringHelper.h"
#include "frame/views/BarInsets.h"
#include "homework/DocumentViewController.h"
#include "platform/base/testing/FullDisk.h"
#include "platform/base/AppHome.h"
#include "platform/base/Clock.h"
#include "platform/base/DispatchQueue.h"
#include "platform/base/Files.h"
#include "platform/base/RunLoop.h"
#include "platform/base/testing/TestDir.h"
#include "platform/base/UserDefaults.h"
#include "platform/media/MoviePlayerViewController.h"
#include "platform/media/PhotoLibrary.h"
#include "platform/media/SyntheticCamera.h"
#include "platform/media/VideoAsset.h"
#include "platform/media/VideoThumbnail.h"
#include "platform/media/testing/TestVideo.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TestDriver.h"
#include "platform/ui/Window.h"

namespace homework {
namespace {

namespace fs = std::filesystem;

// Stands in for the alert display and records instead of showing. An alert is kept as title and
// message joined by a bar, and its button handler is saved so that a test can press a button by
// index.
struct Shown : frame::FrameAlerts {
    std::vector<std::string> errors, alerts;
    std::function<void(int)> lastButton;
    void showAlert(frame::Session&, const std::string& title, const std::string& message,
                   const std::vector<std::string>&, std::function<void(int)> onButton) override {
        alerts.push_back(title + "|" + message);
        lastButton = std::move(onButton);
    }
    void showProgressError(const std::string& text) override { errors.push_back(text); }
};

// The tests' fixed present, in seconds. Record times are offsets from it, so results do not depend
// on the real date.
constexpr double kDetailNow = 1765300000.0;

// Each test gets its own folder, clock, signed-in parent, store and window, with a list screen at
// the bottom of the navigation stack. A test usually fills the store or rewrites the package,
// calls open with a status record and a verdict, and then reads the screen, the store and the
// answer folder. The helpers drive the screen through the same methods its views call.
class AnswerScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The clock is set before anything else, because opening a screen reads it for the begin
        // time and the deadline.
        clock = std::make_shared<base::ManualClock>(kDetailNow);
        base::setClock(clock);
        // The main run loop, the screen, the open sheets and the home folder are shared by the
        // whole process, so what an earlier test left in them is cleared or replaced here.
        base::RunLoop::main().reset();
        base::AppHome::setRoot(dir.path());
        ui::Screen::main().reset();
        ui::Screen::main().setSize({320, 568});
        ui::ActionSheet::dismissAll();
        shown = std::make_shared<Shown>();
        frame::FrameAlerts::setCurrent(shown);
        // The order matters: the paths and the screen's session come from the signed-in parent,
        // the store is then opened for the account, and the status table must exist before a begin
        // time is written to it.
        frame::HelperRecord session;
        session.userId = "7";
        session.userName = "王小宝";
        session.account = "parent1";
        frame::Session::signIn(session);
        frame::DataBase::sharedDataBase().createDataBaseWithUserName("parent1");
        frame::DataBase::sharedDataBase().createTableWithObject(AsmMode(), kStatusTable);
        writePackage(base::Json::array());
        window = std::make_shared<ui::Window>(gfx::Rect{0, 0, 320, 568});
        window->makeKeyAndVisible();
        // The plain controller plays the homework list. Without a root below the answer screen, a
        // pop would have nothing to return to.
        list = std::make_shared<ui::ViewController>();
        nav = std::make_shared<ui::NavigationController>(list);
        window->setRootViewController(nav);
    }
    void TearDown() override {
        ui::ActionSheet::dismissAll();
        // This drops only the fixture's own reference. The navigation stack may still hold the
        // screen until nav goes, so the alerts and the clock are taken away after that.
        screen.reset();
        window.reset();
        nav.reset();
        frame::FrameAlerts::setCurrent(nullptr);
        base::RunLoop::main().reset();
        base::setClock(nullptr);
    }

    // Writes the two files the screen reads: the description, which names two questions and the
    // given resources, and the page of the first question only. Calling it again before open
    // replaces the resources. A failed assertion here leaves the helper, not the calling test.
    void writePackage(const base::Json& resources) {
        const base::Json description = {
            {"assignmentId", "31"},
            {"questionList", base::Json::array({{{"questionId", "q31"}}, {{"questionId", "q32"}}})},
            {"resourceList", resources}};
        ASSERT_TRUE(base::writeFileAtomic(frame::StringHelper::gettaskIniPath(frame::Session::current().parent(), "31"),
                                          description.dump()));
        // The script would replace the whole text with x if it ran, so finding the paragraphs
        // proves that it did not.
        ASSERT_TRUE(base::writeFileAtomic(
            fs::path(frame::StringHelper::getTaskAskPath(frame::Session::current().parent(), "31")) / "q31/q31.html",
            "<html><body><p>读一读课文，</p><p>再背下来。</p>"
            "<script>document.body.innerHTML = 'x'</script></body></html>"));
    }

    // A homework that began an hour ago and ends in a day, with its answer begun 600 seconds ago,
    // submitted 300 seconds ago and sent back 100 seconds ago. As the begin time is already set,
    // opening the record does not write a new one unless a test clears it.
    static AsmMode record(const std::string& status, const std::string& type = "5") {
        AsmMode r;
        r.assignmentId = "31";
        r.assignmentName = "朗读";
        r.assignmentType = type;
        r.classId = "c1";
        r.statusId = status;
        r.startTime = std::to_string(long(kDetailNow - 3600));
        r.finishTime = std::to_string(long(kDetailNow + 86400));
        r.beginAnswerTime = std::to_string(long(kDetailNow - 600));
        r.beginSubmitTime = std::to_string(long(kDetailNow - 300));
        r.endSendbackTime = std::to_string(long(kDetailNow - 100));
        return r;
    }

    // Opens the answer screen for the record, as the list does, and waits for the
    // question page.
    std::shared_ptr<AssignmentDetailViewController> open(const AsmMode& r, int verdict) {
        // A previous answer screen is popped first, so a test can reopen without stacking screens.
        // The record is copied into shared, and that copy is what the screen changes, so tests
        // read shared to see the new status or times.
        if (screen && nav->topViewController() == screen) nav->popViewController(false);
        shared = std::make_shared<AsmMode>(r);
        screen = std::make_shared<AssignmentDetailViewController>();
        screen->InitWith(shared, verdict);
        nav->pushViewController(screen, false);
        settle();
        return screen;
    }
    // The question's text arrives after the push, so its presence is the sign that loading ended.
    // Running until idle then finishes whatever else was queued. The five-second limit is not
    // asserted, so a page that never loads shows up in the test's own checks.
    void settle() {
        base::RunLoop::main().runUntil([&] { return !screen->ContentText().empty(); }, 5.0);
        base::RunLoop::main().runUntilIdle();
    }

    // The list as letters: T a time row, o<n> an own item, t a teacher's, F<n> flowers.
    std::string rows() const {
        // The position in substr counts bytes. The digit sits after fifteen of them, the length of
        // five Chinese characters at three bytes each in UTF-8.
        std::string out;
        for (const auto& m : screen->ShowMessageCellArr()) {
            if (!out.empty()) out += ",";
            if (m.showTime)
                out += "T";
            else if (m.messageType == 1)
                out += "o" + std::to_string(m.resourceIndex);
            else if (m.content.rfind("恭喜", 0) == 0)
                out += "F" + m.content.substr(15, 1);
            else
                out += "t";
        }
        return out;
    }

    // Writes straight to the store, as if an earlier visit had answered, so it must run before
    // open. Each tuple holds the number, the creation time and the teacher mark, where "1" makes
    // the item a teacher's and an empty text an own one. A second call adds to the items already
    // there.
    void storeItems(const std::vector<std::tuple<std::string, std::string, std::string>>& items) {
        auto& db = frame::DataBase::sharedDataBase();
        StuAnsMode answers;
        answers.assignmentId = "31";
        answers.answerItemTableName = AnswerMode::itemTableName("31");
        db.createTableWithObject(StuAnsMode(), AnswerMode::recordTableName("31"));
        db.insertWithObject(answers, AnswerMode::recordTableName("31"));
        db.createTableWithObject(AnswerMode(), *answers.answerItemTableName);
        for (const auto& [number, time, teacher] : items) {
            AnswerMode item;
            item.answerItem = "答" + number;
            item.answerNum = number;
            item.answerType = "1";
            item.createTime = time;
            item.isPiGai = teacher;
            db.insertWithObject(item, *answers.answerItemTableName);
        }
    }

    // Takes the path of the keyboard's return key, so the text checks and the storing run as they
    // do for a parent.
    void send(const std::string& text) {
        auto& field = *screen->ChatkeyBordView()->textField();
        field.setText(text);
        screen->KeyBordViewTextFiledReturn(*screen->ChatkeyBordView(), field);
    }

    // The cell is asked for from the screen directly, so the row need not be scrolled into sight.
    std::shared_ptr<ChartTableViewCell> cellAt(long row) {
        return std::dynamic_pointer_cast<ChartTableViewCell>(
            screen->cellForRowAtIndexPath(*screen->AnsTableView(), {0, row}));
    }
    // Looks at own items only, since a teacher's item may carry a number too. It gives -1 when the
    // number is not in the list.
    long rowOf(int number) const {
        const auto& all = screen->ShowMessageCellArr();
        for (size_t i = 0; i < all.size(); ++i)
            if (all[i].messageType == 1 && all[i].resourceIndex == number) return long(i);
        return -1;
    }
    // Goes through the long press and the sheet, so the row and number comparison in the sheet's
    // handler is exercised too.
    void deleteNumber(int number) {
        screen->LongPress(*cellAt(rowOf(number)));
        ASSERT_TRUE(ui::ActionSheet::pressButton("删除"));
    }
    // The folder that gathers the answer's files, with one subfolder for each question, such as
    // q31.
    fs::path answers() const {
        return frame::StringHelper::getTaskZipToFilePath(frame::Session::current().parent(), "31");
    }

    // Members are destroyed in reverse order, so the folder, declared first, goes last, after the
    // objects that may still use files in it.
    base::TestDir dir;
    std::shared_ptr<base::ManualClock> clock;
    std::shared_ptr<Shown> shown;
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ui::ViewController> list;
    std::shared_ptr<ui::NavigationController> nav;
    std::shared_ptr<AsmMode> shared;
    std::shared_ptr<AssignmentDetailViewController> screen;
};

TEST_F(AnswerScreenTest, TheQuestionShowsItsFirstQuestionsTextAndNoScriptRuns) {
    open(record("2"), 3);
    EXPECT_EQ(screen->JsonData().QuestionId, "q31");
    EXPECT_NE(screen->ContentText().find("读一读课文"), std::string::npos);
    EXPECT_NE(screen->ContentText().find("再背下来"), std::string::npos);
    EXPECT_EQ(screen->ContentView()->text(), screen->ContentText());
    // The question scrolls with the answers because it is the table's header, not a view above the
    // table.
    EXPECT_EQ(screen->AnsTableView()->tableHeaderView(), screen->AsmContent());
    EXPECT_EQ(screen->ContentView()->frame().origin.y, 70);
    EXPECT_EQ(screen->AttachmentView()->frame().size.height, 40);  // no attachments
}

// The letters show what each status adds. Status 4 puts a submission time on top, and 8 adds the
// time it was sent back and the teacher's item. With 10 that item shows only beside a score, after
// the flowers, and type 4 has no time rows at all.
TEST_F(AnswerScreenTest, ListOrderByStatusTypeAndScore) {
    struct Case {
        const char* status;
        const char* type;
        const char* score;
        const char* expected;
    };
    const Case cases[] = {
        {"2", "5", "0", "o2,o1"},   {"4", "5", "0", "T,o2,o1"},    {"8", "5", "0", "T,o2,o1,T,t"},
        {"8", "4", "0", "o2,o1,t"}, {"10", "5", "0", "T,o2,o1,T"}, {"10", "5", "3", "T,o2,o1,T,F3,t"},
    };
    // Item 2 is older than item 1, so own items come out as o2,o1, by time and not by number. The
    // teacher's item lies between them in time yet is expected after both.
    storeItems({{"1", "1765290200", ""}, {"2", "1765290100", ""}, {"3", "1765290150", "1"}});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status + std::string("/") + c.type + "/" + c.score);
        AsmMode r = record(c.status, c.type);
        r.studentScore = c.score;
        open(r, 2);
        EXPECT_EQ(rows(), c.expected);
    }
    // A time the server never gave leaves its row out.
    for (const char* absent : {"", "0"}) {
        // Both ways of lacking a time are tried, an empty or zero text and no value at all.
        // Compared with the third case above, both T rows vanish and the items stay.
        AsmMode r = record("8");
        r.beginSubmitTime = absent;
        r.endSendbackTime.reset();
        open(r, 2);
        EXPECT_EQ(rows(), "o2,o1,t") << '"' << absent << '"';
    }
    // The next number follows the highest stored one, not the count.
    storeItems({{"7", "1765290300", ""}});
    open(record("2"), 3);
    // Four items are stored now, so counting them would give 5, while the highest number, 7, gives
    // 8.
    EXPECT_EQ(screen->currentAnswerItem(), 8);
}

// Verdicts 3 and 4 allow answering, and 1 and 2 only reading. The record is the same each time, so
// the differences come from the verdict alone.
TEST_F(AnswerScreenTest, ModeByVerdictAndOneInputBarPerScreen) {
    struct Case {
        int verdict;
        bool editable;
    };
    for (const Case c : {Case{1, false}, Case{2, false}, Case{3, true}, Case{4, true}}) {
        SCOPED_TRACE(c.verdict);
        shown->errors.clear();
        open(record("2"), c.verdict);
        EXPECT_EQ(screen->IscanEdit(), c.editable);
        EXPECT_EQ(screen->ChatkeyBordView()->isHidden(), !c.editable);
        EXPECT_EQ(screen->navigationItem().rightBarButtonItem() != nullptr, c.editable);
        // The table gives up 44 points at the bottom for the input bar only when there is one to
        // show.
        EXPECT_EQ(screen->AnsTableView()->frame().size.height,
                  screen->view()->bounds().size.height - (c.editable ? 44 : 0));
        EXPECT_EQ(!shown->errors.empty() && shown->errors.front() == "该任务已经失效", c.verdict == 1);
        // The deadline timer runs for verdict 2 as well: setAnswerBeginTime returns before
        // starting it only for an expired homework.
        EXPECT_EQ(screen->timerRunning(), c.verdict != 1);
    }
    // Covered by the picker and shown again: still one bar.
    auto covering = std::make_shared<ui::ViewController>();
    screen->presentViewController(covering, false);
    covering->dismissViewController(false);
    // The appearance call is repeated by hand, so a bar added on each appearance would be counted
    // twice below.
    screen->viewWillAppear(false);
    int bars = 0;
    for (const auto& v : screen->view()->subviews()) bars += dynamic_cast<KeyBordVIew*>(v.get()) != nullptr;
    EXPECT_EQ(bars, 1);
}

// The limit is tried on both sides, 500 letters stored and 501 refused. The emoji is written as
// its four UTF-8 bytes. The refused texts come first, so the stored ones getting numbers 1 and 2
// shows that a refusal uses up no number.
TEST_F(AnswerScreenTest, TextChecksAndTheFirstItemMakesTheRecord) {
    open(record("2"), 3);
    EXPECT_FALSE(screen->smode());
    struct Case {
        std::string text;
        const char* error;  // null: stored
    };
    const Case cases[] = {
        {"", "发送文字不能为空！"},
        {std::string(501, 'a'), "发送字数不能超过500个！"},
        {"好\xF0\x9F\x98\x80", "文字中不能包含表情符号!"},
        {std::string(500, 'a'), nullptr},
        {"我读完了", nullptr},
    };
    int stored = 0;
    for (const auto& c : cases) {
        shown->errors.clear();
        send(c.text);
        if (c.error) {
            EXPECT_EQ(shown->errors, std::vector<std::string>{c.error});
        } else {
            EXPECT_TRUE(shown->errors.empty());
            ++stored;
        }
    }
    EXPECT_EQ(rows(), "o1,o2");
    ASSERT_TRUE(screen->smode());
    EXPECT_EQ(screen->smode()->answerItemTableName, "AnsItemList_31");
    auto& db = frame::DataBase::sharedDataBase();
    // Each item is stored twice, in the table of current items and in the log. Deleting later
    // removes it from the first only.
    EXPECT_EQ(db.selectAllItemInTable("AnsItemList_31", AnswerMode::classInfo()).size(), size_t(stored));
    EXPECT_EQ(db.selectAllItemInTable("answer_31", AnswerMode::classInfo()).size(), size_t(stored));
    // The record is in its table already, before the screen goes away.
    EXPECT_EQ(db.selectAllItemInTable("ExitAnsList_31", StuAnsMode::classInfo()).size(), 1u);
    screen->viewDidDisappear(false);
    EXPECT_EQ(db.selectAllItemInTable("ExitAnsList_31", StuAnsMode::classInfo()).size(), 1u);  // updated, not added

    // "否" on the confirmation submits nothing.
    screen->alertShow();
    ASSERT_EQ(shown->alerts.back(), "提示|作业提交后无法继续作答!是否确认提交?");
    // Index 0 is the first button, and the handler commits only on 1. The missing 31.json, the
    // enabled view and the running timer each show that no submission started.
    shown->lastButton(0);
    EXPECT_TRUE(screen->view()->isUserInteractionEnabled());
    EXPECT_FALSE(base::exists(answers() / "31.json"));
    EXPECT_TRUE(screen->timerRunning());
}

// The disk refuses a text answer (as a full one does): no bubble shows for it, the
// parent is told, and her words stay in the field, to be sent again once there is room.
TEST_F(AnswerScreenTest, ATextAnswerTheDiskRefusedIsSaidAndStaysInItsField) {
    open(record("2"), 3);
    send("第一句");
    auto& field = *screen->ChatkeyBordView()->textField();
    shown->errors.clear();
    {
        // The disk is full only while this object lives, so the brace that closes the block makes
        // room again.
        base::FullDisk disk;
        ASSERT_TRUE(disk.full());
        send("磁盘满时写的");
    }
    EXPECT_EQ(shown->errors, std::vector<std::string>{AssignmentDetailViewController::kAnswerNotSaved});
    EXPECT_EQ(field.text(), "磁盘满时写的");
    EXPECT_EQ(rows(), "o1");
    shown->errors.clear();
    // The field is sent again as it stands, without setting its text, which proves that the kept
    // words are enough for another try.
    screen->KeyBordViewTextFiledReturn(*screen->ChatkeyBordView(), field);
    EXPECT_TRUE(shown->errors.empty());
    EXPECT_EQ(field.text(), "");
    const std::string after = rows();
    // Only the count of own items is checked, which leaves open which number the second try
    // received.
    EXPECT_EQ(std::count(after.begin(), after.end(), 'o'), 2) << after;
}

// A voice or a picture the disk refuses (as a full one does) says so as the text answer
// does, and leaves no bubble behind.
TEST_F(AnswerScreenTest, AVoiceOrAPictureTheDiskRefusedIsSaid) {
    ASSERT_TRUE(media::PhotoLibrary::writeSampleLibrary(dir.path() / "Photos"));
    auto library = media::PhotoLibrary::open(dir.path() / "Photos");
    ASSERT_TRUE(library);
    std::shared_ptr<media::Asset> photo;
    // Takes the first photo in any group, so the test does not depend on how the sample library is
    // arranged.
    for (const auto& group : library->groups())
        for (const auto& asset : group->assets())
            if (!photo && asset->type() == media::AssetType::Photo) photo = asset;
    ASSERT_TRUE(photo);
    struct Case {
        const char* name;
        std::function<void()> answer;  // made while the disk is full
    };
    // Both cases run on the same screen with one text already stored, so after each of them the
    // list must still be just o1.
    const Case cases[] = {
        {"voice",
         [&] {
             screen->beginRecord();
             // Two seconds is long enough to be kept as a voice. A recording of 0.8 seconds is
             // dropped as too short and would never reach the disk.
             base::RunLoop::main().advance(2.0);
             screen->finishRecord();
         }},
        {"picture",
         [&] {
             auto picker = std::make_shared<media::MultiImagePickerController>(library);
             screen->didFinishPickingAssets(*picker, {photo});
         }},
    };
    open(record("2"), 3);
    send("第一句");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        shown->errors.clear();
        {
            base::FullDisk disk;
            ASSERT_TRUE(disk.full());
            c.answer();
            // The wait stays inside the block because voices and pictures are written after the
            // call returns. Leaving earlier would let them find room.
            ASSERT_TRUE(base::RunLoop::main().runUntil([&] { return !shown->errors.empty(); }, 20));
        }
        base::RunLoop::main().runUntilIdle();
        EXPECT_EQ(shown->errors, std::vector<std::string>{AssignmentDetailViewController::kAnswerNotSaved});
        EXPECT_EQ(rows(), "o1");
    }
}

// A video whose movie the disk took but whose record it refused (the disk filled as
// the movie was made) is said as a refused voice or picture is, leaves no bubble, and
// leaves no file to be packed with the next submission.
TEST_F(AnswerScreenTest, AVideoWhoseRecordTheDiskRefusedIsSaidAndItsFileGoes) {
    ASSERT_TRUE(media::PhotoLibrary::writeSampleLibrary(dir.path() / "Photos"));
    auto library = media::PhotoLibrary::open(dir.path() / "Photos");
    ASSERT_TRUE(library);
    std::shared_ptr<media::Asset> video;
    for (const auto& group : library->groups())
        for (const auto& asset : group->assets())
            if (!video && asset->type() == media::AssetType::Video) video = asset;
    ASSERT_TRUE(video);
    open(record("2"), 3);
    send("第一句");
    base::RunLoop::main().runUntilIdle();
    // The movie's end is posted to the window's thread from the export's: the disk is
    // full from then on, before the window's thread writes the record.
    std::mutex mutex;
    std::condition_variable posted;
    bool exported = false;
    const auto windowThread = std::this_thread::get_id();
    // The waker is called by whichever thread posts to the main loop. Calls from the test's own
    // thread are ignored, so the flag rises only when the export's thread has posted the end of
    // the movie.
    base::RunLoop::main().setWaker([&] {
        if (std::this_thread::get_id() == windowThread) return;
        std::lock_guard lock(mutex);
        exported = true;
        posted.notify_all();
    });
    auto picker = std::make_shared<media::MultiImagePickerController>(library);
    screen->didFinishPickingAssets(*picker, {video});
    bool ended = false;
    {
        // The test blocks on the condition instead of running the loop. Running it would let the
        // window's thread write the record before the disk is full, and the case under test would
        // not arise.
        std::unique_lock lock(mutex);
        ended = posted.wait_for(lock, std::chrono::seconds(60), [&] { return exported; });
    }
    // The waker refers to local variables of this test, so it is removed as soon as the wait is
    // over.
    base::RunLoop::main().setWaker(nullptr);
    ASSERT_TRUE(ended);
    // The movie itself did reach the disk, as number 2 after the text. Without this check the
    // empty folder expected at the end could mean that nothing was ever written.
    ASSERT_TRUE(base::exists(answers() / "q31" / "2.cmvid"));
    {
        base::FullDisk disk;
        ASSERT_TRUE(disk.full());
        // Only now does the posted end run, and its attempt to store the record meets the full
        // disk.
        base::RunLoop::main().runUntilIdle();
    }
    EXPECT_EQ(shown->errors, std::vector<std::string>{AssignmentDetailViewController::kAnswerNotSaved});
    EXPECT_EQ(rows(), "o1");
    // The text has no file of its own, so the folder must be completely empty.
    EXPECT_EQ(base::listFolder(answers() / "q31").value_or({}), std::vector<std::string>{});
}

TEST_F(AnswerScreenTest, PicturesAndVideoInPickingOrderThenDeletionAndNumberReuse) {
    ASSERT_TRUE(media::PhotoLibrary::writeSampleLibrary(dir.path() / "Photos"));
    auto library = media::PhotoLibrary::open(dir.path() / "Photos");
    ASSERT_TRUE(library);
    std::vector<std::shared_ptr<media::Asset>> photos, videos;
    for (const auto& group : library->groups())
        for (const auto& asset : group->assets())
            (asset->type() == media::AssetType::Photo ? photos : videos).push_back(asset);
    ASSERT_GE(photos.size(), 3u);
    ASSERT_GE(videos.size(), 1u);

    open(record("2"), 3);
    send("先写一句");
    auto picker = std::make_shared<media::MultiImagePickerController>(library);
    // The video stands second among the pictures on purpose: it takes longer to prepare, yet must
    // get the number of its place in the picking order.
    screen->didFinishPickingAssets(*picker, {photos[2], videos[0], photos[0], photos[1]});
    ASSERT_TRUE(base::RunLoop::main().runUntil([&] { return screen->ShowMessageCellArr().size() == 5; }, 20));
    // Keyed by number, the map ignores the order in which the items were finished. Kind 1 is a
    // text, 2 a picture and 4 a video, so the video must hold number 3.
    std::map<int, int> kinds;
    for (const auto& m : screen->ShowMessageCellArr()) kinds[m.resourceIndex] = m.contentType;
    EXPECT_EQ(kinds, (std::map<int, int>{{1, 1}, {2, 2}, {3, 4}, {4, 2}, {5, 2}}));
    const fs::path q = answers() / "q31";
    for (const char* file : {"2.cmimg", "3.cmvid", "4.cmimg", "5.cmimg"}) EXPECT_TRUE(base::exists(q / file)) << file;
    base::RunLoop::main().runUntilIdle();
    EXPECT_TRUE(base::exists(q / "3.mp4"));  // the playable copy the bubble made
    // The library's movie was held upright (a quarter-turned 640 x 480 picture): its
    // item shows upright at the medium size, the scene's dark strip along its bottom.
    auto video = media::VideoAsset::open(q / "3.cmvid");
    ASSERT_TRUE(video) << video.error().message;
    // Turned upright, 640 x 480 becomes 480 x 640, and scaling by 0.75 to fit a height of 480
    // gives 360 x 480.
    EXPECT_EQ(video->naturalSize, (gfx::Size{360, 480}));
    auto first = media::VideoThumbnail::frameAtStart(q / "3.cmvid");
    ASSERT_TRUE(first) << first.error;
    auto brightness = [&](int x, int y) { return media::testing::brightness(*first.image, x, y); };
    // The first point lies 10 pixels above the bottom edge, in the dark strip, and the second near
    // the top. A picture left on its side or upside down would fail one of them.
    EXPECT_LT(brightness(180, 470), 0.6);
    EXPECT_GT(brightness(30, 20), 1.2);

    // The middle item goes: 1, 2, 4, 5 stay and the next is 6.
    deleteNumber(3);
    EXPECT_FALSE(base::exists(q / "3.cmvid"));
    EXPECT_FALSE(base::exists(q / "3.mp4"));
    open(*shared, 3);
    // The reopened screen counts from the highest number left, 5, so the gap at 3 is not filled.
    EXPECT_EQ(screen->currentAnswerItem(), 6);
    // The highest goes: reopened, its number is free again and its file gone.
    deleteNumber(5);
    open(*shared, 3);
    // With 5 gone the highest is 4, and the next item takes 5 again. Its old file must therefore
    // be gone, or the new item would meet it.
    EXPECT_EQ(screen->currentAnswerItem(), 5);
    EXPECT_FALSE(base::exists(q / "5.cmimg"));
    // The listing is compared whole, so a forgotten file of any name would fail here, not just the
    // ones asked for above.
    EXPECT_EQ(base::listFolder(q), (std::vector<std::string>{"2.cmimg", "4.cmimg"}));
    // The item log keeps every item ever stored.
    EXPECT_EQ(frame::DataBase::sharedDataBase().selectAllItemInTable("answer_31", AnswerMode::classInfo()).size(), 5u);
}

// The score is needed for the teacher's item to be listed at status 10. That one screen then
// offers both refusals.
TEST_F(AnswerScreenTest, LongPressRefusals) {
    storeItems({{"1", "1765290200", ""}, {"2", "1765290100", "1"}});
    AsmMode scored = record("10");
    scored.studentScore = "1";
    open(scored, 2);
    screen->LongPress(*cellAt(rowOf(1)));
    EXPECT_EQ(shown->errors.back(), "提交不可以编辑");
    const auto& all = screen->ShowMessageCellArr();
    // The teacher's row is found by its text, since rowOf looks at own items only.
    const long teacher = long(
        std::find_if(all.begin(), all.end(),
                     [](const ChartMessage& m) { return !m.showTime && m.messageType == 0 && m.content == "答2"; }) -
        all.begin());
    screen->LongPress(*cellAt(teacher));
    // The status still forbids editing here, so this message also shows that the teacher check
    // comes first.
    EXPECT_EQ(shown->errors.back(), "老师信息无权编辑");
    // Neither refusal may leave a sheet open, as a button pressed on it could still delete.
    EXPECT_FALSE(ui::ActionSheet::topSheet());

    open(record("2"), 3);
    screen->LongPress(*cellAt(rowOf(1)));
    ASSERT_TRUE(ui::ActionSheet::topSheet());
    EXPECT_EQ(ui::ActionSheet::topSheet()->title(), "您要删除该条信息？");
    ASSERT_TRUE(ui::ActionSheet::pressButton("取消"));
    EXPECT_EQ(rows(), "o1");
}

TEST_F(AnswerScreenTest, AVoiceKeepsTheNumberItsRecordingBeganWith) {
    open(record("2"), 3);
    send("一");
    // The number is taken when recording begins and is not given back when the recording is
    // dropped.
    screen->beginRecord();  // number 2
    base::RunLoop::main().advance(0.8);
    screen->finishRecord();  // too short: nothing
    base::RunLoop::main().runUntilIdle();
    EXPECT_EQ(rows(), "o1");

    screen->beginRecord();  // number 3
    base::RunLoop::main().advance(2.0);
    screen->finishRecord();
    // The text is sent before the voice is in the list. It takes 4, since 3 already belongs to the
    // voice, although the text may appear first.
    send("二");  // while the voice is being encoded
    ASSERT_TRUE(base::RunLoop::main().runUntil([&] { return screen->ShowMessageCellArr().size() == 3; }, 20));
    std::map<int, int> kinds;
    for (const auto& m : screen->ShowMessageCellArr()) kinds[m.resourceIndex] = m.contentType;
    EXPECT_EQ(kinds, (std::map<int, int>{{1, 1}, {3, 3}, {4, 1}}));
    EXPECT_TRUE(base::exists(answers() / "q31/3.cmaud"));
    const auto duration = ChartTableViewCell::durationText((answers() / "q31/3.cmaud").string());
    EXPECT_EQ(duration, " 2'");

    // Tapping it plays it, with the bubble animated until the end.
    const long row = rowOf(3);
    auto cell = cellAt(row);
    screen->ItemContentCheck(*cell, row);
    ASSERT_TRUE(screen->player());
    EXPECT_TRUE(screen->player()->isPlaying());
    EXPECT_TRUE(cell->ContenPic()->isAnimating());
    EXPECT_EQ(cell->AudioTime()->text(), " 2'");
    // Half a second more than the recording lasts, so the player reaches its end and tells the
    // screen, which stops the bubble.
    base::RunLoop::main().advance(2.5);
    EXPECT_FALSE(screen->player()->isPlaying());
    EXPECT_FALSE(cell->ContenPic()->isAnimating());
}

// Three kinds of record without a begin time are opened: a fresh one gets it, while an expired one
// and already submitted or marked ones keep their status and stay without.
TEST_F(AnswerScreenTest, BeginTimeIsRecordedOnceAndNeverForAnExpiredHomework) {
    AsmMode fresh = record("1");
    fresh.beginAnswerTime.reset();
    open(fresh, 3);
    EXPECT_EQ(shared->statusId, "2");
    EXPECT_EQ(shared->beginAnswerTime, std::to_string(long(kDetailNow)));
    EXPECT_EQ(screen->Asmdetail()->AnserStatus()->text(), "进行中");
    auto& db = frame::DataBase::sharedDataBase();
    // The store is read as well as the shared record, because the begin time must outlive the
    // screen.
    EXPECT_EQ(db.selectTableWhichSeg(kStatusTable, "beginAnswerTime", "assignmentId", std::string("31")),
              std::to_string(long(kDetailNow)));
    // The clock moves on, so a begin time written a second time would differ by 100 seconds.
    clock->advance(100);
    open(*shared, 3);
    EXPECT_EQ(shared->beginAnswerTime, std::to_string(long(kDetailNow)));

    AsmMode expired = record("1");
    expired.beginAnswerTime.reset();
    // The row of the first part is removed, so the expired record does not meet a begin time
    // stored under the same assignment.
    db.deleteTable(kStatusTable, "assignmentId", std::string("31"));
    open(expired, 1);
    EXPECT_FALSE(shared->beginAnswerTime);
    EXPECT_EQ(shared->statusId, "1");
    EXPECT_FALSE(screen->timerRunning());

    // A marked homework opened for the first time keeps its code and what it shows.
    for (const char* code : {"4", "10"}) {
        AsmMode marked = record(code);
        marked.beginAnswerTime.reset();
        db.deleteTable(kStatusTable, "assignmentId", std::string("31"));
        // Codes 4 and 10 both fail the check for a status below 4, so neither the code nor the
        // begin time is touched, although the timer starts.
        open(marked, 2);
        EXPECT_EQ(shared->statusId, code);
        EXPECT_FALSE(shared->beginAnswerTime);
        EXPECT_NE(screen->Asmdetail()->AnserStatus()->text(), "进行中") << code;
    }
}

TEST_F(AnswerScreenTest, AttachmentsAreLabelledAndOpenedByKind) {
    const fs::path task = frame::StringHelper::getTaskAskPath(frame::Session::current().parent(), "31");
    auto picture = gfx::Image::colorImage(gfx::Color::blue(), {40, 30});
    ASSERT_TRUE(base::writeFileAtomic(task / "res/a.jpg", *picture->pngData()));
    ASSERT_TRUE(media::SyntheticCamera::recordMovie(task / "res/made.mp4", 0.5));
    // The movie is recorded under a name with an extension and then loses it, so playing it needs
    // the copy that resourceItemTap makes.
    ASSERT_TRUE(base::moveFile(task / "res/made.mp4", task / "res/clip"));
    // The document is named 31 and its suffix is json, so a copy made beside it by joining the two
    // would be 31.json.
    ASSERT_TRUE(base::writeFileAtomic(task / "31", "<p>a document named like the question folder</p>"));
    writePackage(base::Json::parse(R"([
        {"fileSuffix": "JPG", "resourceName": "图.jpg", "filePath": "res/a.jpg"},
        {"fileSuffix": "mp4", "resourceName": "clip.mp4", "filePath": "res/clip"},
        {"fileSuffix": "rmvb", "resourceName": "片.rmvb", "filePath": "res/x"},
        {"fileSuffix": "json", "resourceName": "Lesson.1.doc", "filePath": "31"},
        {"fileSuffix": "mp4", "resourceName": "gone.mp4", "filePath": "res/gone"}])"));
    open(record("2"), 3);
    const auto box = screen->AttachmentView();
    EXPECT_EQ(box->frame().size.height, 30 * 5 + 40);
    EXPECT_NE(box->subviews().front()->subviews().front()->visibleText().find("附件: 共5个"), std::string::npos);
    // The title strip is the first subview, so resource i sits at i + 1. The upper-case suffix
    // misses its label here, yet the tap below still opens the picture viewer.
    EXPECT_EQ(box->subviews()[1]->accessibilityLabel(), "其他");  // "JPG" compared exactly
    EXPECT_EQ(box->subviews()[2]->accessibilityLabel(), "视频");

    screen->resourceItemTap(0);  // the picture viewer
    // The slide takes 0.3 seconds and the bar is hidden in its completion, so 0.4 is enough for
    // both.
    base::RunLoop::main().advance(0.4);
    ASSERT_TRUE(screen->scanIV());
    EXPECT_EQ(screen->scanIV()->frame(), screen->view()->bounds());  // the whole screen, bar hidden
    EXPECT_TRUE(screen->scanIV()->imageV()->image());
    EXPECT_TRUE(nav->isNavigationBarHidden());
    screen->RemoveView();
    EXPECT_FALSE(nav->isNavigationBarHidden());

    screen->resourceItemTap(2);
    EXPECT_EQ(shown->alerts.back(), "提示|暂不支持此格式视频播放");

    screen->resourceItemTap(4);  // missing: nothing at all
    base::RunLoop::main().runUntilIdle();
    // The queue has been emptied by now, so a player opened late would already be visible.
    EXPECT_FALSE(nav->presentedViewController());

    screen->resourceItemTap(1);
    ASSERT_TRUE(base::RunLoop::main().runUntil([&] { return nav->presentedViewController() != nullptr; }, 5));
    auto player = std::dynamic_pointer_cast<media::MoviePlayerViewController>(nav->presentedViewController());
    ASSERT_TRUE(player);
    // The player is given the copy with the suffix, not the stored res/clip.
    EXPECT_EQ(player->moviePlayer()->contentURL(), (task / "res/clip.mp4").string());
    player->dismissViewController(false);

    // A document whose copy would land on the package description: viewed through a
    // private copy under its title, and leaving by any way removes only that copy.
    ui::TestDriver driver(window.get());
    // Each way of leaving takes a different route through the navigation controller, and the
    // private copy must go in all of them. The last one also removes the answer screen from the
    // stack, so it has to stay last.
    const std::pair<const char*, std::function<void()>> ways[] = {
        {"the bar's back button", [&] { ASSERT_TRUE(driver.tap(driver.findByTag(frame::kBackButtonTag))); }},
        {"a pop by the navigation controller (the edge swipe, a key)", [&] { nav->popViewController(true); }},
        {"a new stack (another sign-in)", [&] { nav->setViewControllers({list}); }},
    };
    for (const auto& [way, leave] : ways) {
        SCOPED_TRACE(way);
        screen->resourceItemTap(3);
        base::RunLoop::main().advance(1);
        auto viewer = std::dynamic_pointer_cast<DocumentViewController>(nav->topViewController());
        ASSERT_TRUE(viewer);
        // The title is cut at the first dot, so Lesson.1.doc shows as Lesson.
        EXPECT_EQ(viewer->fileName, "Lesson");
        window->layoutIfNeeded();
        EXPECT_TRUE(driver.sightOfText("Lesson").seen()) << driver.sightOfText("Lesson").describe("Lesson");
        // The copy is made after the viewer appears. Its path stays empty until then, so the test
        // waits for it before looking for the file.
        ASSERT_TRUE(base::RunLoop::main().runUntil([&] { return !viewer->copyPath().empty(); }, 5));
        // The path is taken now, while the copy exists, to be looked for after the viewer has
        // gone.
        const std::string copy = viewer->copyPath();
        EXPECT_TRUE(base::exists(copy));
        leave();
        base::RunLoop::main().advance(1);  // the pop's transition
        EXPECT_NE(nav->topViewController(), viewer);
        // The removal may finish after the transition, so it is awaited and not checked at once.
        EXPECT_TRUE(base::RunLoop::main().runUntil([&] { return !base::exists(copy); }, 5));
        EXPECT_TRUE(base::exists(frame::StringHelper::gettaskIniPath(frame::Session::current().parent(), "31")));
        EXPECT_FALSE(base::exists(task / "31.json.json"));
    }
}

TEST_F(AnswerScreenTest, AnswersSurviveTheProcessBeingKilled) {
    open(record("2"), 3);
    // The child starts with the parent's open screen and store. What it sends changes only its own
    // memory and the files on disk, so the test process can learn of the answers from the disk
    // alone.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        send("写完第一题");
        send("写完第二题");
        raise(SIGKILL);  // no screen disappears, nothing is flushed on the way out
        // Reached only if the signal did not end the child. It keeps the child from going on to
        // run the remaining tests.
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // The child must have died by the signal. A normal exit could have flushed what this test
    // requires to be on disk already.
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGKILL);
    // This new screen reads the store afresh, and both answers with their numbers must be found
    // there.
    open(record("2"), 3);
    ASSERT_TRUE(screen->smode());
    EXPECT_EQ(rows(), "o1,o2");
    EXPECT_EQ(screen->currentAnswerItem(), 3);
}

// The parent signs out with the screen still up and another signs in: the screen's
// late work (an item finished after the switch, the record written as it goes, the
// deadline timer) touches neither her store nor her token.
TEST_F(AnswerScreenTest, AScreenOfAParentWhoSignedOutWritesAndSubmitsNothing) {
    open(record("2"), 3);
    send("我读完了");
    ASSERT_TRUE(screen->timerRunning());

    // The second sign-in replaces the session while the first parent's screen is still on the
    // stack, and the store is then opened for the new account.
    frame::HelperRecord next;
    next.tokenId = "hers";
    next.userId = "8";
    next.account = "parent2";
    frame::Session::signIn(next);
    auto& db = frame::DataBase::sharedDataBase();
    db.createDataBaseWithUserName("parent2");

    // Sending an answer and leaving the screen are two moments at which it would normally write,
    // here with the other parent's store open.
    send("又读了一遍");
    screen->viewDidDisappear(false);
    // The homework ends one day after the fixed present, so three days on, a timer that still
    // watched it would submit.
    clock->advance(3 * 86400);  // long past the deadline
    // The timer runs every 0.5 seconds, so one second lets it fire. It finds the sign-in no longer
    // current and stops itself before the deadline is even looked at.
    base::RunLoop::main().advance(1);
    EXPECT_FALSE(screen->timerRunning());
    EXPECT_TRUE(screen->view()->isUserInteractionEnabled());  // no submission began
    // The tables of items, the log and the answer record are read in the new parent's store, and
    // all must be empty.
    for (const char* table : {"AnsItemList_31", "answer_31"})
        EXPECT_TRUE(db.selectAllItemInTable(table, AnswerMode::classInfo()).empty()) << table;
    EXPECT_TRUE(db.selectAllItemInTable("ExitAnsList_31", StuAnsMode::classInfo()).empty());
}

}  // namespace
}  // namespace homework
