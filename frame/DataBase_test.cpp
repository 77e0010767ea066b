/*
 * Exercises the per-user SQLite store against real database files under a test folder, checking
 * both the exact SQL text and the rows that come back. SetUp moves the app's home into that folder
 * and records the statements the store reports; a test then calls open() to choose the account
 * "acct" and create the "Status" table before it writes or reads. Later tests put a damaged or
 * locked file in the store's way and judge the outcome from log lines, the files on disk and the
 * surviving rows.
 */
#include "frame/DataBase.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <thread>

#include "platform/base/AppHome.h"
#include "frame/StringHelper.h"
#include "platform/base/Files.h"
#include "platform/base/Json.h"
#include "platform/base/Log.h"
#include "platform/base/testing/TestDir.h"

namespace frame {
namespace {

// A homework-status-like record: text fields and two flags.
struct StatusRecord : RecordOf<StatusRecord> {
    // The optional fields can be null, and a null is left out of inserts and updates. The two
    // flags have no null state, so an insert always carries them.
    std::optional<std::string> assignmentId;
    std::optional<std::string> statusId;
    std::optional<std::string> title;
    bool isDown = false;
    bool isNew = false;

    // The order of registration is the order of the columns in the statement texts the tests
    // compare, so moving or renaming an entry here breaks those comparisons.
    static const RecordTable<StatusRecord>& table() {
        static const RecordTable<StatusRecord> t = RecordTable<StatusRecord>()
                                                       .string("assignmentId", &StatusRecord::assignmentId)
                                                       .string("statusId", &StatusRecord::statusId)
                                                       .string("title", &StatusRecord::title)
                                                       .boolean("isDown", &StatusRecord::isDown)
                                                       .boolean("isNew", &StatusRecord::isNew);
        return t;
    }
};

// A record class without fields, used to show that a table with no columns cannot be created.
struct EmptyRecord : RecordOf<EmptyRecord> {
    static const RecordTable<EmptyRecord>& table() {
        static const RecordTable<EmptyRecord> t;
        return t;
    }
};

// Builds a record in one expression; an argument of nullopt leaves that field null, which is
// different from passing an empty string. isNew is not a parameter and stays false.
StatusRecord status(std::optional<std::string> id, std::optional<std::string> statusId,
                    std::optional<std::string> title = std::nullopt, bool down = false) {
    StatusRecord r;
    r.assignmentId = std::move(id);
    r.statusId = std::move(statusId);
    r.title = std::move(title);
    r.isDown = down;
    return r;
}

class DataBaseTest : public ::testing::Test {
protected:
    void SetUp() override {
        base::AppHome::setRoot(dir.path());
        db.setStatementObserver([this](const std::string& sql) { statements.push_back(sql); });
    }
    // The ASSERT ends only this helper when the table cannot be made; the calling test records the
    // failure but still runs on.
    void open() {
        db.createDataBaseWithUserName("acct");
        ASSERT_TRUE(db.createTableWithObject(StatusRecord(), "Status"));
    }
    const RecordClass& cls() { return StatusRecord::classInfo(); }

