// The assignment row of a student-assignment record: its frames on a phone and a
// tablet, the sender looked up in the stored class list with the deadline after it,
// the status words, flowers and size label by status, absent times left out, the
// download state, and the button's tag reaching the delegate through a tap.
#include "homework/AsmTableViewCell.h"

#include <gtest/gtest.h>

#include "frame/AppNames.h"
#include "frame/Helper.h"
#include "frame/Session.h"
#include "frame/StringHelper.h"
#include "platform/base/AppHome.h"
#include "platform/base/Clock.h"
#include "platform/base/DateFormat.h"
#include "platform/base/Files.h"
#include "platform/base/Json.h"
#include "platform/base/RunLoop.h"
#include "platform/base/UserDefaults.h"
#include "platform/base/testing/TestDir.h"
#include "platform/graphics/TextLayout.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TestDriver.h"
#include "platform/ui/Window.h"

namespace homework {
namespace {

// A fixed present makes the deadline's format predictable: a finish time in 2025 is shown without
// its year, one in 2027 with it.
constexpr double kNow = 1765300000.0;  // 2025-12-09 17:06:40 UTC

// Keeps each tag in order of arrival, so a test sees how often the delegate was called as well as
// with what.
struct CellTaps : StuAsmDownloadDelegate {
    std::vector<long> tags;
    void downloadAsm(long tag) override { tags.push_back(tag); }
};

class AsmTableViewCellTest : public ::testing::Test {
protected:
    void SetUp() override {
        base::setClock(std::make_shared<base::ManualClock>(kNow));
        // The device's zone is saved before it is replaced, so that TearDown can put it back. With
        // UTC in force the expected dates do not depend on the machine running the test.
        zone = base::DateFormat::deviceTimeZone();
        base::DateFormat::setDeviceTimeZone("UTC");
        base::RunLoop::main().reset();
        base::AppHome::setRoot(dir.path());
        ui::Screen::main().reset();
        // At a width of 360 the row's scale is 1, so the expected phone frames are plain numbers,
        // such as the sender's height of 11.
        ui::Screen::main().setSize({360, 640});
        frame::HelperRecord session;
        session.account = "parent1";
        // Signing in comes before any cell is made, because cell() passes the current session to
        // the constructor.
        frame::Session::signIn(session);
        taps = std::make_shared<CellTaps>();
    }
    void TearDown() override {
        // The class list is kept in shared defaults and would otherwise reach the next test. The
        // clock, zone, screen and run loop are shared as well and are put back here.
        base::UserDefaults::standard().remove(frame::defaultsKey::kClassList);
        ui::Screen::main().reset();
        base::RunLoop::main().reset();
        base::setClock(nullptr);
        base::DateFormat::setDeviceTimeZone(zone);
    }
    std::shared_ptr<AsmTableViewCell> cell(const gfx::Rect& frame = {0, 0, 360, 80}) {
        return std::make_shared<AsmTableViewCell>(frame::Session::current(), ui::TableViewCellStyle::Default, "asm",
                                                  frame, 7, taps);
    }
    // The defaults describe an assignment of type "5" without a score. Its finish time reads
    // 2025-12-10 20:53 UTC and its creation 2025-12-07, which are the texts the tests expect.
    static StuAsmMode record(std::string status, std::string score = "0", std::string type = "5") {
        StuAsmMode r;
        r.assignmentId = "55";
        r.assignmentName = "读儿歌";
        r.assignmentType = std::move(type);
        r.classId = "c1";
        r.fromUserId = "t2";
        r.statusId = std::move(status);
        r.studentScore = std::move(score);
        r.finishTime = "1765400000";
        r.createTime = "1765100000";
        r.assignmentZipSize = "1.2M";
        return r;
    }
    // One character for each flower from index 0 to 4. Flowers fill from the right, so a score of
    // 3 reads "--***".
    static std::string flowers(const AsmTableViewCell& row) {
        std::string shown;
        for (int i = 0; i < 5; ++i) shown += row.flowerShown(i) ? "*" : "-";
        return shown;
    }

