/*
 * Checks the answer-window verdicts against tables of status, start, finish and current time. The
 * fixture supplies a manual clock and a status table in a folder of its own, and a helper turns
 * plain numbers into the text fields of a record. Each table row moves the clock, builds a record
 * and compares the verdicts. One test also stores rows, because past the deadline the verdict
 * depends on the stored row and not on the record passed in.
 */
#include "homework/AccessTool.h"

#include <gtest/gtest.h>

#include "homework/AsmStatus.h"
#include "platform/base/AppHome.h"
#include "platform/base/Clock.h"
#include "platform/base/testing/TestDir.h"

namespace homework {
namespace {

// 1700000000 is 13281250 * 128, so times near it round to multiples of 128.
constexpr double kBase = 1700000000;

class AccessToolTest : public ::testing::Test {
protected:
    // The home root moves to the test's folder before the database is created. The status table
    // must exist before a late record is judged, since verifyAsmTime then looks its row up.
    void SetUp() override {
        base::AppHome::setRoot(dir.path());
        db.createDataBaseWithUserName("parent");
        db.createTableWithObject(AsmMode(), kStatusTable);
        clock = std::make_shared<base::ManualClock>(kBase);
        base::setClock(clock);
    }
    // The clock is global, so the manual one is taken out again before the next test.
    void TearDown() override { base::setClock(nullptr); }
    AsmMode record(std::string status, double start, double finish) {
        AsmMode r;
        r.assignmentId = "42";
        r.statusId = status;
        r.startTime = base::numberText(start);
        r.finishTime = base::numberText(finish);
        return r;
    }
    // Declared ahead of db, so the folder outlives the database when the members are destroyed in
    // reverse order.
    base::TestDir dir;
    frame::DataBase db;
    std::shared_ptr<base::ManualClock> clock;
};

TEST_F(AccessToolTest, VerdictTable) {
    struct Case {
        const char* what;
        std::string status;
        double start, finish, now;
        int verdict;
    };
    // Offsets of 1280 are ten steps of 128, so those times survive the rounding to float exactly.
    // Cases with a status of 4 or more return before any time is read.
    const Case cases[] = {
        {"submitted", "4", kBase - 1000, kBase + 1000, kBase, 2},
        {"finished", "10", kBase + 5000, kBase + 9000, kBase, 2},
        // No start opens now, no finish sets no deadline.
        {"no start", "1", 0, kBase + 1280, kBase, 3},
        {"no start, past the finish", "2", 0, kBase - 1280, kBase, 1},
        {"no finish", "1", kBase - 1280, 0, kBase, 3},
        {"no finish, years later", "2", kBase - 1280, 0, kBase * 1.5, 3},
        {"no finish, not open", "0", kBase + 1280, 0, kBase, 0},
        {"no times at all", "1", 0, 0, kBase, 3},
        {"no times, submitted", "4", 0, 0, kBase, 2},
        {"not open", "0", kBase + 1280, kBase + 2560, kBase, 0},
        {"inside", "2", kBase - 1280, kBase + 1280, kBase, 3},
        {"exactly on start", "1", kBase, kBase + 1280, kBase, 2},
        {"exactly on finish", "1", kBase - 1280, kBase + 1280, kBase + 1280, 2},
        // 65 s past a multiple of 128 reads as the next one: still open 30 s after.
        {"rounded finish", "2", kBase - 1280, kBase + 65, kBase + 95, 3},
        {"start rounded to now", "1", kBase + 20, kBase + 1280, kBase, 2},
        {"past, no row", "2", kBase - 2560, kBase - 1280, kBase, 1},
    };
    for (const auto& c : cases) {
        clock->set(c.now);
        EXPECT_EQ(AccessTool::verifyAsmTime(record(c.status, c.start, c.finish), db), c.verdict) << c.what;
    }
}

TEST_F(AccessToolTest, PastTheDeadlineTheRowsBeginTimeDecides) {
    const AsmMode late = record("2", kBase - 2560, kBase - 1280);
    struct Case {
        std::optional<std::string> rowBegin;
        int verdict;
    };
    // The row without a begin time follows one that has it, so a replacement that kept the old
    // value would give 4 instead of 1.
    const Case cases[] = {{"0", 1}, {"1699990000", 4}, {std::nullopt, 1}};
    for (const auto& c : cases) {
        AsmMode row = late;
        row.beginAnswerTime = c.rowBegin;
        AsmStatus::replaceRow(row, db);
        AsmMode shown = late;
        shown.beginAnswerTime = "1699990000";  // the record's own time is not what counts
        EXPECT_EQ(AccessTool::verifyAsmTime(shown, db), c.verdict) << c.rowBegin.value_or("(none)");
    }
}

TEST_F(AccessToolTest, AccessAndTimeOutVerdicts) {
    struct Case {
        const char* what;
        std::string status;
        double start, finish, now;
        int access, timeOut;
    };
    // verifyTimeIsOut doesn't look at the status, so a submitted record past its finish gives 2
    // where verifyAccess gives 0. The untimed case relies on a finish of 0 being written as
    // exactly "0", which that method compares as text.
    const Case cases[] = {
        {"submitted", "4", kBase - 1280, kBase - 128, kBase, 0, 2},
        {"untimed", "1", 0, 0, kBase, 0, 0},
        {"past the finish", "2", kBase - 2560, kBase - 1280, kBase, 2, 2},
        {"before the start", "0", kBase + 1280, kBase + 2560, kBase, 1, 0},
        {"inside", "2", kBase - 1280, kBase + 1280, kBase, 4, 0},
        {"no finish, started", "2", kBase - 1280, 0, kBase, 4, 0},
        {"no start, not finished", "1", 0, kBase + 1280, kBase, 4, 0},
        // The access test reads the finish in single precision (kBase + 65 reads as
        // kBase + 128), the time-out test in double precision.
        {"rounded finish", "2", kBase - 1280, kBase + 65, kBase + 95, 4, 2},
    };
    for (const auto& c : cases) {
        clock->set(c.now);
        const AsmMode r = record(c.status, c.start, c.finish);
        EXPECT_EQ(AccessTool::verifyAccess(r), c.access) << c.what;
        EXPECT_EQ(AccessTool::verifyTimeIsOut(r), c.timeOut) << c.what;
    }
}

}  // namespace
}  // namespace homework
