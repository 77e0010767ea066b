// The store's transaction engine on a file of its own, driven as the store drives it,
// with a manual clock for the window's time and the pauses after a failed commit: a
// window commits at its time or at its last write, a full disk holds commits for a
// pause that doubles, a stored message learns whether its commit held, and a long log
// is copied into the file by the window's thread.
#include "messaging/store/CStoreTransactions.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "messaging/store/testing/FaultVfs.h"
#include "messaging/store/testing/StoreTestSupport.h"
#include "platform/base/Clock.h"
#include "platform/base/Files.h"

namespace {

// True once `condition` holds, checked until a deadline far beyond any slow run.
bool Eventually(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// A file with one table, its connection as the store has it (a log synced at each
// commit), and the engine over it. The journal's messages are restored as rows of
// the table.
class StoreTransactionsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(sqlite3_open(file_.c_str(), &db_), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db_,
                               "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL; "
                               "CREATE TABLE t (id INTEGER PRIMARY KEY, text TEXT)",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_commit_hook(
            db_,
            [](void* commits) {
                ++*static_cast<std::atomic<int>*>(commits);
                return 0;
            },
            &commits_);
        CStoreMutex::Hold hold(tx_.Mutex());
        tx_.AttachLocked(db_, file_);
        tx_.OpenJournalLocked();
        tx_.StartCheckpointsLocked();
    }
    void TearDown() override {
        {
            CStoreMutex::Hold hold(tx_.Mutex());
            tx_.DetachLocked();
        }
        tx_.Stop();
        sqlite3_close(db_);
    }

    void InsertLocked(int64_t id, const std::string& text) {
        const std::string sql = "INSERT OR IGNORE INTO t VALUES (" + std::to_string(id) + ", '" + text + "')";
        ASSERT_EQ(sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    }
    // A follow-up write: one row that joins the window, kept as a mark.
    void Mark(int64_t id, const std::string& text = "mark") {
        CStoreMutex::Hold hold(tx_.Mutex());
        tx_.JoinWindowLocked();
        InsertLocked(id, text);
        CMessageJournal::Mark mark;
        mark.id = id;
        mark.text = text;
        tx_.MarkLocked(mark);
        tx_.CountWindowLocked();
    }
    // A stored message's row, kept in its savepoint with a ticket; its journal record
    // appended when `journaled`, else the ticket is the caller's to wait for.
    uint64_t Keep(int64_t id, const std::string& text, bool journaled) {
        CStoreMutex::Hold hold(tx_.Mutex());
        bool began = false;
        uint64_t ticket = 0;
        EXPECT_TRUE(tx_.BeginDurableLocked(&began));
        InsertLocked(id, text);
        CMessageJournal::Record record;
        record.id = id;
        record.content = text;
        const std::string encoded = tx_.JournalRecordLocked(record);
        EXPECT_TRUE(tx_.KeepDurableLocked(&ticket));
        if (journaled) tx_.JournalLocked(encoded, began);
        return ticket;
    }
    bool Commit() {
        CStoreMutex::Hold hold(tx_.Mutex());
        return tx_.CommitWindowLocked();
    }
    // The rows another connection reads: those committed.
    int64_t Committed() const { return storetest::Db(file_).Int("SELECT COUNT(*) FROM t"); }

    storetest::FaultVfs disk_;  // every file opened while it lives goes through it
    storetest::TempDir dir_;
    const std::string file_ = (dir_.path() / "storage").string();
    base::ManualClock clock_{1'700'000'000.0};
    sqlite3* db_ = nullptr;
    std::atomic<int> commits_{0};
    std::vector<int64_t> restored_;  // ids handed to the restore, in order
    std::vector<int64_t> replayed_;  // marks handed to it, in order
    CStoreTransactions tx_{
        clock_,
        [this](const std::vector<CMessageJournal::Record>& records, const std::vector<CMessageJournal::Mark>& marks) {
            for (const CMessageJournal::Record& record : records) {
                restored_.push_back(record.id);
                InsertLocked(record.id, record.content.value_or(""));
            }
            for (const CMessageJournal::Mark& mark : marks) {
                replayed_.push_back(mark.id);
                InsertLocked(mark.id, mark.text.value_or(""));
            }
            return static_cast<int>(records.size());
        },
        &clock_};
};

TEST_F(StoreTransactionsTest, AWindowCommitsAtItsTimeOnItsClockAndAtItsLastWrite) {
    // At its time on the window's clock, on the window's thread (a minute, which no
    // run waits for in real time).
    tx_.SetWindowTime(std::chrono::minutes(1));
    Mark(1);
    clock_.advance(59);
    tx_.ClockMoved();
    EXPECT_EQ(Committed(), 0);
    clock_.advance(2);
    tx_.ClockMoved();
    EXPECT_TRUE(Eventually([&] { return Committed() == 1; }));

    // At its last write, on the writer's thread, before the call returns, once the commit
    // before it is synced (a window that fills while that sync is under way is left to
    // the window's thread; the window's thread may still be syncing the commit above).
    ASSERT_TRUE(tx_.SyncCommits());
    for (int i = 1; i < CStoreTransactions::kWindowWrites; ++i) Mark(100 + i);
    EXPECT_EQ(Committed(), 1);
    Mark(100 + CStoreTransactions::kWindowWrites);
    EXPECT_EQ(Committed(), 1 + CStoreTransactions::kWindowWrites);
}

// A failed commit gives the journal's messages back to a new transaction, the marks
// written after them replayed over them, and holds commits: no attempt is made until
// the pause has passed, and the pause doubles up to its cap. Meanwhile the marks are in
// the journal too, behind its messages. The first attempt with room commits them all
// and leaves nothing of them in the journal's file.
TEST_F(StoreTransactionsTest, AFullDiskHoldsCommitsForAPauseThatDoublesAndLosesNoJournaledMessageNorMark) {
    tx_.SetWindowTime(std::chrono::hours(1));  // only the test commits
    Keep(1, "one", true);
    Mark(10);
    ASSERT_TRUE(Commit());
    Keep(2, "two", true);
    Mark(20);
    disk_.SetFull(true);
    EXPECT_FALSE(Commit());
    EXPECT_EQ(restored_, std::vector<int64_t>{2});
    EXPECT_EQ(replayed_, std::vector<int64_t>{20});
    EXPECT_EQ(storetest::QueryInt(db_, "SELECT COUNT(*) FROM t"), 4);  // back in the open transaction
    Mark(30);
    std::vector<CMessageJournal::Mark> journaled;
    EXPECT_EQ(CMessageJournal::ReadFile(file_ + "-pending", &journaled).size(), 1u);
    ASSERT_EQ(journaled.size(), 2u);
    EXPECT_EQ(journaled[0].id, 20);
    EXPECT_EQ(journaled[1].id, 30);

    uint64_t attempts = disk_.RefusedWrites();
    ASSERT_GT(attempts, 0u);
    for (double pause : {0.1, 0.2, 0.4, 0.8, 1.6, 3.2, 5.0, 5.0}) {
        clock_.advance(pause - 0.01);
        EXPECT_FALSE(Commit()) << pause;
        EXPECT_EQ(disk_.RefusedWrites(), attempts) << "attempted before the pause of " << pause << " s passed";
        clock_.advance(0.02);
        EXPECT_FALSE(Commit()) << pause;
        EXPECT_GT(disk_.RefusedWrites(), attempts) << "no attempt after the pause of " << pause << " s";
        attempts = disk_.RefusedWrites();
    }

    // Each attempt replays them, in their order.
    ASSERT_GE(replayed_.size(), 2u);
    EXPECT_EQ(std::vector<int64_t>(replayed_.end() - 2, replayed_.end()), (std::vector<int64_t>{20, 30}));

    disk_.SetFull(false);
    clock_.advance(5.01);
    EXPECT_TRUE(Commit());
    EXPECT_EQ(Committed(), 5);
    const std::string journal = base::readFile(file_ + "-pending").value_or("");
    EXPECT_EQ(journal.find_first_not_of('\0'), std::string::npos);
}

// A stored message that waits for its commit learns whether it held: the first waiter
// commits everything written by then, and the messages of a lost transaction are told
// so, not those before or after it.
TEST_F(StoreTransactionsTest, AWaiterCommitsForEveryWriteBeforeItAndLearnsWhetherItsCommitHeld) {
    tx_.SetWindowTime(std::chrono::hours(1));
    const uint64_t first = Keep(1, "one", false);
    const uint64_t second = Keep(2, "two", false);
    const int before = commits_.load();
    EXPECT_TRUE(tx_.AwaitDurable(first));
    EXPECT_TRUE(tx_.AwaitDurable(second));
    EXPECT_EQ(commits_.load(), before + 1);
    EXPECT_EQ(Committed(), 2);

    const uint64_t lost = Keep(3, "three", false);
    disk_.SetFull(true);
    EXPECT_FALSE(tx_.AwaitDurable(lost));
    disk_.SetFull(false);
    clock_.advance(1);
    const uint64_t later = Keep(4, "four", false);
    EXPECT_TRUE(tx_.AwaitDurable(later));
    EXPECT_TRUE(tx_.AwaitDurable(first));
    EXPECT_EQ(Committed(), 3);
}

// Work left for the next holder of the mutex is done by the window's thread at the
// window's time, or at once when a full batch waits.
TEST_F(StoreTransactionsTest, DeferredWorkIsDoneAtTheWindowsTimeOrAtOnceForAFullBatch) {
    tx_.SetWindowTime(std::chrono::minutes(1));
    std::atomic<size_t> done{0};
    tx_.Defer([&] { ++done; });
    clock_.advance(61);
    tx_.ClockMoved();
    EXPECT_TRUE(Eventually([&] { return done == 1; }));

    for (size_t i = 0; i < CStoreTransactions::kDeferredBatch; ++i) tx_.Defer([&] { ++done; });
    EXPECT_TRUE(Eventually([&] { return done == 1 + CStoreTransactions::kDeferredBatch; }));
}

// The log is copied into the file by the window's thread once it has grown long, with
// no further call on the engine; the committing thread only commits.
TEST_F(StoreTransactionsTest, ALongLogIsCopiedIntoTheFileByTheWindowsThread) {
    tx_.SetWindowTime(std::chrono::hours(1));
    const std::string page(3000, 'p');
    const int rows = CStoreTransactions::kCheckpointPages + 100;
    for (int i = 1; i <= rows; ++i) {
        Mark(i, page);
        if (i % 50 == 0) {
            ASSERT_TRUE(Commit());
        }
    }
    ASSERT_TRUE(Commit());
    EXPECT_TRUE(
        Eventually([&] { return std::filesystem::file_size(file_) > static_cast<uintmax_t>(rows) * page.size(); }));
    EXPECT_EQ(Committed(), rows);
}

}  // namespace