    base::TestDir dir;
    std::string zone;
    std::shared_ptr<CellTaps> taps;
};

// In a row 80 high the middle is at 40. The icon, 40 high, therefore starts at 20, and the button,
// 35 high, at 22.5. The name takes a third of the row's height, hence 80.0 / 3.
TEST_F(AsmTableViewCellTest, FramesOnAPhoneAndATablet) {
    auto row = cell();
    EXPECT_EQ(row->typeImageV()->frame(), (gfx::Rect{16, 20, 35, 40}));
    EXPECT_EQ(row->nameLabel()->frame(), (gfx::Rect{60, 18, 160, 80.0 / 3}));
    EXPECT_EQ(row->statusLabel()->frame(), (gfx::Rect{262.5, 34, 42.5, 16}));
    EXPECT_EQ(row->loadV()->frame(), (gfx::Rect{235, 50, 70, 12}));
    EXPECT_EQ(row->downloadBtn()->frame(), (gfx::Rect{315, 22.5, 40, 35}));
    EXPECT_EQ(row->downloadIndicator()->frame().size, (gfx::Size{35, 35}));
    EXPECT_EQ(row->downloadIndicator()->center(), row->downloadBtn()->center());
    EXPECT_TRUE(row->downloadIndicator()->isHidden());
    // Beneath the views the cell holds itself, the button among them.
    EXPECT_EQ(row->downloadIndicator()->superview(), row->contentView().get());
    EXPECT_EQ(row->downloadBtn()->superview(), row.get());

    ui::Screen::main().setSize({768, 1024});
    ui::Screen::main().setIdiom(ui::UserInterfaceIdiom::Pad);
    auto pad = cell({0, 0, 768, 100});
    // Two scales apply on the tablet: widths grow with u, about 2.13, and the date's height with
    // f, 1.536. The button's left edge, 45 units from the right, lands at 768 - 96 = 672.
    const double u = 768.0 / 360, f = 768.0 / 500;
    EXPECT_EQ(pad->nameLabel()->font().size(), 20);
    EXPECT_EQ(pad->timeDateLabel()->font().size(), 18);
    EXPECT_EQ(pad->statusLabel()->font().size(), 18);
    EXPECT_EQ(pad->taskSize()->font().size(), 18);
    EXPECT_EQ(pad->timeDateLabel()->frame().size, (gfx::Size{85 * u, 14 * f}));
    EXPECT_EQ(pad->downloadBtn()->frame().origin.x, 768 - 45 * u);
}

TEST_F(AsmTableViewCellTest, TheSenderComesFromTheStoredClassListAndTheDeadlineFollowsIt) {
    // The list holds two traps. Teacher "t2" also appears under class "c2", which comes first but
    // is not the record's class, and twice under "c1", where the first entry must win.
    base::UserDefaults::standard().set(
        frame::defaultsKey::kClassList,
        base::Json::parse(R"([{"classId": "c2", "teacherList": [{"teacherId": "t2", "teacherName": "别班"}]},
                              {"classId": "c1", "teacherList": [{"teacherId": "t2", "teacherName": "李老师"},
                                                                {"teacherId": "t2", "teacherName": "重名"}]}])"));
    auto row = cell();
    auto r = record("2");
    row->setCellWithStuAsm(r);
    EXPECT_EQ(row->fromUserName()->text(), "李老师");
    // Measured with the same font and height as the cell uses, so the expectation holds whatever
    // the font's metrics are.
    const double width = gfx::TextLayout::boundingSize("李老师", gfx::Font::systemFont(13), {0, 11}).width;
    EXPECT_EQ(row->fromUserName()->frame(), (gfx::Rect{60, 18 + 80.0 / 3, width, 11}));
    // The deadline starts where the fitted sender ends, at 60 plus the measured width. Its own
    // width is 0.8 of the name's 160, which gives 128.
    EXPECT_EQ(row->endTimeLabel()->frame(), (gfx::Rect{60 + width, 18 + 80.0 / 3, 128, 11}));
    EXPECT_EQ(row->endTimeLabel()->text(), "截止:12-10 20:53");
    EXPECT_EQ(row->timeDateLabel()->text(), "12-07");

    // Not among the class's teachers: no name, and the deadline starts at the name's edge.
    r.fromUserId = "nobody";
    r.finishTime = "1800000000";  // another year
    row->setCellWithStuAsm(r);
    EXPECT_EQ(row->fromUserName()->text(), "");
    EXPECT_EQ(row->endTimeLabel()->frame().origin.x, 60);
    EXPECT_EQ(row->endTimeLabel()->text(), "截止:27-01-15 08:00");

    // Without a stored class list, the same.
    base::UserDefaults::standard().remove(frame::defaultsKey::kClassList);
    // The sender is known again, so the missing list is the one reason left for an empty name.
    r.fromUserId = "t2";
    row->setCellWithStuAsm(r);
    EXPECT_EQ(row->fromUserName()->text(), "");
}

TEST_F(AsmTableViewCellTest, StatusWordsFlowersAndTheSizeLabel) {
    // sizeY is the top of the size label: it sits lower, at 62 instead of 49, for the sent-back
    // and finished codes "8" and "10".
    struct Case {
        std::string status, score, type, word;
        gfx::Color color;
        double sizeY;
        std::string flowers;
    };
    const gfx::Color red{1.0, 0.23, 0.19}, orange{0.97, 0.59, 0.27}, grey{0.65, 0.67, 0.67}, green{0.0, 0.69, 0.31};
    const Case cases[] = {
        {"1", "0", "5", "新到", red, 49, "-----"},    {"3", "0", "6", "进行中", orange, 49, "-----"},
        {"4", "0", "5", "已提交", grey, 49, "-----"}, {"8", "0", "5", "发回", orange, 62, "-----"},
        {"10", "3", "5", "完成", green, 62, "--***"}, {"10", "5", "5", "完成", green, 62, "*****"},
        {"2", "0", "4", "已读", green, 49, "-----"},  {"0", "0", "4", "新到", red, 49, "-----"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status + "/" + c.score + "/" + c.type);
        // A fresh row for each case, so a word or flower cannot be left over from the case before.
        // Rebinding one row is checked separately below.
        auto row = cell();
        row->setCellWithStuAsm(record(c.status, c.score, c.type));
        EXPECT_EQ(row->statusLabel()->text(), c.word);
        EXPECT_EQ(row->statusLabel()->textColor(), c.color);
        EXPECT_EQ(row->taskSize()->frame().origin, (gfx::Point{220, c.sizeY}));
        EXPECT_EQ(row->taskSize()->text(), "1.2M");
        EXPECT_EQ(flowers(*row), c.flowers);
    }
    // A score above five changes nothing through setScore; a row bound again shows
    // nothing of the row before: no word for a status outside the table, all five
    // flowers for a score above five.
    auto row = cell();
    row->setCellWithStuAsm(record("10", "3"));
    // setScore ignores 7 and keeps the three flowers, and 0 clears them. Binding a record with a
    // score of 7 shows five instead, so the two paths treat a high score differently.
    row->setScore(7);
    EXPECT_EQ(flowers(*row), "--***");
    row->setScore(0);
    EXPECT_EQ(flowers(*row), "-----");
    row->setCellWithStuAsm(record("7", "7"));
    EXPECT_EQ(row->statusLabel()->text(), "");
    EXPECT_EQ(flowers(*row), "*****");
}

// An absent time is left out, never drawn as 1970: no creation date, and no deadline
// without a finish time, even when a start or a time limit is set.
TEST_F(AsmTableViewCellTest, AbsentTimesAreLeftOut) {
    struct Case {
        std::optional<std::string> create, start, finish, limit;
        std::string date, deadline;
    };
    // An absent value, an empty text and "0" all count as no time. The last case sets a start and
    // a limit without a finish, and still no deadline may appear.
    const Case cases[] = {
        {"1765100000", "0", "1765400000", "0", "12-07", "截止:12-10 20:53"},
        {std::nullopt, std::nullopt, std::nullopt, std::nullopt, "", ""},
        {"", "", "", "", "", ""},
        {"0", "1765000000", "0", "30", "", ""},
    };
    // One row serves all the cases, so the dates drawn by the first must be cleared by the later
    // ones.
    auto row = cell();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.create.value_or("(absent)"));
        auto r = record("1");
        r.createTime = c.create;
        r.startTime = c.start;
        r.finishTime = c.finish;
        r.limitTime = c.limit;
        row->setCellWithStuAsm(r);
        EXPECT_EQ(row->timeDateLabel()->text(), c.date);
        EXPECT_EQ(row->endTimeLabel()->text(), c.deadline);
    }
}

