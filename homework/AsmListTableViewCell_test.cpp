/*
 * Drives one 360 by 80 cell through binding, download states and taps, and reads the result back
 * from its views. The fixture replaces the clock, run loop, home directory and screen, which are
 * global, before it makes the cell. Several tests bind the same cell repeatedly, so anything left
 * over from an earlier row shows up as a failure.
 */
#include "homework/AsmListTableViewCell.h"

#include <gtest/gtest.h>

#include "frame/Session.h"
#include "frame/StringHelper.h"
#include "platform/base/AppHome.h"
#include "platform/base/Clock.h"
#include "platform/base/DateFormat.h"
#include "platform/base/Files.h"
#include "platform/base/Json.h"
#include "platform/base/RunLoop.h"
#include "platform/base/testing/TestDir.h"
#include "platform/ui/Screen.h"

namespace homework {
namespace {

// Stands in for the list and keeps the index of every reported tap in order.
struct ListTaps : AsmListTableDelegate {
    std::vector<long> rows;
    void DownLoadAsm(long index) override { rows.push_back(index); }
};

class AsmListCellTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The current year decides whether a deadline shows its year, so the time has to be fixed
        // for the expected texts to hold.
        base::setClock(std::make_shared<base::ManualClock>(1765300000.0));  // 2025
        base::RunLoop::main().reset();
        base::AppHome::setRoot(dir.path());
        // The screen has to be ready before the cell is made, since the constructor takes its
        // scale units from the screen width.
        ui::Screen::main().reset();
        taps = std::make_shared<ListTaps>();
        // The cell holds the delegate only weakly; the fixture's taps member keeps it alive.
        cell = std::make_shared<AsmListTableViewCell>(frame::Session::current(), ui::TableViewCellStyle::Default,
                                                      "cellIdentifier", gfx::Rect{0, 0, 360, 80}, taps);
    }
    void TearDown() override {
        // Work still queued by a tap's fade must not run into the next test.
        base::RunLoop::main().reset();
        base::setClock(nullptr);
    }
    // A record whose creation time lies before the fixed clock and whose finish time lies after
    // it, all in December 2025. Tests change just the fields they are about.
    AsmMode record(std::string status, std::string type = "5", std::string score = "0") {
        AsmMode r;
        r.assignmentId = "31";
        r.assignmentName = "口算";
        r.statusId = status;
        r.assignmentType = type;
        r.studentScore = score;
        r.createTime = "1765000000";
        r.startTime = "1765000000";
        r.finishTime = "1765400000";
        r.assignmentZipSize = "0.2M";
        return r;
    }
    base::TestDir dir;
    std::shared_ptr<ListTaps> taps;
    std::shared_ptr<AsmListTableViewCell> cell;
};

TEST_F(AsmListCellTest, StatusWordsAndColoursByCode) {
    struct Case {
        std::string status, type, score, word;
    };
    // Code 10 needs a score of at least 1 to show its word, hence the 2. The last two rows are
    // type 4, where a code above 1 reads as 已读 and a lower one as 新到.
    const Case cases[] = {
        {"0", "5", "0", "新到"},   {"1", "6", "0", "新到"},   {"2", "5", "0", "进行中"}, {"3", "5", "0", "进行中"},
        {"4", "5", "0", "已提交"}, {"5", "5", "0", "已提交"}, {"8", "5", "0", "发回"},   {"9", "5", "0", "发回"},
        {"10", "5", "2", "完成"},  {"2", "4", "0", "已读"},   {"1", "4", "0", "新到"},
    };
    for (const auto& c : cases) {
        AsmMode r = record(c.status, c.type, c.score);
        cell->setCellWithAsm(r, 0);
        EXPECT_EQ(cell->statusLabel()->text(), c.word) << c.status << "/" << c.type;
    }
}