    // Declared before db, so it is destroyed after it: members go in reverse order, and the folder
    // outlives the store that keeps its file there.
    base::TestDir dir;
    DataBase db;
    std::vector<std::string> statements;
};

TEST_F(DataBaseTest, BeforeAnyUserEveryOperationIsEmptyAndTouchesNothing) {
    EXPECT_FALSE(db.createTableWithObject(StatusRecord(), "Status"));
    db.insertWithObject(status("1", "0"), "Status");
    db.updateWithObject(status("1", "2"), "Status", std::nullopt, std::nullopt);
    db.deleteTable("Status");
    EXPECT_TRUE(db.selectAllItemInTable("Status", cls()).empty());
    EXPECT_TRUE(db.selectTable("Status", cls(), "assignmentId", "1").empty());
    EXPECT_FALSE(db.selectTableWhichSeg("Status", "statusId", "assignmentId", "1"));
    EXPECT_TRUE(statements.empty());
    // value_or turns a caches folder that cannot be listed into an empty list, so a folder that
    // was never made passes as well as one without files.
    EXPECT_TRUE(base::listFolder(base::AppHome::caches()).value_or({}).empty());
}

TEST_F(DataBaseTest, FileIsNamedByTheGivenNameMadeOneComponent) {
    db.createDataBaseWithUserName("a/b");
    EXPECT_EQ(db.databasePath(), base::AppHome::caches() / "vellomar_a_b.db");
    EXPECT_TRUE(base::exists(base::AppHome::caches() / "vellomar_a_b.db"));
    db.createDataBaseWithUserName("..");
    // The name ".." becomes a single "_", which follows the "_" of the fixed prefix; hence the two
    // underscores. The result stays inside the caches folder instead of climbing out of it.
    EXPECT_EQ(db.databasePath(), base::AppHome::caches() / "vellomar__.db");
}

TEST_F(DataBaseTest, CreateTableDeclaresOwnFieldsInOrderAndKeepsAnExistingTable) {
    open();
    EXPECT_EQ(statements.back(),
              "CREATE TABLE IF NOT EXISTS \"Status\" (\"assignmentId\" text,\"statusId\" text,"
              "\"title\" text,\"isDown\" text,\"isNew\" text)");
    db.insertWithObject(status("1", "0"), "Status");
    // Creating the table again succeeds and must leave the row inserted above in place, which the
    // count of one confirms.
    EXPECT_TRUE(db.createTableWithObject(StatusRecord(), "Status"));
    EXPECT_EQ(db.selectAllItemInTable("Status", cls()).size(), 1u);
    // SQLite accepts no table without columns, so this is the case where creation returns false
    // although a store is open.
    EXPECT_FALSE(db.createTableWithObject(EmptyRecord(), "Nothing"));
}

TEST_F(DataBaseTest, InsertWritesNonNullFieldsAndFlagsReadBackAsText) {
    open();
    // Null and empty part ways here: the title is null and its column is missing from the INSERT,
    // while the empty statusId is bound and reads back as "". The flags true and false read back
    // as "1" and "0".
    db.insertWithObject(status("7", "", std::nullopt, true), "Status");
    EXPECT_EQ(statements.back(),
              "INSERT INTO \"Status\" (\"assignmentId\",\"statusId\",\"isDown\",\"isNew\") "
              "VALUES (?,?,?,?)");
    auto rows = db.selectAllItemInTable("Status", cls());
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0], (Row{{"assignmentId", "7"}, {"statusId", ""}, {"isDown", "1"}, {"isNew", "0"}}));

    // A record whose values are all null makes an insert without columns: no row.
    db.createTableWithObject(HelperRecord(), "UserInfo");
    db.insertWithObject(HelperRecord(), "UserInfo");
    EXPECT_TRUE(db.selectAllItemInTable("UserInfo", HelperRecord::classInfo()).empty());
}

TEST_F(DataBaseTest, UpdateWritesOnlyTextFieldsAndWithoutConditionEveryRow) {
    open();
    db.insertWithObject(status("1", "0", "a"), "Status");
    db.insertWithObject(status("2", "0", "b"), "Status");

    // Of the five fields only statusId reaches the SET list: assignmentId is the condition column,
    // title is null, and isDown and isNew are flags.
    db.updateWithObject(status("1", "4", std::nullopt, true), "Status", "assignmentId", "1");
    EXPECT_EQ(statements.back(), "UPDATE \"Status\" SET \"statusId\" = ? WHERE \"assignmentId\" = ?");
    auto one = db.selectTable("Status", cls(), "assignmentId", "1");
    EXPECT_EQ(one.at("statusId"), "4");
    EXPECT_EQ(one.at("title"), "a");   // null: not written
    EXPECT_EQ(one.at("isDown"), "0");  // flags are never written by an update
    EXPECT_EQ(db.selectTable("Status", cls(), "assignmentId", "2").at("statusId"), "0");

    // No condition value: the statement has no WHERE and changes every row.
    db.updateWithObject(status(std::nullopt, "9"), "Status", "assignmentId", std::nullopt);
    EXPECT_EQ(statements.back(), "UPDATE \"Status\" SET \"statusId\" = ?");
    for (const auto& row : db.selectAllItemInTable("Status", cls())) EXPECT_EQ(row.at("statusId"), "9");

    // Nothing qualifies: the statement fails and no row changes.
    StatusRecord flagsOnly;
    flagsOnly.isNew = true;
    db.updateWithObject(flagsOnly, "Status", std::nullopt, std::nullopt);
    for (const auto& row : db.selectAllItemInTable("Status", cls())) EXPECT_EQ(row.at("isNew"), "0");
}

