/*
 * Runs the status rules against a real table in a test directory, and checks how AsmMode turns
 * texts, rows and reply entries into fields. The fixture signs nothing in: it opens a database,
 * creates the status table and builds small records. The table-driven tests feed each case through
 * the calls in the order the rules expect, merge before localSync and the question step before the
 * answer step.
 */
#include "homework/AsmStatus.h"

#include <gtest/gtest.h>

#include "platform/base/AppHome.h"
#include "platform/base/Json.h"
#include "platform/base/testing/TestDir.h"

namespace homework {
namespace {

class AsmStatusTest : public ::testing::Test {
protected:
    void SetUp() override {
        base::AppHome::setRoot(dir.path());
        db.createDataBaseWithUserName("parent");
        ASSERT_TRUE(db.createTableWithObject(AsmMode(), kStatusTable));
    }
    AsmMode record(std::string id, std::string status, std::optional<std::string> begin = {}) {
        AsmMode r;
        r.assignmentId = id;
        r.statusId = status;
        r.assignmentName = "t" + id;
        r.beginAnswerTime = begin;
        return r;
    }
    std::vector<frame::Row> rows() { return db.selectAllItemInTable(kStatusTable, AsmMode::classInfo()); }
    base::TestDir dir;
    frame::DataBase db;
};

// Both calls get the same snapshot. With row "3" and server "0", merge leaves "0" and localSync
// raises it to "3". With row "3" and server "2", neither acts, since 2 is not above 3 for merge
// and not at or below 1 for localSync, so record and row keep different codes.
TEST_F(AsmStatusTest, MergeAndLocalSyncFollowTheRowTable) {
    struct Case {
        std::optional<std::string> rowStatus;  // none: no row
        std::string server;
        std::string shown;                 // after merge and local sync
        std::string rowAfter;              // row's status afterwards ("" no row)
        std::optional<std::string> begin;  // record's begin time afterwards
    };
    const Case cases[] = {
        {"2", "1", "2", "2", "1700000100"}, {"2", "4", "4", "4", "1700000100"}, {"3", "0", "3", "3", "1700000100"},
        {"3", "2", "2", "3", "1700000100"}, {std::nullopt, "1", "1", "", "9"},  {"4", "8", "8", "8", "1700000100"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.server + " over " + c.rowStatus.value_or("none"));
        // Each case starts from an empty table; otherwise the row left by the previous case would
        // decide the result.
        db.deleteTable(kStatusTable, "assignmentId", std::string("7"));
        if (c.rowStatus) {
            auto row = record("7", *c.rowStatus, "1700000100");
            db.insertWithObject(row, kStatusTable);
        }
        // The server's begin time "9" differs from the row's, so the check below tells which of
        // the two survived. It stays only in the case without a row.
        std::vector<AsmMode> records{record("7", c.server, "9")};
        const auto before = rows();
        AsmStatus::merge(records, before, db);
        AsmStatus::localSync(records, before);
        EXPECT_EQ(records[0].statusId, c.shown);
        EXPECT_EQ(records[0].beginAnswerTime, c.begin);
        const auto after = rows();
        if (c.rowAfter.empty()) {
            EXPECT_TRUE(after.empty());
        } else {
            ASSERT_EQ(after.size(), 1u);
            EXPECT_EQ(after[0].at("statusId"), c.rowAfter);
        }
    }
}

TEST_F(AsmStatusTest, ARowWithoutBeginTimeClearsTheServerOne) {
    auto row = record("5", "2");
    db.insertWithObject(row, kStatusTable);
    std::vector<AsmMode> records{record("5", "1", "1700000000")};
    AsmStatus::merge(records, rows(), db);
    EXPECT_FALSE(records[0].beginAnswerTime);
}

// Codes 4 and above ask for the answer package even when the question step changes nothing, as
// "10" shows. "8" becomes "9" in the first step and "10" in the second.
TEST_F(AsmStatusTest, PackageStepsMoveOneCodeAtATime) {
    struct Case {
        std::string before, afterQuestion;
        bool fetchAnswers;
        std::string afterAnswers;
    };
    const Case cases[] = {
        {"0", "1", false, "1"}, {"1", "1", false, "1"}, {"2", "2", false, "2"}, {"3", "3", false, "3"},
        {"4", "4", true, "4"},  {"5", "5", true, "5"},  {"8", "9", true, "10"}, {"10", "10", true, "10"},
    };
    for (const auto& c : cases) {
        AsmMode r = record("1", c.before);
        EXPECT_EQ(AsmStatus::afterQuestionPackage(r), c.fetchAnswers) << c.before;
        EXPECT_EQ(r.statusId, c.afterQuestion) << c.before;
        AsmStatus::afterAnswerPackage(r);
        EXPECT_EQ(r.statusId, c.afterAnswers) << c.before;
    }
    AsmMode sentBack = record("1", "8");
    AsmStatus::afterAnswerPackage(sentBack);
    EXPECT_EQ(sentBack.statusId, "9");  // not "10": one step per reading
}

TEST_F(AsmStatusTest, RowsRoundTripWithFlagsAndOnlyZeroOrOneSetsAFlag) {
    AsmMode r = record("3", "1");
    r.isDown = true;
    // Stored twice on purpose: the second call must replace the first row, not add another.
    AsmStatus::replaceRow(r, db);
    AsmStatus::replaceRow(r, db);
    auto all = rows();
    ASSERT_EQ(all.size(), 1u);
    AsmMode back;
    back.setValuesForKeysWithDictionary(all[0]);
    EXPECT_TRUE(back.isDown);
    EXPECT_FALSE(back.notShow);
    EXPECT_EQ(back.assignmentName, "t3");

    // A text other than "0" or "1" leaves the flag as it was: "yes" keeps isDown true and "2"
    // keeps isDowning false.
    AsmMode flags;
    flags.isDown = true;
    flags.setValuesForKeysWithDictionary({{"isDown", "yes"}, {"notShow", "1"}, {"isDowning", "2"}});
    EXPECT_TRUE(flags.isDown);
    EXPECT_TRUE(flags.notShow);
    EXPECT_FALSE(flags.isDowning);
}

TEST(AsmModeTest, ReplyEntriesTakeTextsAndNumbersOnly) {
    // Numbers are kept as their text, so 12 reads as "12", while null, an array and an object
    // leave their fields empty. isDown is a local flag, and a reply cannot set it.
    auto entry = base::parseJson(R"({"assignmentId": 12, "statusId": "8", "assignmentName": null,
        "studentScore": [3], "classId": {"a": 1}, "finishTime": 1700000000, "unknown": "x",
        "isDown": "1"})");
    ASSERT_TRUE(entry);
    AsmMode r = AsmMode::fromReplyEntry(*entry);
    EXPECT_EQ(r.assignmentId, "12");
    EXPECT_EQ(r.statusId, "8");
    EXPECT_FALSE(r.assignmentName);
    EXPECT_FALSE(r.studentScore);
    EXPECT_FALSE(r.classId);
    EXPECT_EQ(r.finishTime, "1700000000");
    EXPECT_FALSE(r.isDown);
}

TEST(AsmModeTest, IntegerReadingTakesTheLeadingIntegerSaturated) {
    // Text without a leading integer gives 0, the same as no text, and values beyond the int range
    // stop at its limits instead of wrapping.
    const std::pair<std::optional<std::string>, int> cases[] = {
        {"10", 10},
        {"  -3x", -3},
        {"abc", 0},
        {std::nullopt, 0},
        {"", 0},
        {"99999999999", INT32_MAX},
        {"-99999999999", INT32_MIN},
        {"+7", 7},
    };
    for (const auto& [text, value] : cases) EXPECT_EQ(intOf(text), value) << text.value_or("(none)");
}

}  // namespace
}  // namespace homework