// A cell bound to another row shows nothing of the one before: a code outside the
// table shows no word, more than five flowers show all five, and a download's ring
// starts empty.
TEST_F(AsmListCellTest, ARowBoundAgainShowsNothingOfTheRowBefore) {
    // Leaves a word, three flowers and a ring at 70 of 100 behind for the later rows to clear.
    AsmMode before = record("8", "5", "3");
    before.isDowning = true;
    cell->setCellWithAsm(before, 0);
    cell->SetCellDownStatus(before);
    cell->SetDownExpecteToRead(100, 70);
    for (const char* code : {"7", "10"}) {  // unknown; finished without a score
        AsmMode next = record(code, "5", "0");
        cell->setCellWithAsm(next, 1);
        EXPECT_EQ(cell->statusLabel()->text(), "") << code;
    }
    // The row before had a score of 0 and emptied all five flowers. setScore ignores a 7, so they
    // fill again only because bind lowers it to 5 first.
    AsmMode many = record("10", "5", "7");
    many.isDowning = true;
    cell->setCellWithAsm(many, 2);
    cell->SetCellDownStatus(many);
    EXPECT_EQ(cell->statusLabel()->text(), "完成");
    for (int p = 0; p < 5; ++p) EXPECT_TRUE(cell->flowerShown(p)) << p;
    // Binding reset the ring, and SetCellDownStatus shows it without touching its progress.
    EXPECT_EQ(cell->downloadIndicator()->progress(), 0);
}

TEST_F(AsmListCellTest, FlowersFillFromTheRightAndSixOrMoreChangesNothing) {
    cell->setScore(3);
    // With a score of 3 the first filled position is 5 - 3 = 2, so positions 2, 3 and 4 show a
    // flower.
    for (int p = 0; p < 5; ++p) EXPECT_EQ(cell->flowerShown(p), p >= 2) << p;
    // Called directly, without bind's cap, a 7 returns early and the three flowers stay.
    cell->setScore(7);
    for (int p = 0; p < 5; ++p) EXPECT_EQ(cell->flowerShown(p), p >= 2) << p;
    cell->setScore(0);
    for (int p = 0; p < 5; ++p) EXPECT_FALSE(cell->flowerShown(p));
}

TEST_F(AsmListCellTest, TheDeadlineIsDrawnOnlyWhenThereIsOneWithTheYearOnlyForAnotherYear) {
    struct Case {
        const char *start, *finish;
        std::string deadline;
    };
    const std::string thisYear = "截止:" + base::DateFormat::format(1765400000, "MM-dd HH:mm");
    // The start time varies only to show that it has no say: the finish time alone decides whether
    // a deadline is drawn.
    const Case cases[] = {
        {"1765000000", "1765400000", thisYear},
        {"1765000000", "1800000000", "截止:" + base::DateFormat::format(1800000000, "yyyy-MM-dd HH:mm")},  // 2027
        {"0", "1765400000", thisYear},  // open from the start, with a deadline
        {"1765000000", "0", ""},        // no deadline
        {"0", "0", ""},                 // untimed
        {"", "", ""},                   // absent altogether
    };
    AsmMode r = record("1");
    for (const auto& c : cases) {
        // The empty texts are present but hold no digits; intOf gives 0 for them just as for a
        // missing field.
        r.startTime = c.start;
        r.finishTime = c.finish;
        cell->setCellWithAsm(r, 0);
        EXPECT_EQ(cell->endTimeLabel()->text(), c.deadline) << c.start << "/" << c.finish;
        // The creation time is the same throughout, so a blank deadline must not blank the date
        // beside it.
        EXPECT_EQ(cell->timeDateLabel()->text(), base::DateFormat::format(1765000000, "MM-dd"));
    }
}