TEST_F(AsmTableViewCellTest, DownloadStateAndATapOnTheButton) {
    // The row is placed in a visible window so that the driver's tap goes through the window to
    // the button, as a user's touch would.
    auto window = std::make_shared<ui::Window>(gfx::Rect{0, 0, 360, 640});
    window->makeKeyAndVisible();
    auto row = cell();
    window->addSubview(row);
    row->setCellWithStuAsm(record("1"));
    EXPECT_EQ(row->accessoryType(), ui::TableViewCellAccessoryType::None);
    EXPECT_TRUE(row->downloadBtn()->imageForState(ui::ControlStateNormal));
    EXPECT_TRUE(row->downloadBtn()->imageForState(ui::ControlStateApplication));
    // Nothing has been written for assignment "55" yet, so its path is free and the homework
    // counts as downloadable.
    EXPECT_TRUE(AsmTableViewCell::taskIsCanDownload(
        frame::StringHelper::gettaskIniPath(frame::Session::current().parent(), "55")));

    ui::TestDriver driver(window.get());
    ASSERT_TRUE(driver.tap(row->downloadBtn().get()));
    EXPECT_EQ(taps->tags, (std::vector<long>{7}));
    // The flash drops the button to 0.1 at once and restores it through the run loop. Advancing
    // the loop by 0.2 seconds lets that happen without real waiting.
    EXPECT_DOUBLE_EQ(row->downloadBtn()->alpha(), 0.1);
    base::RunLoop::main().advance(0.2);
    EXPECT_DOUBLE_EQ(row->downloadBtn()->alpha(), 1.0);
    EXPECT_TRUE(row->downloadIndicator()->isHidden());  // the row downloads nothing itself

    // The content does not matter to taskIsCanDownload, which asks only whether a file exists.
    ASSERT_TRUE(
        base::writeFileAtomic(frame::StringHelper::gettaskIniPath(frame::Session::current().parent(), "55"), "{}"));
    EXPECT_FALSE(AsmTableViewCell::taskIsCanDownload(
        frame::StringHelper::gettaskIniPath(frame::Session::current().parent(), "55")));
    // Bound again after the file appears, and the row now shows the disclosure arrow of a
    // downloaded homework.
    row->setCellWithStuAsm(record("1"));
    EXPECT_EQ(row->accessoryType(), ui::TableViewCellAccessoryType::DisclosureIndicator);
}

}  // namespace
}  // namespace homework