TEST_F(DataBaseTest, SelectsReturnLastRowListsOrNull) {
    open();
    db.insertWithObject(status("1", "0", "first"), "Status");
    db.insertWithObject(status("1", "3"), "Status");
    db.insertWithObject(status("2", "5"), "Status");

    // One map for all matches: the second row wins, and its NULL title removes
    // the first row's.
    EXPECT_EQ(db.selectTable("Status", cls(), "assignmentId", "1"),
              (Row{{"assignmentId", "1"}, {"statusId", "3"}, {"isDown", "0"}, {"isNew", "0"}}));
    EXPECT_TRUE(db.selectTable("Status", cls(), "assignmentId", "9").empty());
    // The list form keeps both matching rows apart, where selectTable above merged them into one
    // map.
    EXPECT_EQ(db.selectItemsInTable("Status", cls(), "assignmentId", "1").size(), 2u);
    // Two rows match, with statusId "0" and then "3"; the later one is returned.
    EXPECT_EQ(db.selectTableWhichSeg("Status", "statusId", "assignmentId", "1"), "3");
    // The row exists but its title is NULL, and the next call names a table that does not exist.
    // Both give null, so a caller cannot tell these cases apart.
    EXPECT_EQ(db.selectTableWhichSeg("Status", "title", "assignmentId", "2"), std::nullopt);
    EXPECT_EQ(db.selectTableWhichSeg("Missing", "statusId", "assignmentId", "1"), std::nullopt);

    // A field the table lacks is left out of the row.
    EXPECT_EQ(db.selectAllItemInTable("Status", HelperRecord::classInfo()), (std::vector<Row>(3)));
}

TEST_F(DataBaseTest, DeletesAndDropsAreSilent) {
    open();
    db.insertWithObject(status("1", "0"), "Status");
    db.insertWithObject(status("2", "0"), "Status");
    db.deleteTable("Status", "assignmentId", "1");
    auto rows = db.selectAllItemInTable("Status", cls());
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].at("assignmentId"), "2");
    // Dropping a table that is not there fails inside SQLite without any sign to the caller. The
    // observer still receives the text, so the check below proves the statement was attempted.
    db.deleteTable("NoSuchTable");
    EXPECT_EQ(statements.back(), "DROP TABLE \"NoSuchTable\"");
    db.deleteTable("Status");
    EXPECT_TRUE(db.selectAllItemInTable("Status", cls()).empty());
}

TEST_F(DataBaseTest, NamesWithQuotesOrSpacesStayOneIdentifier) {
    open();
    db.insertWithObject(status("1", "0"), "Status");
    // The third name would, if its inner quotes were not doubled, end the identifier after x and
    // go on as a second statement dropping "Status". Doubled, it is merely an odd table name, and
    // the row count after the loop shows that "Status" survived.
    for (std::string name : {"answer_1 2", "odd\"name", "x\" (a text); DROP TABLE \"Status"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(db.createTableWithObject(StatusRecord(), name));
        db.insertWithObject(status("5", "1"), name);
        EXPECT_EQ(db.selectAllItemInTable(name, cls()).size(), 1u);
        db.deleteTable(name);
        EXPECT_TRUE(db.selectAllItemInTable(name, cls()).empty());
    }
    EXPECT_EQ(db.selectAllItemInTable("Status", cls()).size(), 1u);
    // A value never becomes statement text.
    EXPECT_TRUE(db.selectTable("Status", cls(), "assignmentId", "1' OR '1'='1").empty());
}

TEST_F(DataBaseTest, SignInRecordKeepsTheFirstRowWithoutToken) {
    HelperRecord session;
    session.tokenId = "secret-token";
    session.userId = "u1";
    session.userName = "Name";
    session.account = "acct";
    db.keepSignInRecord(session);
    // The second call uses the same account but another user and token. The table already has its
    // row, so nothing of this session is written and u1 stays.
    session.userId = "u2";
    session.tokenId = "other-token";
    db.keepSignInRecord(session);

    EXPECT_EQ(db.databasePath(), base::AppHome::caches() / "vellomar_acct.db");
    auto rows = db.selectAllItemInTable("UserInfo", HelperRecord::classInfo());
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0], (Row{{"userId", "u1"}, {"userName", "Name"}, {"account", "acct"}}));
    // Reads the raw bytes of the file, because a select would show only what the columns hold now.
    // The first "token" must sit at the same offset as the first "tokenId", so no earlier text in
    // the file contains it.
    auto file = base::readFile(base::AppHome::caches() / "vellomar_acct.db");
    ASSERT_TRUE(file);
    EXPECT_EQ(file->find("token"), file->find("tokenId"));  // only the column name
    EXPECT_EQ(file->find("secret-token"), std::string::npos);
}