// The creation date as the list reply gives it: a homework without one shows no
// date, never "01-01".
TEST_F(AsmListCellTest, AnAbsentCreationTimeShowsNoDate) {
    struct Case {
        const char* name;
        std::optional<base::Json> createTime;  // none: the key is left out
        std::string date;
    };
    // Null is dropped while the entry is read, the number 0 is kept as the text "0", and the empty
    // text stays empty; all of them reach bind as 0.
    const Case cases[] = {
        {"absent", std::nullopt, ""},
        {"null", base::Json(nullptr), ""},
        {"\"0\"", "0", ""},
        {"0", 0, ""},
        {"\"\"", "", ""},
        {"a time", "1765000000", base::DateFormat::format(1765000000, "MM-dd")},
    };
    for (const auto& c : cases) {
        base::Json entry = {{"assignmentId", "31"},
                            {"assignmentName", "口算"},
                            {"statusId", "1"},
                            {"assignmentType", "5"},
                            {"finishTime", "1765400000"}};
        if (c.createTime) entry["createTime"] = *c.createTime;
        // Goes through the reply parser instead of record(), because the JSON forms differ only
        // there.
        AsmMode r = AsmMode::fromReplyEntry(entry);
        cell->setCellWithAsm(r, 0);
        EXPECT_EQ(cell->timeDateLabel()->text(), c.date) << c.name;
        // The deadline has its own condition and must survive a missing creation time.
        EXPECT_FALSE(cell->endTimeLabel()->text().empty()) << c.name;
    }
}

TEST_F(AsmListCellTest, SentBackMovesTheSizeBelowTheStatus) {
    AsmMode r = record("1");
    cell->setCellWithAsm(r, 0);
    // Binding never moves the status label, so its bottom edge serves as the reference for both
    // layouts.
    const double statusBottom = cell->statusLabel()->frame().maxY();
    const double s = ui::Screen::main().bounds().size.width / 360;
    EXPECT_DOUBLE_EQ(cell->taskSize()->frame().origin.y, statusBottom - s);
    r.statusId = "8";
    cell->setCellWithAsm(r, 0);
    // Code 8 moves the size from one unit above that edge to 12 points below it.
    EXPECT_DOUBLE_EQ(cell->taskSize()->frame().origin.y, statusBottom + 12);
    EXPECT_EQ(cell->taskSize()->text(), "0.2M");
}

TEST_F(AsmListCellTest, DownloadStateFollowsThePackageDescription) {
    AsmMode r = record("0");
    r.isDowning = true;
    cell->SetCellDownStatus(r);
    EXPECT_FALSE(cell->downloadIndicator()->isHidden());
    EXPECT_TRUE(cell->downloadBtn()->isHidden());
    // 50 of 200 bytes gives 0.25.
    cell->SetDownExpecteToRead(200, 50);
    EXPECT_DOUBLE_EQ(cell->downloadIndicator()->progress(), 0.25);

    // With no download running and no file in the fresh directory, the button comes back.
    r.isDowning = false;
    cell->SetCellDownStatus(r);
    EXPECT_FALSE(r.isDown);
    EXPECT_FALSE(cell->downloadBtn()->isHidden());
    EXPECT_TRUE(cell->downloadIndicator()->isHidden());
    EXPECT_EQ(cell->accessoryType(), ui::TableViewCellAccessoryType::None);

    // The path uses the same session parent and assignment id as the cell. Only the file's
    // existence counts, so an empty object will do.
    ASSERT_TRUE(
        base::writeFileAtomic(frame::StringHelper::gettaskIniPath(frame::Session::current().parent(), "31"), "{}"));
    cell->SetCellDownStatus(r);
    EXPECT_TRUE(r.isDown);
    EXPECT_TRUE(cell->downloadBtn()->isHidden());
    EXPECT_EQ(cell->accessoryType(), ui::TableViewCellAccessoryType::DisclosureIndicator);
}

TEST_F(AsmListCellTest, TheButtonReportsItsRowAtOnce) {
    AsmMode r = record("0");
    // The 4 becomes the button's tag, which BtnClick reads back as the row.
    cell->setCellWithAsm(r, 4);
    cell->BtnClick();
    EXPECT_EQ(taps->rows, std::vector<long>{4});
    // The tap is reported and the fade's target value is set before the run loop moves. Advancing
    // 0.2 s passes the 0.1 s fade, so its completion restores full opacity.
    EXPECT_DOUBLE_EQ(cell->downloadBtn()->alpha(), 0.1);
    base::RunLoop::main().advance(0.2);
    EXPECT_DOUBLE_EQ(cell->downloadBtn()->alpha(), 1.0);
}

}  // namespace
}  // namespace homework