TEST_F(DataBaseTest, ParallelCallersShareTheStoreSafely) {
    open();
    // The recording vector has no lock of its own, so the observer is removed before several
    // threads start running statements.
    db.setStatementObserver({});
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([this, t] {
            for (int i = 0; i < 25; ++i) {
                // Each thread writes its own range of ids, for example 200 to 224 for t = 2, so
                // the four threads add 4 * 25 = 100 distinct rows. One lost insert would show in
                // the final count.
                db.insertWithObject(status(std::to_string(t * 100 + i), "0"), "Status");
                db.selectTable("Status", cls(), "assignmentId", std::to_string(t * 100));
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(db.selectAllItemInTable("Status", cls()).size(), 100u);
}

TEST_F(DataBaseTest, AnUnreadableFileIsSetAsideAndTheStoreStartsAnew) {
    std::vector<std::string> lines;
    // The sink is process-wide and refers to the local vector, so it has to be removed before this
    // test returns.
    base::setLogSink([&](base::LogLevel, const std::string& line) { lines.push_back(line); });
    const std::filesystem::path path = StringHelper::getSqlitePath("acct");
    (void)base::makeFolders(path.parent_path());
    // A file that is not a database, and one whose header is sound but whose pages
    // are not: neither may be reported as opened.
    std::string damaged;
    {
        DataBase first;
        first.createDataBaseWithUserName("acct");
        ASSERT_TRUE(first.createTableWithObject(StatusRecord(), "Status"));
        // Forty titles of 300 characters make about 12,000 bytes, enough to carry the file well
        // past the offset where the damage below begins.
        for (int i = 0; i < 40; ++i)
            first.insertWithObject(status(std::to_string(i), "1", std::string(300, 'x')), "Status");
        damaged = *base::readFile(path);
        // The first 4196 bytes, with SQLite's file header among them, stay intact; after that
        // every seventh byte is overwritten. The file therefore still looks like a database at its
        // start.
        for (size_t i = 4096 + 100; i < damaged.size(); i += 7) damaged[i] = char(0xA5);
    }
    for (const std::string& bad : {std::string("this is not a database file, only text"), damaged}) {
        // Clears the copy left by the previous round, so that the comparison below can only see
        // the file set aside in this one. Removing a file that is not there is no error.
        std::filesystem::remove(path.string() + ".corrupt");
        ASSERT_TRUE(base::writeFileAtomic(path, bad));
        lines.clear();
        open();
        base::setLogSink(nullptr);
        // The rejected file must be kept byte for byte under the added ".corrupt" suffix, not
        // deleted.
        EXPECT_EQ(base::readFile(path.string() + ".corrupt"), bad);
        bool warned = false, reportedSuccess = false;
        for (const auto& line : lines) {
            warned |= line.find("kept aside") != std::string::npos;
            reportedSuccess |= line.find("数据库创建成功") != std::string::npos;
        }
        EXPECT_TRUE(warned);
        EXPECT_TRUE(reportedSuccess);  // of the new store
        db.insertWithObject(status("a1", "2"), "Status");
        const auto rows = db.selectAllItemInTable("Status", cls());
        // Only the row just inserted is there: neither the forty rows of the damaged file nor the
        // row of the previous round carries over.
        ASSERT_EQ(rows.size(), 1u);
        base::setLogSink([&](base::LogLevel, const std::string& line) { lines.push_back(line); });
    }
    base::setLogSink(nullptr);
}

// A sound file another connection holds locked is no damaged file: it stays where it
// is, with its rows, and is used again once the lock goes.
TEST_F(DataBaseTest, ALockedFileIsKeptAsItIsAndUsedOnceTheLockGoes) {
    open();
    db.insertWithObject(status("a1", "2"), "Status");
    const std::filesystem::path path = StringHelper::getSqlitePath("acct");
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &other), SQLITE_OK);
    // The exclusive transaction on this separate connection keeps the store from reading the file
    // until the ROLLBACK below.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    std::vector<std::string> lines;
    base::setLogSink([&](base::LogLevel, const std::string& line) { lines.push_back(line); });
    DataBase again;
    again.createDataBaseWithUserName("acct");
    base::setLogSink(nullptr);
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    EXPECT_FALSE(std::filesystem::exists(path.string() + ".corrupt"));
    bool held = false;
    for (const auto& line : lines) held |= line.find("kept as it is") != std::string::npos;
    EXPECT_TRUE(held);
    // The same object that met the lock is used without choosing the account again, so it must
    // have kept its path; the row written before the lock is still there.
    EXPECT_EQ(again.selectAllItemInTable("Status", cls()).size(), 1u);
}

TEST(DataBaseFiles, TaskIsCanDownloadWhenNothingIsThere) {
    base::TestDir dir;
    // The same path is asked about twice: first absent, then present as an empty folder. Existence
    // alone decides, not whether the folder holds anything.
    EXPECT_TRUE(DataBase::taskIsCanDownload(dir.path() / "12"));
    (void)base::makeFolders(dir.path() / "12");
    EXPECT_FALSE(DataBase::taskIsCanDownload(dir.path() / "12"));
}

}  // namespace
}  // namespace frame
