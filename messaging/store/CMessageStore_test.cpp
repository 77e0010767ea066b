#include "messaging/store/CMessageStore.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <utility>

#include "messaging/store/CStoreMutex.h"
#include "messaging/store/StoreCodes.h"
#include "messaging/store/testing/StoreWrites.h"
#include "messaging/wire/ResultCodes.h"
#include "messaging/store/testing/StoreTestSupport.h"
#include "platform/base/Clock.h"
#include "messaging/store/testing/StoreTestAccess.h"

using storetest::QueryInt;
using storetest::QueryText;
using ::testing::ElementsAre;

namespace {

constexpr int64_t kStartMs = 1'700'000'000'000LL;

// A clock that runs a piece of work once, at the first reading after it was given: a
// hook into the moment a store operation reads the time.
class NotingClock : public base::ManualClock {
public:
    using ManualClock::ManualClock;
    double now() const override {
        std::function<void()> run;
        {
            std::lock_guard<std::mutex> guard(lock_);
            run = std::exchange(onRead_, nullptr);
        }
        if (run) run();
        return ManualClock::now();
    }
    void OnNextRead(std::function<void()> work) {
        std::lock_guard<std::mutex> guard(lock_);
        onRead_ = std::move(work);
    }
    bool Ran() const {
        std::lock_guard<std::mutex> guard(lock_);
        return !onRead_;
    }

private:
    mutable std::mutex lock_;
    mutable std::function<void()> onRead_;
};

class StoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(dir_.path() / "me");
        std::filesystem::create_directories(dir_.path() / "other");
        ASSERT_EQ(store_.Open(dir_.str().c_str(), "me"), 1);
    }
    void TearDown() override { store_.Close(); }

    int64_t Receive(const char* target, int32_t type, const char* content, int64_t sendTime,
                    const char* sender = "peer", const char* objectName = "KW:TxtMsg") {
        return WritesOf(store_).InsertMessage(target, type, objectName, sender, content, nullptr, nullptr, true, 0, 30,
                                              0, sendTime, 0, nullptr);
    }
    int64_t Send(const char* target, int32_t type, const char* content, int sendStatus = 30, int64_t sendTime = 0) {
        return WritesOf(store_).InsertMessage(target, type, "KW:TxtMsg", "someone", content, "push", "data", false, 0,
                                              sendStatus, 0, sendTime, 0, nullptr);
    }
    // Received messages from "peer", the i-th sent at sendTime + i * step.
    static std::vector<CMessageStore::NewMessage> ReceivedBatch(const std::vector<const char*>& contents,
                                                                int64_t sendTime, int64_t step) {
        std::vector<CMessageStore::NewMessage> batch(contents.size());
        for (size_t i = 0; i < contents.size(); ++i) {
            batch[i].targetId = "peer";
            batch[i].conversationType = 1;
            batch[i].objectName = "KW:TxtMsg";
            batch[i].senderId = "peer";
            batch[i].content = contents[i];
            batch[i].direction = true;
            batch[i].sendStatus = 30;
            batch[i].sendTime = sendTime + static_cast<int64_t>(i) * step;
        }
        return batch;
    }
    // The store's next insert of the message {"refused":1} fails, as on a full disk; the
    // ones after it go through. Returns how many refusals are left (0 once it refused).
    const std::atomic<int>& RefuseTheNextInsertOfRefused() {
        refusals_ = 1;
        EXPECT_EQ(sqlite3_create_function(
                      StoreTestAccess::RawHandle(store_), "refuse_next", 0, SQLITE_UTF8, &refusals_,
                      [](sqlite3_context* context, int, sqlite3_value**) {
                          auto* left = static_cast<std::atomic<int>*>(sqlite3_user_data(context));
                          sqlite3_result_int(context, left->fetch_sub(1) > 0 ? 1 : 0);
                      },
                      nullptr, nullptr),
                  SQLITE_OK);
        StoreTestAccess::Exec(store_,
                              "CREATE TEMP TRIGGER refuse BEFORE INSERT ON KWT_MESSAGE WHEN NEW.content = "
                              "'{\"refused\":1}' AND refuse_next() BEGIN SELECT RAISE(ABORT, 'disk full'); END",
                              1);
        return refusals_;
    }
    // Raw reads of the file; a read through the store first has the settings handed to
    // it written (the next holder of its mutex writes them).
    int64_t Int(const std::string& sql) {
        store_.TableExists("KWT_MESSAGE");
        return QueryInt(StoreTestAccess::RawHandle(store_), sql);
    }
    std::string Text(const std::string& sql) {
        store_.TableExists("KWT_MESSAGE");
        return QueryText(StoreTestAccess::RawHandle(store_), sql);
    }
    // The details of the statement's query plan, each followed by "; " ("?" when it
    // cannot be prepared).
    std::string PlanOf(const std::string& sql) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(StoreTestAccess::RawHandle(store_), ("EXPLAIN QUERY PLAN " + sql).c_str(), -1, &st,
                               nullptr) != SQLITE_OK)
            return "?";
        std::string details;
        while (sqlite3_step(st) == SQLITE_ROW)
            details += std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, 3))) + "; ";
        sqlite3_finalize(st);
        return details;
    }

    std::vector<std::pair<const char*, std::function<void()>>> EveryWrite();
    void ExpectReadsCounted(const char* name);

    std::vector<std::string> ListTargets(std::vector<int32_t> types) {
        CConversationRecord* rows = nullptr;
        int count = 0;
        std::vector<std::string> targets;
        if (store_.GetConversationList(types.data(), static_cast<int>(types.size()), &rows, &count))
            for (int i = 0; i < count; ++i) targets.push_back(rows[i].targetId.ToString());
        delete[] rows;
        return targets;
    }

    storetest::TempDir dir_;
    base::ManualClock clock_{kStartMs / 1000.0};
    CMessageStore store_{clock_};
    int64_t lastPeer_ = 0, special_ = 0;  // ids EveryWrite's steps share
    std::atomic<int> refusals_{0};        // RefuseTheNextInsertOfRefused's
};

// ---- file and schema ----

TEST_F(StoreTest, NewFileHasEveryTableTheIndexAndOneVersionRow) {
    EXPECT_EQ(Text("SELECT group_concat(name, ',') FROM (SELECT name FROM sqlite_master WHERE type = 'table' "
                   "AND name LIKE 'KWT%' ORDER BY name)"),
              "KWT_CONVERSATION,KWT_COUNTS,KWT_GROUP,KWT_MEMBER,KWT_MESSAGE,KWT_SESSION,KWT_SYNC,KWT_USER,KWT_VERSION");
    EXPECT_EQ(Text("SELECT tbl_name FROM sqlite_master WHERE type = 'index' AND name = 'kwt_mi'"), "KWT_MESSAGE");
    EXPECT_EQ(Int("SELECT COUNT(*) FROM KWT_VERSION"), 1);
    EXPECT_EQ(Text("SELECT database_version || '/' || sdk_version || '/' || create_time FROM KWT_VERSION"),
              "1.2000/2000/1700000000000");
    EXPECT_EQ(Text("PRAGMA journal_mode"), "wal");
    // NORMAL: the store syncs the log itself after each commit, outside its mutex, so
    // a returned commit still survives a power cut (StoreCrash_test cuts it).
    EXPECT_EQ(Int("PRAGMA synchronous"), 1);
    EXPECT_TRUE(std::filesystem::exists(dir_.path() / "me" / "storage"));
}

// The unread, unseen and sending rows have indexes of their own; a file made before them
// gains them at open, and the counts, read marking and the open's marking of sends left
// sending search them instead of every message.
TEST_F(StoreTest, AFileWithoutTheReadIndexesGainsThemAtOpen) {
    ASSERT_GT(Receive("peer", 1, "{}", 1), 0);
    ASSERT_EQ(StoreTestAccess::Exec(
                  store_,
                  "DROP INDEX kwt_unread; DROP INDEX kwt_unseen; DROP INDEX kwt_latest; DROP INDEX kwt_sending; "
                  "DROP INDEX kwt_public",
                  1),
              1);
    ASSERT_EQ(store_.Close(), 1);
    ASSERT_EQ(store_.Open(dir_.str().c_str(), "me"), 1);
    EXPECT_EQ(Text("SELECT group_concat(name, ',') FROM (SELECT name FROM sqlite_master WHERE type = 'index' "
                   "AND tbl_name = 'KWT_MESSAGE' ORDER BY name)"),
              "kwt_latest,kwt_mi,kwt_public,kwt_sending,kwt_unread,kwt_unseen");
    for (const char* sql : {"SELECT COUNT(*) FROM KWT_MESSAGE WHERE extra_column1 = 0 AND category_id IN (4, 5)",
                            "UPDATE KWT_MESSAGE SET read_status = 1 WHERE target_id = 'peer' AND category_id = 1 "
                            "AND read_status = 0",
                            "SELECT MAX(id) FROM KWT_MESSAGE WHERE target_id = 'peer' AND category_id = 1",
                            "UPDATE KWT_MESSAGE SET send_status = 20 WHERE send_status = 10"}) {
        EXPECT_THAT(PlanOf(sql), ::testing::ContainsRegex("kwt_(unread|unseen|latest|sending)")) << sql;
    }
    // A row without a type was never counted.
    ASSERT_EQ(StoreTestAccess::Exec(store_, "INSERT INTO KWT_MESSAGE (target_id, extra_column1) VALUES ('x', 0)", 1),
              1);
    EXPECT_EQ(store_.GetTotalUnreadCount(), 1);
}

TEST_F(StoreTest, OpeningTheSameUserKeepsTheFileAndAnotherUserSwitchesFiles) {
    ASSERT_GT(Receive("peer", 1, "{}", 1), 0);
    EXPECT_EQ(store_.Open(dir_.str().c_str(), "me"), 1);
    EXPECT_EQ(Int("SELECT COUNT(*) FROM KWT_MESSAGE"), 1);

    EXPECT_EQ(store_.Open(dir_.str().c_str(), "other"), 1);
    EXPECT_EQ(store_.UserId(), "other");
    EXPECT_EQ(Int("SELECT COUNT(*) FROM KWT_MESSAGE"), 0);
    // The own-message sender follows the user whose file is open.
    Send("peer", 1, "{\"x\":1}");
    EXPECT_EQ(Text("SELECT sender_id FROM KWT_MESSAGE"), "other");

    EXPECT_EQ(store_.Open(dir_.str().c_str(), "me"), 1);
    EXPECT_EQ(Int("SELECT COUNT(*) FROM KWT_MESSAGE"), 1);
}

TEST_F(StoreTest, ASwitchWhoseCloseIsRefusedLeavesTheStoreClosedNotOnTheOldFile) {
    // A statement the store does not know about keeps SQLite from closing the file.
    sqlite3_stmt* held = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(StoreTestAccess::RawHandle(store_), "SELECT 1", -1, &held, nullptr), SQLITE_OK);

    EXPECT_EQ(store_.Open(dir_.str().c_str(), "other"), 0);
    EXPECT_EQ(store_.IsOpen(), 0);
    EXPECT_EQ(Send("peer", 1, "{}"), CMessageStore::kWriteFailed);  // lands nowhere, in particular not in me/storage
    sqlite3_finalize(held);

    storetest::Db me(dir_.path() / "me" / "storage");
    EXPECT_EQ(me.Int("SELECT COUNT(*) FROM KWT_MESSAGE"), 0);
    EXPECT_EQ(store_.Open(dir_.str().c_str(), "other"), 1);
}

TEST_F(StoreTest, UserIdsThatAreNotOneSafePathComponentAreRefused) {
    for (const char* userId : {"../me", "..", ".", "", "a/b", "a\\b"}) {
        EXPECT_EQ(store_.Open(dir_.str().c_str(), userId), 0) << userId;
        EXPECT_EQ(store_.IsOpen(), 0) << userId;
    }
    EXPECT_FALSE(std::filesystem::exists(dir_.path().parent_path() / "me"));
}

TEST_F(StoreTest, OpeningTurnsMessagesStillSendingIntoFailed) {
    int64_t sending = Send("peer", 1, "{\"a\":1}", 10);
    int64_t sent = Send("peer", 1, "{\"a\":2}", 30);
    store_.Close();
    ASSERT_EQ(store_.Open(dir_.str().c_str(), "me"), 1);
    EXPECT_EQ(Int("SELECT send_status FROM KWT_MESSAGE WHERE id = " + std::to_string(sending)), 20);
    EXPECT_EQ(Int("SELECT send_status FROM KWT_MESSAGE WHERE id = " + std::to_string(sent)), 30);
}

TEST_F(StoreTest, MemoryStoreForAnEmptyFolder) {
    CMessageStore memory;
    ASSERT_EQ(memory.Open("", "me"), 1);
    EXPECT_GT(WritesOf(memory).InsertMessage("peer", 1, "KW:TxtMsg", "peer", "{}", nullptr, nullptr, true, 0, 30, 0, 5,
                                             0, nullptr),
              0);
    EXPECT_EQ(memory.GetUnreadCount("peer", 1), 1);
}

TEST(StoreLockCheck, SelfDeadlockAndUnlockedInnerStatementsAbort) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            CStoreMutex mutex;
            mutex.lock();
            mutex.lock();
        },
        "self-deadlock");
    EXPECT_DEATH(
        {
            CMessageStore store;
            store.Open("", "me");
            store.GroupExists("g", 3, 0);  // must run inside the caller's lock
        },
        "without holding the store mutex");
}

// Work deferred while another thread holds the mutex is done by that thread before it
// lets go; deferred on a free mutex it waits for the next holder. Whoever takes the
// mutex after a Defer returned finds the work done, however the threads interleave.
TEST(StoreMutexTest, DeferredWorkIsDoneBeforeTheNextHolderGetsTheMutex) {
    CStoreMutex mutex;
    int done = 0;  // touched only under the mutex
    EXPECT_EQ(mutex.Defer([&] { ++done; }), 1u);
    EXPECT_EQ(mutex.Defer([&] { ++done; }), 2u);
    EXPECT_EQ(done, 0);  // the caller never runs it
    {
        std::lock_guard<CStoreMutex> guard(mutex);
        EXPECT_EQ(done, 2);
    }
    done = 1;

    std::atomic<bool> held{false}, release{false};
    std::thread holder([&] {
        std::lock_guard<CStoreMutex> guard(mutex);
        held = true;
        while (!release) std::this_thread::yield();
    });
    while (!held) std::this_thread::yield();
    mutex.Defer([&] { ++done; });  // returns while the holder still holds it
    release = true;
    holder.join();
    {
        std::lock_guard<CStoreMutex> guard(mutex);
        EXPECT_EQ(done, 2);
    }

    constexpr int kThreads = 4, kEach = 2000;
    std::atomic<int> missed{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i) {
                if (t % 2) {
                    std::lock_guard<CStoreMutex> guard(mutex);
                    continue;
                }
                int* mine = new int(0);
                mutex.Defer([mine] { *mine = 1; });
                std::lock_guard<CStoreMutex> guard(mutex);
                if (*mine != 1) ++missed;
                delete mine;
            }
        });
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(missed.load(), 0);
}

// ---- messages ----

TEST_F(StoreTest, AnUnreadableFileIsSetAsideAndTheUserStartsAnew) {
    // Garbage, and a store whose pages were overwritten after its header.
    const std::string garbage(8192, 'x');
    std::string damaged;
    {
        std::filesystem::create_directories(dir_.path() / "damaged");
        CMessageStore store(clock_);
        ASSERT_EQ(store.Open(dir_.str().c_str(), "damaged"), 1);
        for (int i = 0; i < 200; ++i)
            WritesOf(store).InsertMessage("peer", 1, "KW:TxtMsg", "peer", ("{\"n\":" + std::to_string(i) + "}").c_str(),
                                          nullptr, nullptr, true, 0, 30, 0, kStartMs + i, 0, nullptr);
        StoreTestAccess::Exec(store, "PRAGMA wal_checkpoint(TRUNCATE)", 1);
        store.Close();
        damaged = storetest::ReadFile(dir_.path() / "damaged" / "storage");
        ASSERT_GT(damaged.size(), 3 * 4096u);
        std::fill(damaged.begin() + 2 * 4096, damaged.end(), '\x5a');
    }
    for (const auto& [user, bytes] : {std::pair<std::string, std::string>{"garbage", garbage}, {"damaged", damaged}}) {
        SCOPED_TRACE(user);
        const auto folder = dir_.path() / user;
        std::filesystem::create_directories(folder);
        std::filesystem::remove(folder / "storage-wal");
        std::filesystem::remove(folder / "storage-shm");
        {
            std::ofstream out(folder / "storage", std::ios::binary | std::ios::trunc);
            out << bytes;
        }
        CMessageStore store(clock_);
        ASSERT_EQ(store.Open(dir_.str().c_str(), user.c_str()), 1);
        EXPECT_EQ(storetest::ReadFile(folder / "storage.corrupt"), bytes);  // the bad copy is kept
        EXPECT_GT(WritesOf(store).InsertMessage("peer", 1, "KW:TxtMsg", "peer", "{}", nullptr, nullptr, true, 0, 30, 0,
                                                kStartMs, 0, nullptr),
                  0);
        EXPECT_EQ(store.GetUnreadCount("peer", 1), 1);
    }
    // The next unreadable file is kept beside the first, not over it.
    const auto folder = dir_.path() / "garbage";
    const std::string again(4096, 'y');
    {
        std::ofstream out(folder / "storage", std::ios::binary | std::ios::trunc);
        out << again;
    }
    std::filesystem::remove(folder / "storage-wal");
    CMessageStore store(clock_);
    ASSERT_EQ(store.Open(dir_.str().c_str(), "garbage"), 1);
    EXPECT_EQ(storetest::ReadFile(folder / "storage.corrupt"), garbage);
    EXPECT_EQ(storetest::ReadFile(folder / "storage.corrupt.2"), again);
}

TEST_F(StoreTest, AFailedWriteIsNotTakenForADuplicate) {
    ASSERT_GT(Receive("peer", 1, "{\"a\":1}", kStartMs), 0);
    EXPECT_EQ(Receive("peer", 1, "{\"a\":1}", kStartMs), CMessageStore::kDuplicate);
    ASSERT_EQ(StoreTestAccess::Exec(
                  store_, "CREATE TRIGGER full BEFORE INSERT ON KWT_MESSAGE BEGIN SELECT RAISE(ABORT, 'full'); END", 1),
              1);
    EXPECT_EQ(Receive("peer", 1, "{\"a\":2}", kStartMs + 1), CMessageStore::kWriteFailed);
    // A batch with a write that fails keeps none of its messages.
    ASSERT_EQ(StoreTestAccess::Exec(store_, "DROP TRIGGER full", 1), 1);
    ASSERT_EQ(StoreTestAccess::Exec(store_,
                                    "CREATE TRIGGER full BEFORE INSERT ON KWT_MESSAGE WHEN NEW.content = '{\"b\":2}' "
                                    "BEGIN SELECT RAISE(ABORT, 'full'); END",
                                    1),
              1);
    const auto batch = ReceivedBatch({"{\"b\":1}", "{\"b\":2}"}, kStartMs + 10, 1);
    std::vector<int64_t> ids;
    std::vector<bool> created;
    EXPECT_EQ(WritesAs(store_, "me").InsertMessages(batch, &ids, &created), 0);
    EXPECT_EQ(Int("SELECT COUNT(*) FROM KWT_MESSAGE"), 1);
    store_.Close();
    EXPECT_EQ(Receive("peer", 1, "{\"c\":1}", kStartMs + 20), CMessageStore::kWriteFailed);  // no file at all
}

// A stored message and the follow-up marks wait in a commit window: reads see them at
// once, the message is safe in the journal meanwhile, and a batch (or a flush) puts
// them on disk with itself; a stored message that fails inside a window takes none of
// the window's writes with it.
TEST_F(StoreTest, StoredMessagesAndFollowUpMarksWaitInACommitWindowThatBatchesCommit) {
    store_.SetWindowTime(std::chrono::minutes(1));  // only what the test does commits
    const std::filesystem::path file = dir_.path() / "me" / "storage";
    const int64_t first = Send("peer", 1, "{\"s\":1}", 10);
    ASSERT_GT(first, 0);
    storetest::Db disk(file);
    const std::string status = "SELECT send_status FROM KWT_MESSAGE WHERE id = " + std::to_string(first);
    EXPECT_EQ(disk.Int("SELECT COUNT(*) FROM KWT_MESSAGE"), 0);
    EXPECT_EQ(storetest::StatusAsLeft(file, "{\"s\":1}"), 10);  // safe as "sending" before the call returned

    ASSERT_EQ(WritesOf(store_).SetSendResult(first, kStartMs + 5), 1);
    EXPECT_EQ(Int(status), 30);
    CMessageRecord* records = nullptr;
    int count = 0;
    ASSERT_EQ(store_.GetHistoryMessages("peer", 1, -1, 1, &records, &count), 1);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(records[0].sendStatus, 30);
    delete[] records;

    ASSERT_EQ(WritesAs(store_, "me").InsertMessages(ReceivedBatch({"{\"r\":1}"}, kStartMs + 7, 1), nullptr, nullptr),
              1);
    EXPECT_EQ(disk.Int(status), 30);
    EXPECT_EQ(disk.Int("SELECT COUNT(*) FROM KWT_MESSAGE"), 2);
    EXPECT_TRUE(CMessageJournal::ReadFile(file.string() + "-pending").empty());

    ASSERT_EQ(WritesOf(store_).SetSentStatus(first, 20), 1);
    ASSERT_EQ(StoreTestAccess::Exec(
                  store_, "CREATE TRIGGER full BEFORE INSERT ON KWT_MESSAGE BEGIN SELECT RAISE(ABORT, 'full'); END", 1),
              1);
    EXPECT_EQ(Receive("peer", 1, "{\"r\":2}", kStartMs + 9), CMessageStore::kWriteFailed);
    EXPECT_EQ(WritesAs(store_, "me").InsertMessages(ReceivedBatch({"{\"r\":3}"}, kStartMs + 11, 1), nullptr, nullptr),
              0);
    EXPECT_EQ(Int(status), 20);
    EXPECT_EQ(store_.Flush(), 1);
    EXPECT_EQ(disk.Int(status), 20);
    EXPECT_EQ(disk.Int("SELECT COUNT(*) FROM KWT_MESSAGE"), 2);
}

// Send results noted without waiting reach the file with no further call on the store:
// a full batch of them at once, fewer by the window's deadline. The messages are stored
// as a committed batch first, so no window is open when the results come.
TEST_F(StoreTest, NotedSendResultsReachTheFileWithNoFurtherCall) {
    auto storeSending = [](CMessageStore& store, size_t count, std::vector<int64_t>* ids) {
        std::vector<std::string> contents;
        for (size_t i = 0; i < count; ++i) contents.push_back("{\"s\":" + std::to_string(i) + "}");
        std::vector<CMessageStore::NewMessage> batch(count);
        for (size_t i = 0; i < count; ++i) {
            batch[i].targetId = "peer";
            batch[i].conversationType = 1;
            batch[i].objectName = "KW:TxtMsg";
            batch[i].content = contents[i].c_str();
            batch[i].sendStatus = 10;
            batch[i].sendTime = kStartMs;
        }
        return WritesAs(store, store.UserId()).InsertMessages(batch, ids, nullptr) == 1;
    };
    auto sentOnDisk = [](const std::filesystem::path& file, size_t expected) {
        storetest::Db disk(file);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (disk.Int("SELECT COUNT(*) FROM KWT_MESSAGE WHERE send_status = 30") != int64_t(expected)) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    };

    store_.SetWindowTime(std::chrono::minutes(1));  // only a full batch reaches the file
    std::vector<int64_t> ids;
    ASSERT_TRUE(storeSending(store_, CMessageStore::kDeferredBatch, &ids));
    for (int64_t id : ids) StoreTestAccess::NoteSendResult(store_, "me", id, kStartMs + 5);
    EXPECT_TRUE(sentOnDisk(dir_.path() / "me" / "storage", CMessageStore::kDeferredBatch));

    CMessageStore other(clock_);
    ASSERT_EQ(other.Open(dir_.str().c_str(), "other"), 1);
    other.SetWindowTime(std::chrono::milliseconds(20));
    ASSERT_TRUE(storeSending(other, 1, &ids));
    StoreTestAccess::NoteSendResult(other, "other", ids[0], kStartMs + 5);
    EXPECT_TRUE(sentOnDisk(dir_.path() / "other" / "storage", 1));

    // A store that goes with results still waiting writes them as it closes.
    {
        std::filesystem::create_directories(dir_.path() / "third");
        CMessageStore third(clock_);
        ASSERT_EQ(third.Open(dir_.str().c_str(), "third"), 1);
        third.SetWindowTime(std::chrono::minutes(1));
        ASSERT_TRUE(storeSending(third, 2, &ids));
        for (int64_t id : ids) StoreTestAccess::NoteSendResult(third, "third", id, kStartMs + 5);
    }
    storetest::Db disk(dir_.path() / "third" / "storage");
    EXPECT_EQ(disk.Int("SELECT COUNT(*) FROM KWT_MESSAGE WHERE send_status = 30"), 2);
}

// A send's result belongs to the store of the user whose message it is. Noted while the
// next user's store opens (from the clock that the opening reads), it meets that
// user's received message of the same id and must leave it alone; it is written into
// the sender's file when that opens again, before its sending messages count as
// failed, so the delivered message reads as sent and is never sent twice.
TEST_F(StoreTest, ASendResultNotedWhileTheNextUsersStoreOpensLandsOnlyInTheSendersFile) {
    NotingClock clock{kStartMs / 1000.0};
    for (const char* user : {"a", "b"}) std::filesystem::create_directories(dir_.path() / user);
    CMessageStore store(clock);
    auto row = [&](int64_t id, const char* column) {
        return QueryInt(StoreTestAccess::RawHandle(store),
                        std::string("SELECT ") + column + " FROM KWT_MESSAGE WHERE id = " + std::to_string(id));
    };

    // B has received three messages; A has sent two and is sending a third, of B's ids.
    ASSERT_EQ(store.Open(dir_.str().c_str(), "b"), 1);
    for (int i = 1; i <= 3; ++i)
        ASSERT_EQ(WritesOf(store).InsertMessage("teacher", 1, "KW:TxtMsg", "teacher",
                                                ("{\"b\":" + std::to_string(i) + "}").c_str(), nullptr, nullptr, true,
                                                0, 30, 0, kStartMs + i, 0, nullptr),
                  i);
    ASSERT_EQ(store.Open(dir_.str().c_str(), "a"), 1);
    for (int i = 1; i <= 3; ++i)
        ASSERT_EQ(WritesOf(store).InsertMessage("teacher", 1, "KW:TxtMsg", "a",
                                                ("{\"a\":" + std::to_string(i) + "}").c_str(), nullptr, nullptr, false,
                                                1, i < 3 ? 30 : 10, 0, kStartMs + 10 + i, 0, nullptr),
                  i);

    // A signs out and B in; A's acknowledgement of message 3 arrives meanwhile.
    clock.OnNextRead([&] { StoreTestAccess::NoteSendResult(store, "a", 3, kStartMs + 500); });
    ASSERT_EQ(store.Open(dir_.str().c_str(), "b"), 1);
    ASSERT_EQ(WritesOf(store).SaveSession("session-b"), 1);
    ASSERT_TRUE(clock.Ran());  // the result came while B's store opened
    ASSERT_EQ(store.Flush(), 1);
    EXPECT_EQ(row(3, "send_time"), kStartMs + 3);
    EXPECT_EQ(row(3, "send_status"), 30);
    EXPECT_EQ(row(3, "message_direction"), 1);
    // Nor does A's verdict on a conversation, or A's read receipt, touch B's
    // conversation of that target.
    auto verdictAndReceipt = [&](CStoreWriter& writer) {
        EXPECT_EQ(writer.SetConversationFlag("teacher", 1, ResultCode::kNotInDiscussion), 1);
        EXPECT_EQ(writer.SaveReadReceipt("teacher", 1, kStartMs + 600, "1"), 1);
    };
    EXPECT_FALSE(store.Write("a", verdictAndReceipt));
    EXPECT_EQ(QueryInt(StoreTestAccess::RawHandle(store),
                       "SELECT IFNULL(extra_column1, 0) + IFNULL(extra_column2, 0) FROM KWT_CONVERSATION WHERE "
                       "target_id = 'teacher'"),
              0);

    // Back in A's store, message 3 is sent at the server's time.
    ASSERT_EQ(store.Open(dir_.str().c_str(), "a"), 1);
    EXPECT_EQ(row(3, "send_status"), 30);
    EXPECT_EQ(row(3, "send_time"), kStartMs + 500);
    EXPECT_TRUE(store.Write("a", verdictAndReceipt));
    store.Close();
}

// Every result noted while its owner's file is closed reaches that file at its next
// open, past what memory keeps too, and nothing of them is left for a later open.
TEST_F(StoreTest, ResultsNotedWhileTheirOwnersFileIsClosedAreAllWrittenAtItsNextOpen) {
    const int sends = static_cast<int>(CMessageStore::kHeldResultsKept) + 300;
    for (const char* user : {"a", "b"}) std::filesystem::create_directories(dir_.path() / user);
    ASSERT_EQ(store_.Open(dir_.str().c_str(), "a"), 1);
    std::vector<std::string> contents;
    std::vector<CMessageStore::NewMessage> batch(sends);
    contents.reserve(sends);
    for (int i = 0; i < sends; ++i) {
        contents.push_back("{\"s\":" + std::to_string(i) + "}");
        batch[i].targetId = "teacher";
        batch[i].conversationType = 1;
        batch[i].objectName = "KW:TxtMsg";
        batch[i].senderId = "a";
        batch[i].content = contents.back().c_str();
        batch[i].sendStatus = SendStatus::kSending;
        batch[i].sendTime = kStartMs + i;
    }
    std::vector<int64_t> ids;
    ASSERT_EQ(StoreWrites(store_, "a").InsertMessages(batch, &ids, nullptr), 1);

    ASSERT_EQ(store_.Open(dir_.str().c_str(), "b"), 1);
    for (int64_t id : ids) StoreTestAccess::NoteSendResult(store_, "a", id, kStartMs + 1'000'000 + id);
    ASSERT_EQ(store_.Flush(), 1);
    EXPECT_EQ(Int("SELECT COUNT(*) FROM KWT_MESSAGE"), 0);  // none of them in B's file

    const std::string sent =
        "SELECT COUNT(*) FROM KWT_MESSAGE WHERE send_status = " + std::to_string(SendStatus::kSent) +
        " AND send_time = " + std::to_string(kStartMs + 1'000'000) + " + id";
    ASSERT_EQ(store_.Open(dir_.str().c_str(), "a"), 1);
    EXPECT_EQ(Int(sent), sends);
    // Written and committed: a later open finds none of them to write again over a change.
    ASSERT_EQ(StoreWrites(store_, "a").SetSentStatus(ids.back(), SendStatus::kFailed), 1);
    ASSERT_EQ(store_.Open(dir_.str().c_str(), "b"), 1);
    ASSERT_EQ(store_.Open(dir_.str().c_str(), "a"), 1);
    EXPECT_EQ(Int(sent), sends - 1);
}

// A message of one user written ahead of its rows just before the next user's store
// opens is written into its user's file as the switch takes the store, never into the
// next user's.
TEST_F(StoreTest, AMessageWrittenAheadJustBeforeASwitchLandsInItsUsersFileOnly) {
    const std::string me = "me";
    auto send = [&](const char* content) {
        return WritesOf(store_).InsertMessage("teacher", 1, "KW:TxtMsg", "me", content, nullptr, nullptr, false, 1, 10,
                                              0, 0, 0, nullptr, &me);
    };
    ASSERT_GT(send("{\"n\":1}"), 0);
    int64_t queued = 0;
    store_.SetOpenGateForTest([&](const std::string& userId, bool opened) {
        if (userId == "other" && !opened) queued = send("{\"n\":2}");
    });
    ASSERT_EQ(store_.Open(dir_.str().c_str(), "other"), 1);
    store_.SetOpenGateForTest(nullptr);
    ASSERT_GT(queued, 0);
    EXPECT_EQ(Int("SELECT COUNT(*) FROM KWT_MESSAGE"), 0);
    ASSERT_EQ(store_.Open(dir_.str().c_str(), "me"), 1);
    EXPECT_EQ(Text("SELECT content FROM KWT_MESSAGE WHERE id = " + std::to_string(queued)), "{\"n\":2}");
}

// The way ahead of the rows is the open file's: after a switch of user, a message made
// for the user before is refused and lands in no file, nor does one made once the
// store is closed, while one for whoever's file is open makes its conversation there.
TEST_F(StoreTest, AfterASwitchOfUserAMessageForTheUserBeforeLandsInNoFile) {
    const std::string me = "me";
    bool created = false;
    auto send = [&](const std::string* owner, const char* content) {
        return WritesOf(store_).InsertMessage("peer", 1, "KW:TxtMsg", "me", content, nullptr, nullptr, false, 1, 10, 0,
                                              0, 0, &created, owner);
    };
    ASSERT_GT(send(&me, "{\"me\":1}"), 0);  // the conversation is made with its rows
    clock_.advance(0.001);
    ASSERT_GT(send(&me, "{\"me\":2}"), 0);  // the next opens the way ahead of them
    clock_.advance(0.001);
    ASSERT_GT(send(&me, "{\"me\":3}"), 0);  // and goes it

    ASSERT_EQ(store_.Open(dir_.str().c_str(), "other"), 1);
    EXPECT_EQ(send(&me, "{\"me\":4}"), CMessageStore::kWriteFailed);
    EXPECT_GT(send(nullptr, "{\"other\":1}"), 0);
    EXPECT_TRUE(created);
    store_.Close();
    EXPECT_EQ(send(&me, "{\"me\":5}"), CMessageStore::kWriteFailed);

    for (const auto& [user, rows] :
         {std::pair<const char*, const char*>{"me", "{\"me\":1},{\"me\":2},{\"me\":3}"}, {"other", "{\"other\":1}"}}) {
        SCOPED_TRACE(user);
        const std::filesystem::path folder = dir_.path() / user;
        storetest::Db disk(folder / "storage");
        EXPECT_EQ(disk.Text("SELECT group_concat(content) FROM (SELECT content FROM KWT_MESSAGE ORDER BY id)"), rows);
        EXPECT_EQ(disk.Int("SELECT COUNT(*) FROM KWT_CONVERSATION WHERE target_id = 'peer'"), 1);
        EXPECT_TRUE(CMessageJournal::ReadFile((folder / "storage-pending").string()).empty());
    }
}

// What a connection or a queued block does for one user may reach the store just as
// the next user's store opens: a message that user sends, a batch pulled for them,
// their pull marker. Each is written only if its user's file is the open one, so none
// lands in the next user's file; nor is it in its own user's (the send fails back to
// its caller, and the batch, never acknowledged, is pulled again).
TEST_F(StoreTest, WritesForOneUserArrivingWhileTheNextUsersStoreOpensLandInNeitherFile) {
    NotingClock clock{kStartMs / 1000.0};
    for (const char* user : {"a", "b"}) std::filesystem::create_directories(dir_.path() / user);
    CMessageStore store(clock);
    const std::string a = "a";
    auto messagesAndMarker = [&] {
        int64_t marker = -1;
        store.GetSyncTime(&marker);
        return std::make_pair(QueryInt(StoreTestAccess::RawHandle(store), "SELECT COUNT(*) FROM KWT_MESSAGE"), marker);
    };
    for (const char* user : {"b", "a"}) {
        ASSERT_EQ(store.Open(dir_.str().c_str(), user), 1);
        ASSERT_EQ(WritesAs(store, user).InsertMessages(ReceivedBatch({user}, kStartMs + 1, 1), nullptr, nullptr), 1);
        ASSERT_EQ(storetest::AsOwner(store, &CStoreWriter::SetSyncTime, kStartMs + 1), 1);
    }

    const auto batch = ReceivedBatch({"{\"a\":2}", "{\"a\":3}"}, kStartMs + 20, 1);
    struct Case {
        const char* what;
        std::function<bool()> refused;  // makes the write; true when it was refused
    };
    const Case cases[] = {
        {"a message A sends",
         [&] {
             return WritesOf(store).InsertMessage("peer", 1, "KW:TxtMsg", "a", "{\"a\":9}", nullptr, nullptr, false, 1,
                                                  10, 0, 0, 0, nullptr, &a) == CMessageStore::kWriteFailed;
         }},
        {"a batch pulled for A", [&] { return WritesAs(store, a).InsertMessages(batch, nullptr, nullptr) == 0; }},
        {"A's pull marker",
         [&] { return !store.Write(a, [&](CStoreWriter& writer) { writer.SetSyncTime(kStartMs + 99); }); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(store.Open(dir_.str().c_str(), "a"), 1);
        // A signs out and B in; the write comes on another thread meanwhile, and waits
        // for the store while it is taken.
        std::thread writer;
        std::atomic<bool> refused{false};
        clock.OnNextRead([&] { writer = std::thread([&] { refused = c.refused(); }); });
        ASSERT_EQ(store.Open(dir_.str().c_str(), "b"), 1);
        ASSERT_EQ(WritesOf(store).SaveSession("session-b"), 1);
        ASSERT_TRUE(clock.Ran());
        writer.join();
        EXPECT_TRUE(refused.load());
        EXPECT_EQ(messagesAndMarker(), std::make_pair(int64_t{1}, kStartMs + 1));
    }
    ASSERT_EQ(store.Open(dir_.str().c_str(), "a"), 1);
    EXPECT_EQ(messagesAndMarker(), std::make_pair(int64_t{1}, kStartMs + 1));
    // Written while A's file is open, the same writes are A's.
    for (const Case& c : cases) EXPECT_FALSE(c.refused()) << c.what;
    EXPECT_EQ(messagesAndMarker(), std::make_pair(int64_t{4}, kStartMs + 99));
    store.Close();
}

// What the engine writes for a user from the answers to that user's requests (a
// pulled list of public services, a follow, a push-block state, a profile, the
// discussion and group operations, the chat room, a verdict, a read receipt, the pull
// marker) may come before the next user's store opens, while it opens or after. Each
// write lands in its user's file while that file is open, and in no file otherwise:
// the next user's file is the same, row for row, whichever way they interleave.
TEST_F(StoreTest, EveryWriteMadeForAUserLandsInTheirFileOrNowhere) {
    NotingClock clock{kStartMs / 1000.0};
    CMessageStore store(clock);
    const std::filesystem::path folderOfA = dir_.path() / "a";
    std::filesystem::create_directories(dir_.path() / "b");
    // The same rows in each file: a followed service with its message, a muted teacher
    // with a profile and a conversation, a discussion, a group, a chat room's messages
    // and a pull marker.
    auto fill = [&] {
        auto receive = [&](const char* target, int32_t type, int64_t sendTime) {
            ASSERT_GT(WritesOf(store).InsertMessage(target, type, "KW:TxtMsg", target, "{}", nullptr, nullptr, true, 0,
                                                    30, 0, sendTime, 0, nullptr),
                      0);
        };
        ASSERT_EQ(storetest::AsOwner(store, &CStoreWriter::SavePublicService, "mp-1", 8, 100, "", "Service", "{}"), 1);
        receive("mp-1", 8, kStartMs + 1);
        receive("teacher", 1, kStartMs + 2);
        ASSERT_EQ(storetest::AsOwner(store, &CStoreWriter::SetBlockPush, "teacher", 1, 100), 1);
        CProfileRecord profile;
        profile.name.Assign("Teacher");
        ASSERT_EQ(storetest::AsOwner(store, &CStoreWriter::SaveUserInfo, "teacher", 1, profile), 1);
        CDiscussionRecord discussion;
        discussion.name.Assign("Class");
        discussion.memberIds.Assign("m1\nm2");
        ASSERT_EQ(storetest::AsOwner(store, &CStoreWriter::SaveDiscussion, "d1", discussion, 2), 1);
        receive("d1", 2, kStartMs + 3);
        CGroupRecord group;
        group.Set("g1", "Group");
        ASSERT_EQ(storetest::AsOwner(store, &CStoreWriter::SaveGroups, &group, 1), 1);
        receive("room", 4, kStartMs + 4);
        ASSERT_EQ(storetest::AsOwner(store, &CStoreWriter::SetSyncTime, kStartMs + 10), 1);
    };
    // Every row of the tables the writes reach, as text.
    auto rows = [&] {
        std::string all;
        for (const char* table :
             {"KWT_USER", "KWT_GROUP", "KWT_CONVERSATION", "KWT_MESSAGE", "KWT_COUNTS", "KWT_SYNC"}) {
            sqlite3_stmt* st = nullptr;
            sqlite3_prepare_v2(StoreTestAccess::RawHandle(store), (std::string("SELECT * FROM ") + table).c_str(), -1,
                               &st, nullptr);
            all += std::string(table) + ":";
            while (sqlite3_step(st) == SQLITE_ROW) {
                for (int i = 0; i < sqlite3_column_count(st); ++i) {
                    const unsigned char* text = sqlite3_column_text(st, i);
                    all += text ? reinterpret_cast<const char*>(text) : "null";
                    all += "|";
                }
                all += "\n";
            }
            sqlite3_finalize(st);
        }
        return all;
    };
    ASSERT_EQ(store.Open(dir_.str().c_str(), "b"), 1);
    ASSERT_EQ(WritesOf(store).SaveSession("session-b"), 1);
    fill();
    const std::string rowsOfB = rows();

    CGroupRecord newGroup;
    newGroup.Set("g2", "New group");
    CGroupRecord group;
    group.Set("g1", "Group");
    CProfileRecord profile;
    profile.name.Assign("Teacher, renamed");
    CDiscussionRecord discussion;
    discussion.name.Assign("Class, fetched");
    struct Case {
        const char* what;
        std::function<void(CStoreWriter&)> write;
    };
    const Case cases[] = {
        {"the followed services pulled",
         [&](CStoreWriter& w) {
             w.ClearPublicServices();
             w.SavePublicService("mp-a", 8, 200, "", "His service", "{}");
             w.PurgePublicServiceConversations();
         }},
        {"a follow", [&](CStoreWriter& w) { w.SavePublicService("mp-b", 7, 300, "", "Another", "{}"); }},
        {"an unfollow", [&](CStoreWriter& w) { w.DeleteConversationAll("mp-1", 8); }},
        {"a push-block state", [&](CStoreWriter& w) { w.SetBlockPush("teacher", 1, 1); }},
        {"a profile", [&](CStoreWriter& w) { w.SaveUserInfo("teacher", 1, profile); }},
        {"a discussion fetched", [&](CStoreWriter& w) { w.SaveDiscussion("d1", discussion, 0); }},
        {"members invited", [&](CStoreWriter& w) { w.AddMembers("d1", {"m3"}); }},
        {"a member removed", [&](CStoreWriter& w) { w.RemoveMembers("d1", {"m1"}); }},
        {"a discussion renamed", [&](CStoreWriter& w) { w.RenameGroup("d1", "Renamed"); }},
        {"an invite status", [&](CStoreWriter& w) { w.SetInviteStatus("d1", 1); }},
        {"a discussion left", [&](CStoreWriter& w) { w.RemoveConversation("d1", 2); }},
        {"groups synced", [&](CStoreWriter& w) { w.SyncGroups(&newGroup, 1); }},
        {"a group joined", [&](CStoreWriter& w) { w.SaveGroups(&newGroup, 1); }},
        {"a group left", [&](CStoreWriter& w) { w.DeleteGroups(&group, 1); }},
        {"a chat room emptied",
         [&](CStoreWriter& w) {
             w.RemoveConversation("room", 4);
             w.ClearMessages("room", 4);
         }},
        {"a verdict on a conversation",
         [&](CStoreWriter& w) { w.SetConversationFlag("teacher", 1, ResultCode::kNotInDiscussion); }},
        {"a read receipt", [&](CStoreWriter& w) { w.SaveReadReceipt("teacher", 1, kStartMs + 5, "1"); }},
        {"the pull marker", [&](CStoreWriter& w) { w.SetSyncTime(kStartMs + 99); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A's file anew, as B's was.
        std::filesystem::remove_all(folderOfA);
        std::filesystem::create_directories(folderOfA);
        ASSERT_EQ(store.Open(dir_.str().c_str(), "a"), 1);
        fill();
        const std::string rowsOfA = rows();

        // Before B's file opens: the write is A's.
        EXPECT_TRUE(store.Write("a", c.write));
        EXPECT_NE(rows(), rowsOfA);
        // While it opens: the write waits for the store and finds B's file.
        std::thread writer;
        std::atomic<bool> written{true};
        clock.OnNextRead([&] { writer = std::thread([&] { written = store.Write("a", c.write); }); });
        ASSERT_EQ(store.Open(dir_.str().c_str(), "b"), 1);
        ASSERT_EQ(WritesOf(store).SaveSession("session-b"), 1);
        ASSERT_TRUE(clock.Ran());
        writer.join();
        EXPECT_FALSE(written.load());
        // After: it finds B's file at once.
        EXPECT_FALSE(store.Write("a", c.write));
        EXPECT_EQ(rows(), rowsOfB);
    }
    EXPECT_FALSE(store.Write("", [](CStoreWriter&) {}));  // an empty owner owns no file
    store.Close();
    EXPECT_FALSE(store.Write("b", [](CStoreWriter&) {}));
}

// A batch checks whose file is open in each hold it writes in: one named for another
// user runs nothing, and one whose user's file closes between its holds writes its
// earlier operations into that file and none of its later ones, into any file.
TEST_F(StoreTest, ABatchWritesOnlyWhileItsUsersFileIsOpen) {
    ASSERT_EQ(store_.Open(dir_.str().c_str(), "me"), 1);
    const int64_t id = WritesOf(store_).InsertMessage("peer", 1, "KW:TxtMsg", "peer", "{}", nullptr, nullptr, true, 0,
                                                      30, 0, kStartMs, 0, nullptr);
    ASSERT_GT(id, 0);
    bool ran = false;
    EXPECT_FALSE(store_.Write("other", [&](CStoreWriter&) { ran = true; }));
    EXPECT_FALSE(ran);

    const int32_t types[] = {1};
    EXPECT_FALSE(store_.Write("me", [&](CStoreWriter& writer) {
        EXPECT_EQ(writer.SetSentStatus(id, 20), 1);
        EXPECT_EQ(writer.SaveDraft("peer", 1, "kept"), 1);  // lets go of the hold
        // The only store call of the batch, made while it holds nothing.
        ASSERT_EQ(store_.Open(dir_.str().c_str(), "other"), 1);
        EXPECT_EQ(
            writer.InsertMessage("peer", 1, "KW:TxtMsg", "me", "{}", nullptr, nullptr, false, 1, 10, 0, 0, 0, nullptr),
            CMessageStore::kWriteFailed);
        EXPECT_EQ(writer.CreateConversation("peer", 1), 0);
        EXPECT_EQ(writer.SaveDraft("peer", 1, "lost"), 0);
        EXPECT_EQ(writer.ClearConversations(types, 1), 0);
        // Once refused, the batch stays refused, though its user's file opens again.
        ASSERT_EQ(store_.Open(dir_.str().c_str(), "me"), 1);
        EXPECT_EQ(writer.CreateConversation("late", 1), 0);
        ASSERT_EQ(store_.Open(dir_.str().c_str(), "other"), 1);
    }));
    EXPECT_EQ(Int("SELECT COUNT(*) FROM KWT_CONVERSATION") + Int("SELECT COUNT(*) FROM KWT_MESSAGE"), 0);

    ASSERT_EQ(store_.Open(dir_.str().c_str(), "me"), 1);
    EXPECT_EQ(Int("SELECT send_status FROM KWT_MESSAGE WHERE id = " + std::to_string(id)), 20);
    EXPECT_EQ(Int("SELECT COUNT(*) FROM KWT_MESSAGE"), 1);
    EXPECT_EQ(Text("SELECT draft_message FROM KWT_CONVERSATION WHERE target_id = 'peer'"), "kept");
    EXPECT_EQ(Int("SELECT COUNT(*) FROM KWT_CONVERSATION WHERE target_id = 'late'"), 0);
}

// A parent's setting, handed to the store's thread, and an insert check their owner in
// their own locks: a switch to another user's file after the batch's check leaves that
// file untouched, and the batch reports that nothing of it was written.
TEST_F(StoreTest, AWriteMadeAfterASwitchLeavesTheNextUsersFileAlone) {
    auto seed = [&](const char* user) {
        ASSERT_EQ(store_.Open(dir_.str().c_str(), user), 1);
        ASSERT_GT(StoreWrites(store_, user)
                      .InsertMessage("peer", 1, "KW:TxtMsg", "peer", "{}", nullptr, nullptr, true, 0, 30, 0, kStartMs,
                                     0, nullptr),
                  0);
    };
    seed("me");
    seed("other");
    const struct {
        const char* what;
        std::function<int64_t(CStoreWriter&)> write;
    } cases[] = {
        {"draft", [](CStoreWriter& w) { return w.SaveDraft("peer", 1, "hers"); }},
        {"pin", [](CStoreWriter& w) { return w.SetConversationTop("peer", 1, 1); }},
        {"unread clear", [](CStoreWriter& w) { return w.ClearUnreadStatus("peer", 1); }},
        {"insert",
         [](CStoreWriter& w) {
             return w.InsertMessage("peer", 1, "KW:TxtMsg", "me", "{}", nullptr, nullptr, false, 1, 10, 0, 0, 0,
                                    nullptr) > 0;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(store_.Open(dir_.str().c_str(), "me"), 1);
        EXPECT_FALSE(store_.Write("me", [&](CStoreWriter& writer) {
            ASSERT_EQ(store_.Open(dir_.str().c_str(), "other"), 1);
            EXPECT_EQ(c.write(writer), 0);
        }));
        ASSERT_EQ(store_.Flush(), 1);
        EXPECT_EQ(Text("SELECT IFNULL(draft_message, '') FROM KWT_CONVERSATION WHERE target_id = 'peer'"), "");
        EXPECT_EQ(Int("SELECT IFNULL(top_time, 0) FROM KWT_CONVERSATION WHERE target_id = 'peer'"), 0);
        EXPECT_EQ(store_.GetUnreadCount("peer", 1), 1);
        EXPECT_EQ(Int("SELECT COUNT(*) FROM KWT_MESSAGE"), 1);
    }
}

// The settings a parent makes on the main thread (a draft, an unread clear, a pin) and
// the check of their owner never take the journal's lock, which the sending threads
// hold at every message: the calling thread never waits for them. A send on the same
// thread does take it, so the count is live.
TEST_F(StoreTest, SettingsHandedOverNeverTakeTheJournalLockOnTheCallingThread) {
    ASSERT_GT(Receive("peer", 1, "{\"r\":1}", kStartMs), 0);
    const uint64_t beforeSend = CJournalLock::TakenOnThisThread();
    ASSERT_GT(Send("peer", 1, "{\"s\":1}", 10), 0);
    ASSERT_GT(CJournalLock::TakenOnThisThread(), beforeSend);

    const uint64_t before = CJournalLock::TakenOnThisThread();
    for (int top : {1, 0, 1}) {
        const std::string draft = "draft " + std::to_string(top);
        EXPECT_TRUE(store_.Write("me", [&](CStoreWriter& writer) {
            EXPECT_EQ(writer.SaveDraft("peer", 1, draft.c_str()), 1);
            EXPECT_EQ(writer.ClearUnreadStatus("peer", 1), 1);
            EXPECT_EQ(writer.SetConversationTop("peer", 1, top), 1);
        }));
    }
    // Refused for another user without the lock too.
    EXPECT_FALSE(store_.Write("other", [](CStoreWriter& writer) { writer.SaveDraft("peer", 1, "not hers"); }));
    EXPECT_EQ(store_.UserId(), "me");
    EXPECT_EQ(CJournalLock::TakenOnThisThread(), before);

    ASSERT_EQ(store_.Flush(), 1);
    EXPECT_EQ(Text("SELECT draft_message FROM KWT_CONVERSATION WHERE target_id = 'peer'"), "draft 1");
    EXPECT_GT(Int("SELECT top_time FROM KWT_CONVERSATION WHERE target_id = 'peer'"), 0);
    EXPECT_EQ(store_.GetUnreadCount("peer", 1), 0);
}

// Enough waiting writes commit on their own, and closing commits what waits.
TEST_F(StoreTest, ACommitWindowCommitsWhenFullAndAtClose) {
    store_.SetWindowTime(std::chrono::minutes(1));  // only a full window or closing commits
    const int64_t id = Send("peer", 1, "{\"s\":1}", 10);
    ASSERT_GT(id, 0);
    ASSERT_EQ(store_.Flush(), 1);
    storetest::Db disk(dir_.path() / "me" / "storage");
    const std::string status = "SELECT send_status FROM KWT_MESSAGE WHERE id = " + std::to_string(id);
    for (int i = 0; i < CMessageStore::kWindowWrites; ++i) ASSERT_EQ(WritesOf(store_).SetSentStatus(id, 100 + i), 1);
    EXPECT_EQ(disk.Int(status), 100 + CMessageStore::kWindowWrites - 1);
    ASSERT_EQ(WritesOf(store_).SetSendResult(id, 0), 1);
    const int64_t second = Send("peer", 1, "{\"s\":2}", 10);
    ASSERT_GT(second, 0);
    store_.Close();
    EXPECT_EQ(disk.Int(status), 20);
    EXPECT_EQ(disk.Int("SELECT COUNT(*) FROM KWT_MESSAGE"), 2);
}

// A transaction lost in the running process (SQLite or a failed commit rolled it back)
// takes none of its journaled messages along: they come back under their ids, with
// their conversation and counts, and later writes to them land.
TEST_F(StoreTest, MessagesOfALostTransactionComeBackFromTheJournalUnderTheirIds) {
    store_.SetWindowTime(std::chrono::minutes(1));
    const int64_t sent = Send("fresh", 1, "{\"s\":1}", 10);
    // In the send's millisecond: the rows the duplicate check knew are gone with the
    // transaction, so neither is taken for a duplicate of itself when it comes back.
    const int64_t received = Receive("fresh", 1, "{\"r\":1}", kStartMs);
    ASSERT_GT(sent, 0);
    ASSERT_GT(received, 0);
    ASSERT_EQ(sqlite3_exec(StoreTestAccess::RawHandle(store_), "ROLLBACK", nullptr, nullptr, nullptr), SQLITE_OK);
    EXPECT_EQ(Int("SELECT COUNT(*) FROM KWT_MESSAGE"), 0);

    ASSERT_EQ(WritesOf(store_).SetSendResult(sent, kStartMs + 5), 1);  // the next write finds the loss and restores
    EXPECT_EQ(Int("SELECT send_status FROM KWT_MESSAGE WHERE id = " + std::to_string(sent)), 30);
    EXPECT_EQ(Int("SELECT content = '{\"r\":1}' FROM KWT_MESSAGE WHERE id = " + std::to_string(received)), 1);
    EXPECT_EQ(ListTargets({1}), std::vector<std::string>{"fresh"});
    EXPECT_EQ(store_.GetUnreadCount("fresh", 1), 1);
    const int64_t next = Send("fresh", 1, "{\"s\":2}", 10);
    EXPECT_GT(next, received);  // no id is handed out twice
    ASSERT_EQ(store_.Flush(), 1);
    storetest::Db disk(dir_.path() / "me" / "storage");
    EXPECT_EQ(disk.Int("SELECT COUNT(*) FROM KWT_MESSAGE"), 3);
}

// A message made here is reported stored once its journal record is written, and its
// rows are left to the store's next holder. Whatever comes next finds it under the id
// reported, in order: a repeat of it in its millisecond, a received message, a pulled
// batch, a read, the file after a commit.
TEST_F(StoreTest, MessagesWrittenAheadOfTheirRowsAreThereForWhateverComesNext) {
    store_.SetWindowTime(std::chrono::minutes(1));
    bool created = true;
    const std::string me = "me";
    auto send = [&](const char* content) {
        return WritesOf(store_).InsertMessage("peer", 1, "KW:TxtMsg", "me", content, nullptr, nullptr, false, 1, 10, 0,
                                              0, 0, &created, &me);
    };
    ASSERT_GT(send("{\"s\":0}"), 0);
    EXPECT_TRUE(created);
    clock_.advance(0.001);
    const int64_t first = send("{\"s\":1}");
    EXPECT_FALSE(created);
    const int64_t second = send("{\"s\":2}");
    ASSERT_GT(first, 1);
    EXPECT_EQ(second, first + 1);
    EXPECT_EQ(send("{\"s\":2}"), CMessageStore::kDuplicate);
    const int64_t received = Receive("peer", 1, "{\"r\":1}", kStartMs - 7);
    EXPECT_EQ(received, second + 1);
    const int64_t third = send("{\"s\":3}");
    std::vector<int64_t> pulled;
    ASSERT_EQ(WritesAs(store_, "me")
                  .InsertMessages(ReceivedBatch({"{\"b\":1}", "{\"b\":2}"}, kStartMs - 5, 1), &pulled, nullptr),
              1);
    EXPECT_THAT(pulled, ElementsAre(third + 1, third + 2));
    const int64_t fourth = send("{\"s\":4}");
    EXPECT_EQ(fourth, third + 3);

    const std::string expected = std::to_string(first) + ":{\"s\":1}," + std::to_string(second) + ":{\"s\":2}," +
                                 std::to_string(received) + ":{\"r\":1}," + std::to_string(third) + ":{\"s\":3}," +
                                 std::to_string(third + 1) + ":{\"b\":1}," + std::to_string(third + 2) + ":{\"b\":2}," +
                                 std::to_string(fourth) + ":{\"s\":4}";
    const std::string rows =
        "SELECT group_concat(id || ':' || content) FROM (SELECT id, content FROM KWT_MESSAGE "
        "WHERE id >= " +
        std::to_string(first) + " ORDER BY id)";
    EXPECT_EQ(store_.GetUnreadCount("peer", 1), 3);
    CMessageRecord* page = nullptr;
    int count = 0;
    ASSERT_EQ(store_.GetHistoryMessages("peer", 1, -1, 1, &page, &count), 1);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(page[0].messageId, fourth);
    delete[] page;
    EXPECT_EQ(Text(rows), expected);
    ASSERT_EQ(store_.Flush(), 1);
    storetest::Db disk(dir_.path() / "me" / "storage");
    EXPECT_EQ(disk.Text(rows), expected);
}

// A message written ahead whose rows cannot be written (the disk refuses them) was
// reported stored: its transaction goes, and the journal stores it again, under its id,
// with the messages before it.
TEST_F(StoreTest, AMessageWrittenAheadWhoseRowsAreRefusedComesBackFromTheJournal) {
    store_.SetWindowTime(std::chrono::minutes(1));
    ASSERT_GT(Send("peer", 1, "{\"s\":0}"), 0);
    const std::atomic<int>& refusals = RefuseTheNextInsertOfRefused();
    const int64_t before = Send("peer", 1, "{\"kept\":1}");
    const int64_t refused = Send("peer", 1, "{\"refused\":1}");
    ASSERT_GT(before, 0);
    ASSERT_EQ(refused, before + 1);
    EXPECT_EQ(Int("SELECT COUNT(*) FROM KWT_MESSAGE WHERE id IN (" + std::to_string(before) + ", " +
                  std::to_string(refused) + ")"),
              2);
    EXPECT_EQ(refusals.load(), 0);
    EXPECT_EQ(Text("SELECT content FROM KWT_MESSAGE WHERE id = " + std::to_string(refused)), "{\"refused\":1}");
    EXPECT_GT(Send("peer", 1, "{\"after\":1}"), refused);
    ASSERT_EQ(store_.Flush(), 1);
    storetest::Db disk(dir_.path() / "me" / "storage");
    EXPECT_EQ(disk.Int("SELECT COUNT(*) FROM KWT_MESSAGE"), 4);
}

// A send's result that comes while its message's rows still wait in the queue is
// written with them (a failure too), never one noted for another user; and it outlives
// the transaction's loss as any result does: the journal stores the messages again as
// they were made, and their results are replayed over them.
TEST_F(StoreTest, ResultsThatComeWhileTheirMessagesAreQueuedAreWrittenWithTheirRows) {
    store_.SetWindowTime(std::chrono::minutes(1));
    ASSERT_GT(Send("peer", 1, "{\"s\":0}", 10), 0);
    const int64_t sent = Send("peer", 1, "{\"s\":1}", 10);
    const int64_t failed = Send("peer", 1, "{\"s\":2}", 10);
    const int64_t othersResult = Send("peer", 1, "{\"s\":3}", 10);
    ASSERT_GT(sent, 0);
    sqlite3* raw = StoreTestAccess::RawHandle(store_);
    const std::string queued = "SELECT COUNT(*) FROM KWT_MESSAGE WHERE id >= " + std::to_string(sent);
    ASSERT_EQ(QueryInt(raw, queued), 0);  // nobody has taken the store since
    StoreTestAccess::NoteSendResult(store_, "me", sent, kStartMs + 500);
    StoreTestAccess::NoteSendResult(store_, "me", failed, 0);
    StoreTestAccess::NoteSendResult(store_, "other", othersResult, kStartMs + 600);
    auto states = [&] {
        return Text("SELECT group_concat(send_status || '@' || (send_time - " + std::to_string(kStartMs) +
                    "), ' ') FROM (SELECT send_status, send_time FROM KWT_MESSAGE WHERE id >= " + std::to_string(sent) +
                    " ORDER BY id)");
    };
    EXPECT_EQ(states(), "30@500 20@0 10@0");

    // The next queued message's row is refused: the transaction goes and the journal
    // stores every message of it again.
    const std::atomic<int>& refusals = RefuseTheNextInsertOfRefused();
    const int64_t refused = Send("peer", 1, "{\"refused\":1}", 10);
    ASSERT_EQ(refused, othersResult + 1);
    ASSERT_EQ(QueryInt(raw, "SELECT COUNT(*) FROM KWT_MESSAGE WHERE id = " + std::to_string(refused)), 0);
    StoreTestAccess::NoteSendResult(store_, "me", refused, kStartMs + 700);
    EXPECT_EQ(states(), "30@500 20@0 10@0 30@700");
    EXPECT_EQ(refusals.load(), 0);
    ASSERT_EQ(store_.Flush(), 1);
    storetest::Db disk(dir_.path() / "me" / "storage");
    EXPECT_EQ(disk.Text("SELECT group_concat(send_status, ' ') FROM (SELECT send_status FROM KWT_MESSAGE WHERE id >= " +
                        std::to_string(sent) + " ORDER BY id)"),
              "30 20 10 30");
}

// As their queue grows, the rows of the sends already answered are written, with their
// results, and the rows still waiting for an answer stay queued until it comes: no
// result is written by an update after its row. A commit made meanwhile leaves the
// waiting rows' records in the journal, and a message is never in neither.
TEST_F(StoreTest, RowsWaitingForTheirAnswerStayQueuedWhileTheAnsweredAreWritten) {
    store_.SetWindowTime(std::chrono::minutes(1));  // only the flushes and full windows commit
    ASSERT_GT(Send("peer", 1, "{\"open\":1}", 10), 0);
    ASSERT_GT(Send("peer", 1, "{\"open\":2}", 10), 0);
    ASSERT_EQ(store_.Flush(), 1);
    sqlite3* raw = StoreTestAccess::RawHandle(store_);
    int resultUpdates = 0;
    sqlite3_trace_v2(
        raw, SQLITE_TRACE_STMT,
        [](unsigned, void* count, void* statement, void*) {
            const std::string_view sql = sqlite3_sql(static_cast<sqlite3_stmt*>(statement));
            if (sql.starts_with("UPDATE KWT_MESSAGE SET send_")) ++*static_cast<int*>(count);
            return 0;
        },
        &resultUpdates);
    const std::filesystem::path folder = dir_.path() / "me";
    auto sendRun = [&](int count, const char* tag) {
        std::vector<int64_t> ids;
        for (int i = 0; i < count; ++i) {
            clock_.advance(0.001);
            ids.push_back(Send("peer", 1, ("{\"" + std::string(tag) + "\":" + std::to_string(i) + "}").c_str(), 10));
            EXPECT_GT(ids.back(), 0);
        }
        return ids;
    };
    auto rowsFrom = [&](int64_t first) {
        return QueryText(raw,
                         "SELECT group_concat(send_status, ' ') FROM (SELECT send_status FROM KWT_MESSAGE "
                         "WHERE id >= " +
                             std::to_string(first) + " ORDER BY id)");
    };
    auto in = [](const std::vector<int64_t>& ids, size_t from, size_t to) {
        return std::vector<int64_t>(ids.begin() + static_cast<std::ptrdiff_t>(from),
                                    ids.begin() + static_cast<std::ptrdiff_t>(to));
    };

    // Fewer than a run: the answered rows are written, up to the first one waiting.
    const std::vector<int64_t> few = sendRun(10, "few");
    for (int i : {0, 1, 2, 4}) StoreTestAccess::NoteSendResult(store_, "me", few[size_t(i)], kStartMs + 100 + i);
    StoreTestAccess::WriteAnsweredRows(store_);
    EXPECT_EQ(rowsFrom(few[0]), "30 30 30");
    StoreTestAccess::NoteSendResult(store_, "me", few[3], kStartMs + 103);
    StoreTestAccess::WriteAnsweredRows(store_);
    EXPECT_EQ(rowsFrom(few[0]), "30 30 30 30 30");
    for (size_t i = 5; i < few.size(); ++i)
        StoreTestAccess::NoteSendResult(store_, "me", few[i], kStartMs + 100 + int64_t(i));
    ASSERT_EQ(store_.Flush(), 1);
    EXPECT_EQ(rowsFrom(few[0]), "30 30 30 30 30 30 30 30 30 30");

    // More than a window's writes: the rows written fill the window, which commits with
    // the waiting rows still queued.
    const std::vector<int64_t> many = sendRun(150, "many");
    for (size_t i = 0; i < 140; ++i)
        StoreTestAccess::NoteSendResult(store_, "me", many[i], kStartMs + 1000 + int64_t(i));
    StoreTestAccess::WriteAnsweredRows(store_);
    EXPECT_EQ(QueryInt(raw, "SELECT COUNT(*) FROM KWT_MESSAGE WHERE id >= " + std::to_string(many[140])), 0);
    {
        // What a process killed now leaves: the committed file and the journal.
        std::vector<int64_t> journaled;
        for (const CMessageJournal::Record& r : CMessageJournal::ReadFile((folder / "storage-pending").string()))
            journaled.push_back(r.id);
        storetest::Db disk(folder / "storage");
        for (int64_t id : many) {
            const bool committed = disk.Int("SELECT COUNT(*) FROM KWT_MESSAGE WHERE id = " + std::to_string(id)) == 1;
            const bool inJournal = std::find(journaled.begin(), journaled.end(), id) != journaled.end();
            EXPECT_TRUE(committed || inJournal) << id;
        }
        for (int64_t id : in(many, 140, 150))
            EXPECT_NE(std::find(journaled.begin(), journaled.end(), id), journaled.end()) << id;
        EXPECT_GE(disk.Int("SELECT COUNT(*) FROM KWT_MESSAGE WHERE id >= " + std::to_string(many[0])), 128);
    }
    for (size_t i = 140; i < 145; ++i)
        StoreTestAccess::NoteSendResult(store_, "me", many[i], kStartMs + 1000 + int64_t(i));
    ASSERT_EQ(store_.Flush(), 1);
    storetest::Db disk(folder / "storage");
    EXPECT_EQ(disk.Text("SELECT group_concat(send_status, ' ') FROM (SELECT send_status FROM KWT_MESSAGE WHERE id >= " +
                        std::to_string(many[138]) + " ORDER BY id)"),
              "30 30 30 30 30 30 30 10 10 10 10 10");
    EXPECT_EQ(disk.Int("SELECT send_time - " + std::to_string(kStartMs) +
                       " FROM KWT_MESSAGE WHERE id = " + std::to_string(many[144])),
              1144);
    sqlite3_trace_v2(raw, 0, nullptr, nullptr);
    EXPECT_EQ(resultUpdates, 0);
}

// A message is written ahead only to a conversation the store knows to exist; once a
// conversation goes, the next message to it makes it again and says so.
TEST_F(StoreTest, AConversationGoneSinceTheLastMessageIsMadeAgainByTheNext) {
    const std::vector<std::pair<const char*, std::function<void(const char*)>>> ways = {
        {"removed", [&](const char* target) { WritesOf(store_).RemoveConversation(target, 1); }},
        {"its type cleared",
         [&](const char*) {
             const int32_t types[] = {1};
             WritesOf(store_).ClearConversations(types, 1);
         }},
        {"deleted with its messages",
         [&](const char* target) {
             store_.Write("me", [&](CStoreWriter& writer) { writer.DeleteConversationAll(target, 1); });
         }},
        {"deleted by free SQL", [&](const char*) { StoreTestAccess::Exec(store_, "DELETE FROM KWT_CONVERSATION", 1); }},
    };
    for (const auto& [what, remove] : ways) {
        const std::string target = std::string("t-") + what;
        bool created = false;
        // Each in a millisecond of its own: the third goes the way the second opened.
        auto send = [&](const char* content) {
            clock_.advance(0.001);
            return WritesOf(store_).InsertMessage(target.c_str(), 1, "KW:TxtMsg", "me", content, nullptr, nullptr,
                                                  false, 1, 10, 0, 0, 0, &created, nullptr);
        };
        ASSERT_GT(send("{\"n\":1}"), 0) << what;
        ASSERT_GT(send("{\"n\":2}"), 0) << what;
        ASSERT_GT(send("{\"n\":3}"), 0) << what;
        EXPECT_FALSE(created) << what;
        remove(target.c_str());
        EXPECT_GT(send("{\"n\":4}"), 0) << what;
        EXPECT_TRUE(created) << what;
        EXPECT_EQ(Int("SELECT COUNT(*) FROM KWT_CONVERSATION WHERE target_id = '" + target + "'"), 1) << what;
    }
}

// A message made here repeats an earlier one when the file holds the same message at
// its stamp, however the rows came to be as they are: written by the sending thread
// ahead of them, pulled in a batch from the user's other device at the stamp or after
// it, deleted or changed since in the same millisecond. Once stored, it repeats itself.
TEST_F(StoreTest, AMessageMadeHereIsARepeatWhenTheFileHoldsItAtItsStampHoweverItGotThere) {
    auto pulledOwn = [&](const std::string& target, const char* content, int64_t sendTime) {
        CMessageStore::NewMessage m;
        m.targetId = target.c_str();
        m.conversationType = 1;
        m.objectName = "KW:TxtMsg";
        m.senderId = "me";
        m.content = content;
        m.sendStatus = SendStatus::kSent;
        m.sendTime = sendTime;
        ASSERT_EQ(WritesAs(store_, "me").InsertMessages({m}, nullptr, nullptr), 1);
    };
    struct Case {
        const char* what;
        // Changes the rows after {"x":1} (`id`) was stored to `target` at `stamp`, and may
        // move the clock; then `again` is made.
        std::function<void(const std::string& target, int64_t id, int64_t stamp)> change;
        const char* again;
        bool stored;
    };
    const std::vector<Case> cases = {
        {"nothing", [](const std::string&, int64_t, int64_t) {}, "{\"x\":1}", false},
        {"another content", [](const std::string&, int64_t, int64_t) {}, "{\"y\":1}", true},
        {"pulled from the other device at the stamp",
         [&](const std::string& target, int64_t, int64_t stamp) { pulledOwn(target, "{\"p\":1}", stamp); }, "{\"p\":1}",
         false},
        {"pulled from the other device after the stamp",
         [&](const std::string& target, int64_t, int64_t stamp) {
             pulledOwn(target, "{\"p\":1}", stamp + 3);
             clock_.advance(0.003);
         },
         "{\"p\":1}", false},
        {"deleted",
         [&](const std::string&, int64_t id, int64_t) { ASSERT_EQ(WritesOf(store_).DeleteMessages(&id, 1), 1); },
         "{\"x\":1}", true},
        {"cleared with its conversation's messages",
         [&](const std::string& target, int64_t, int64_t) {
             ASSERT_EQ(WritesOf(store_).ClearMessages(target.c_str(), 1), 1);
         },
         "{\"x\":1}", true},
        {"its content changed",
         [&](const std::string&, int64_t id, int64_t) {
             ASSERT_EQ(WritesOf(store_).SetMessageContent(id, "{\"z\":1}"), 1);
         },
         "{\"x\":1}", true},
        {"changed to the content made again",
         [&](const std::string&, int64_t id, int64_t) {
             ASSERT_EQ(WritesOf(store_).SetMessageContent(id, "{\"z\":1}"), 1);
         },
         "{\"z\":1}", false},
        {"its conversation deleted with it",
         [&](const std::string& target, int64_t, int64_t) {
             store_.Write("me", [&](CStoreWriter& writer) { writer.DeleteConversationAll(target.c_str(), 1); });
         },
         "{\"x\":1}", true},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.what);
        const std::string target = "t" + std::to_string(i);
        // The conversation is made, then a message to it opens the way ahead of the rows.
        ASSERT_GT(Send(target.c_str(), 1, "{\"open\":1}"), 0);
        clock_.advance(0.001);
        ASSERT_GT(Send(target.c_str(), 1, "{\"open\":2}"), 0);
        clock_.advance(0.001);
        const int64_t id = Send(target.c_str(), 1, "{\"x\":1}");
        ASSERT_GT(id, 0);
        const int64_t stamp = Int("SELECT send_time FROM KWT_MESSAGE WHERE id = " + std::to_string(id));
        c.change(target, id, stamp);
        const int64_t again = Send(target.c_str(), 1, c.again);
        EXPECT_EQ(again > 0, c.stored) << again;
        EXPECT_EQ(Send(target.c_str(), 1, c.again), CMessageStore::kDuplicate);
        const std::string same = " FROM KWT_MESSAGE WHERE target_id = '" + target + "' AND content = '" + c.again +
                                 "' AND message_direction = 0";
        EXPECT_EQ(Int("SELECT COUNT(*)" + same), 1);
        clock_.advance(0.001);
    }
}

// A message written ahead while a commit is under way, its rows not in that commit,
// stays in the journal that the commit empties of the messages it holds: copied to
// the journal's start when it is shorter than they are, else left with them. A
// process killed then (its files as they are) stores it at the next open, and each
// committed message once; the next commit puts it in the file.
TEST_F(StoreTest, AMessageWrittenAheadDuringACommitStaysInTheJournalUntilItIsCommitted) {
    store_.SetWindowTime(std::chrono::minutes(1));  // only the flushes commit
    const std::filesystem::path folder = dir_.path() / "me";
    ASSERT_GT(Send("peer", 1, "{\"open\":1}"), 0);
    struct Case {
        const char* what;
        size_t size;  // of the content written during the commit
    };
    const Case cases[] = {{"shorter than those committed", 10}, {"longer than those committed", 2000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        clock_.advance(0.001);
        std::vector<int64_t> committed;
        for (int i = 0; i < 10; ++i)
            committed.push_back(Send("peer", 1, ("{\"n\":" + std::to_string(i) + "}").c_str()));
        // At the commit's first step, another thread makes a message while this one
        // holds the store: it goes ahead of its rows, or waits for the store (and is
        // then not waited for here).
        struct During {
            std::string content;
            std::function<void()> make;
            bool started = false;
            bool madeMeanwhile = false;
        } during{"{\"during\":\"" + std::string(c.size, 'd') + "\"}", nullptr};
        std::thread maker;
        std::promise<int64_t> made;
        std::future<int64_t> madeId = made.get_future();
        during.make = [&] {
            clock_.advance(0.001);
            maker = std::thread([&] { made.set_value(Send("peer", 1, during.content.c_str())); });
            during.madeMeanwhile = madeId.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
        };
        sqlite3_trace_v2(
            StoreTestAccess::RawHandle(store_), SQLITE_TRACE_STMT,
            [](unsigned, void* context, void* statement, void*) {
                auto* d = static_cast<During*>(context);
                if (!d->started && std::string_view(sqlite3_sql(static_cast<sqlite3_stmt*>(statement))) == "COMMIT") {
                    d->started = true;
                    d->make();
                }
                return 0;
            },
            &during);
        const bool flushed = store_.Flush() == 1;
        sqlite3_trace_v2(StoreTestAccess::RawHandle(store_), 0, nullptr, nullptr);
        ASSERT_TRUE(during.started);
        maker.join();
        ASSERT_TRUE(flushed);
        EXPECT_TRUE(during.madeMeanwhile);
        const int64_t duringId = madeId.get();
        ASSERT_GT(duringId, committed.back());

        std::vector<int64_t> journaled;
        for (const CMessageJournal::Record& r : CMessageJournal::ReadFile((folder / "storage-pending").string()))
            journaled.push_back(r.id);
        ASSERT_FALSE(journaled.empty());
        EXPECT_EQ(journaled.back(), duringId);
        if (c.size < 100) {
            EXPECT_THAT(journaled, ElementsAre(duringId));
        }
        storetest::Db disk(folder / "storage");
        EXPECT_EQ(disk.Int("SELECT COUNT(*) FROM KWT_MESSAGE WHERE id = " + std::to_string(duringId)), 0);

        // Killed now: its files as they are, opened by another store.
        const std::filesystem::path left = dir_.path() / "left";
        std::filesystem::remove_all(left);
        std::filesystem::create_directories(left / "me");
        for (const char* name : {"storage", "storage-wal", "storage-pending"})
            std::filesystem::copy_file(folder / name, left / "me" / name);
        {
            CMessageStore reopened(clock_);
            ASSERT_EQ(reopened.Open(left.string().c_str(), "me"), 1);
            const std::string all = "SELECT COUNT(*) FROM KWT_MESSAGE";
            EXPECT_EQ(storetest::QueryInt(StoreTestAccess::RawHandle(reopened), all), disk.Int(all) + 1);
            EXPECT_EQ(storetest::QueryText(StoreTestAccess::RawHandle(reopened),
                                           "SELECT content FROM KWT_MESSAGE WHERE id = " + std::to_string(duringId)),
                      during.content);
            reopened.Close();
        }

        ASSERT_EQ(store_.Flush(), 1);
        EXPECT_EQ(disk.Text("SELECT content FROM KWT_MESSAGE WHERE id = " + std::to_string(duringId)), during.content);
        EXPECT_TRUE(CMessageJournal::ReadFile((folder / "storage-pending").string()).empty());
    }
}

// Sends written ahead of their rows go on while another thread notes their results,
// stores pulled batches (whose ids the file gives) and commits. Right after each
// commit every message reported stored is in the file or still in the journal (a
// commit empties the journal only of the messages it holds), and at the end each is in
// the file once, under the id reported, with its content and result; no id is given
// twice and no write fails.
TEST_F(StoreTest, SendsWrittenAheadWhileAnotherThreadPullsAndCommitsAreNeverLostNorShareAnId) {
    const std::string me = "me";
    const std::filesystem::path file = dir_.path() / "me" / "storage";
    auto send = [&](int n) {
        const std::string text = "{\"s\":" + std::to_string(n) + "}";
        return WritesOf(store_).InsertMessage("peer", 1, "KW:TxtMsg", "me", text.c_str(), nullptr, nullptr, false, 1,
                                              SendStatus::kSending, 0, 0, 0, nullptr, &me);
    };
    ASSERT_GT(send(-2), 0);  // the conversation is made with its rows
    clock_.advance(0.001);
    ASSERT_GT(send(-1), 0);  // the next message opens the way ahead of them
    clock_.advance(0.001);

    constexpr int kSends = 1200;
    constexpr int kEachRound = 20;  // sends made while the other thread goes round once
    std::mutex lock;
    std::condition_variable roundDone;
    std::vector<int64_t> sent;  // ids reported, in the order made
    int rounds = 0;
    bool done = false;
    std::thread sender([&] {
        for (int n = 0; n < kSends; ++n) {
            if (n % 7 == 0) clock_.advance(0.001);
            const int64_t id = send(n);
            std::unique_lock<std::mutex> guard(lock);
            sent.push_back(id);
            // Spread over the other thread's rounds; a slow round only lets more through.
            if (n % kEachRound == kEachRound - 1) {
                const int seen = rounds;
                roundDone.wait_for(guard, std::chrono::seconds(10), [&] { return rounds != seen; });
            }
        }
        std::lock_guard<std::mutex> guard(lock);
        done = true;
    });

    storetest::Db disk(file);
    auto idsInFile = [&] {
        std::set<int64_t> ids;
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(disk.get(), "SELECT id FROM KWT_MESSAGE", -1, &st, nullptr);
        while (sqlite3_step(st) == SQLITE_ROW) ids.insert(sqlite3_column_int64(st, 0));
        sqlite3_finalize(st);
        return ids;
    };
    std::vector<std::pair<int64_t, std::string>> pulled;
    std::vector<std::string> lost;
    int failedWrites = 0;
    size_t resulted = 0;
    for (int round = 0;; ++round) {
        std::vector<int64_t> reported;
        bool last;
        {
            std::lock_guard<std::mutex> guard(lock);
            reported = sent;
            last = done;
        }
        for (; resulted < reported.size(); ++resulted)
            if (reported[resulted] > 0)
                StoreTestAccess::NoteSendResult(store_, me, reported[resulted], kStartMs + 100'000 + resulted);
        std::vector<std::string> contents;
        for (int i = 0; i < 8; ++i) contents.push_back("{\"b\":" + std::to_string(round * 8 + i) + "}");
        std::vector<const char*> texts;
        for (const std::string& text : contents) texts.push_back(text.c_str());
        std::vector<int64_t> ids;
        if (WritesAs(store_, me)
                .InsertMessages(ReceivedBatch(texts, kStartMs - 100'000 + round * 8, 1), &ids, nullptr) != 1)
            ++failedWrites;
        for (size_t i = 0; i < ids.size(); ++i) {
            if (ids[i] < 1) ++failedWrites;
            pulled.emplace_back(ids[i], contents[i]);
        }
        if (store_.Flush() != 1) ++failedWrites;
        // The journal first: a commit after this reading puts in the file what it takes.
        std::set<int64_t> held;
        for (const CMessageJournal::Record& r : CMessageJournal::ReadFile(file.string() + "-pending"))
            held.insert(r.id);
        const std::set<int64_t> inFile = idsInFile();
        for (int64_t id : reported)
            if (id > 0 && !held.count(id) && !inFile.count(id))
                lost.push_back("message " + std::to_string(id) + " after round " + std::to_string(round));
        {
            std::lock_guard<std::mutex> guard(lock);
            ++rounds;
        }
        roundDone.notify_all();
        if (last) break;
    }
    sender.join();
    EXPECT_EQ(failedWrites, 0);
    EXPECT_THAT(lost, ::testing::IsEmpty());

    ASSERT_EQ(store_.Flush(), 1);
    ASSERT_EQ(sent.size(), size_t(kSends));
    std::set<int64_t> given;
    for (size_t n = 0; n < sent.size(); ++n) {
        ASSERT_GT(sent[n], n ? sent[n - 1] : 0) << "send " << n;
        given.insert(sent[n]);
        const std::string row = " FROM KWT_MESSAGE WHERE id = " + std::to_string(sent[n]);
        EXPECT_EQ(disk.Text("SELECT content" + row), "{\"s\":" + std::to_string(n) + "}");
        EXPECT_EQ(disk.Text("SELECT send_status || ' ' || send_time" + row),
                  std::to_string(SendStatus::kSent) + " " + std::to_string(kStartMs + 100'000 + int64_t(n)));
    }
    for (const auto& [id, content] : pulled) {
        EXPECT_TRUE(given.insert(id).second) << "id " << id << " given twice";
        EXPECT_EQ(disk.Text("SELECT content FROM KWT_MESSAGE WHERE id = " + std::to_string(id)), content);
    }
    EXPECT_EQ(disk.Int("SELECT COUNT(*) FROM KWT_MESSAGE"), int64_t(given.size()) + 2);
}

// At open, the journal a killed process left is made good: messages the file lacks are
// stored under their ids (a send read as failed, as any send left "sending"), those the
// file has counted are not stored again, even when they were deleted since, and a torn
// last record is passed over.
TEST_F(StoreTest, OpeningRestoresTheJournalsMessagesTheFileLacks) {
    const int64_t kept = Receive("peer", 1, "{\"kept\":1}", kStartMs + 1);
    const int64_t deleted = Receive("peer", 1, "{\"deleted\":1}", kStartMs + 2);
    ASSERT_EQ(WritesOf(store_).DeleteMessages(&deleted, 1), 1);
    store_.Close();
    const std::string journal = (dir_.path() / "me" / "storage-pending").string();
    ASSERT_TRUE(CMessageJournal::ReadFile(journal).empty());

    auto record = [](int64_t id, const char* target, const char* content, bool direction, int status) {
        CMessageJournal::Record r;
        r.id = id;
        r.conversationType = 1;
        r.direction = direction;
        r.sendStatus = status;
        r.receiveTime = r.sendTime = kStartMs + id;
        r.targetId = target;
        r.objectName = "KW:TxtMsg";
        r.senderId = "peer";
        r.content = content;
        return CMessageJournal::Encode(r);
    };
    const std::string torn = record(deleted + 3, "peer", "{\"torn\":1}", true, 30);
    {
        std::ofstream out(journal, std::ios::binary | std::ios::trunc);
        out << record(deleted, "peer", "{\"deleted\":1}", true, 30)
            << record(deleted + 1, "new", "{\"sent\":1}", false, 10)
            << record(deleted + 2, "peer", "{\"received\":1}", true, 30) << torn.substr(0, torn.size() - 8);
    }
    ASSERT_EQ(store_.Open(dir_.str().c_str(), "me"), 1);
    auto row = [&](int64_t id) {
        return Text("SELECT content || ' ' || send_status FROM KWT_MESSAGE WHERE id = " + std::to_string(id));
    };
    EXPECT_EQ(row(kept), "{\"kept\":1} 30");
    EXPECT_EQ(row(deleted), "");
    EXPECT_EQ(row(deleted + 1), "{\"sent\":1} 20");
    EXPECT_EQ(row(deleted + 2), "{\"received\":1} 30");
    EXPECT_EQ(row(deleted + 3), "");
    EXPECT_EQ(ListTargets({1}), (std::vector<std::string>{"peer", "new"}));
    EXPECT_EQ(store_.GetUnreadCount("peer", 1), 2);
    EXPECT_TRUE(CMessageJournal::ReadFile(journal).empty());  // committed at open
    EXPECT_GT(Send("new", 1, "{\"s\":2}", 10), deleted + 2);
}

// The log is copied into the file by the window's thread once it grows long; closing
// waits for a copy under way, so the closed file holds every row and no log is left.
TEST_F(StoreTest, ALongLogIsCheckpointedAndClosingLeavesEveryRowInTheFile) {
    constexpr int kMessages = 1000;  // committed one by one, a few pages each: past the checkpoint threshold
    for (int i = 0; i < kMessages; ++i) {
        const std::string content = "{\"n\":" + std::to_string(i) + "}";
        ASSERT_EQ(
            WritesAs(store_, "me").InsertMessages(ReceivedBatch({content.c_str()}, kStartMs + i, 1), nullptr, nullptr),
            1);
    }
    store_.Close();
    EXPECT_FALSE(std::filesystem::exists(dir_.path() / "me" / "storage-wal"));
    storetest::Db disk(dir_.path() / "me" / "storage");
    EXPECT_EQ(disk.Int("SELECT COUNT(*) FROM KWT_MESSAGE"), kMessages);
}

TEST_F(StoreTest, InsertStampsTimesFromTheClockOffsetUnlessItIsImplausible) {
    // One after another at one moment of the device's clock.
    struct Case {
        int64_t offset;
        int64_t expected;
    } cases[] = {
        {1500, kStartMs - 1500},
        {0, kStartMs},
        {kStartMs - 1000, kStartMs},  // adjusted time within five years of 1970: ignored
        {-2000, kStartMs + 2000},
        // A message made here is never stamped before the one made before it.
        {0, kStartMs + 2001},
        {1500, kStartMs + 2002},
    };
    int n = 0;
    for (const Case& c : cases) {
        std::string content = "{\"n\":" + std::to_string(n++) + "}";
        int64_t id = WritesOf(store_).InsertMessage("peer", 1, "KW:TxtMsg", "x", content.c_str(), nullptr, nullptr,
                                                    false, 0, 10, 0, 0, c.offset, nullptr);
        ASSERT_GT(id, 0);
        std::string where = " FROM KWT_MESSAGE WHERE id = " + std::to_string(id);
        EXPECT_EQ(Int("SELECT send_time" + where), c.expected) << c.offset;
        EXPECT_EQ(Int("SELECT receive_time" + where), c.expected) << c.offset;
        EXPECT_EQ(Text("SELECT sender_id" + where), "me");
        EXPECT_EQ(Int("SELECT extra_column1" + where), 1);  // own messages never count
    }
    // Received chat-room messages never count either; other received ones do.
    int64_t room = Receive("room", 4, "{}", 7);
    int64_t peer = Receive("peer", 1, "{}", 7);
    EXPECT_EQ(Int("SELECT extra_column1 FROM KWT_MESSAGE WHERE id = " + std::to_string(room)), 1);
    EXPECT_EQ(Int("SELECT extra_column1 FROM KWT_MESSAGE WHERE id = " + std::to_string(peer)), 0);
}

TEST_F(StoreTest, TheSameMessageIsStoredOnce) {
    EXPECT_GT(Receive("peer", 1, "{\"t\":1}", 100), 0);
    EXPECT_EQ(Receive("peer", 1, "{\"t\":1}", 100), -1);
    EXPECT_GT(Receive("peer", 1, "{\"t\":1}", 100, "another"), 0);  // another sender
    EXPECT_GT(Receive("peer", 1, "{\"t\":1}", 101), 0);             // another time
    EXPECT_GT(Receive("peer", 2, "{\"t\":1}", 100), 0);             // another conversation type
    EXPECT_GT(Receive("peer", 1, nullptr, 100), 0);
    EXPECT_EQ(Receive("peer", 1, nullptr, 100), -1);  // both contents NULL
    EXPECT_EQ(Int("SELECT COUNT(*) FROM KWT_MESSAGE"), 5);
    // Own messages with one content within one millisecond are duplicates too.
    EXPECT_GT(Send("peer", 1, "{\"same\":1}"), 0);
    EXPECT_EQ(Send("peer", 1, "{\"same\":1}"), -1);
}

// A message is a duplicate of the rows of its millisecond as they are when it is
// stored, whatever changed them since the first copy: the store's own writes, its
// free SQL, another connection to the file after a commit.
TEST_F(StoreTest, ADuplicateIsJudgedByTheRowsAsTheyAreNow) {
    store_.SetWindowTime(std::chrono::minutes(1));  // one open window, unless a case commits
    const std::string file = (dir_.path() / "me" / "storage").string();
    auto deleteSql = [](int64_t id) { return "DELETE FROM KWT_MESSAGE WHERE id = " + std::to_string(id); };
    struct Case {
        const char* what;
        // Changes the rows after {"a":1} (`id`) was stored to `target`; then `again` is
        // stored once more.
        std::function<void(const std::string& target, int64_t id)> change;
        const char* again;
        bool storedAgain;
    };
    const std::vector<Case> cases = {
        {"nothing", [](const std::string&, int64_t) {}, "{\"a\":1}", false},
        {"another message of the millisecond stored",
         [&](const std::string& target, int64_t) { Receive(target.c_str(), 1, "{\"b\":1}", 500); }, "{\"a\":1}", false},
        {"deleted by the store", [&](const std::string&, int64_t id) { WritesOf(store_).DeleteMessages(&id, 1); },
         "{\"a\":1}", true},
        {"content changed by the store",
         [&](const std::string&, int64_t id) { WritesOf(store_).SetMessageContent(id, "{\"a\":2}"); }, "{\"a\":1}",
         true},
        {"the changed content stored",
         [&](const std::string&, int64_t id) { WritesOf(store_).SetMessageContent(id, "{\"a\":2}"); }, "{\"a\":2}",
         false},
        {"deleted by free SQL",
         [&](const std::string&, int64_t id) { StoreTestAccess::Exec(store_, deleteSql(id).c_str(), 1); }, "{\"a\":1}",
         true},
        {"a later message undone by free SQL",
         [&](const std::string& target, int64_t) {
             StoreTestAccess::Exec(store_, "SAVEPOINT undo", 1);
             ASSERT_GT(Receive(target.c_str(), 1, "{\"late\":1}", 500), 0);
             StoreTestAccess::Exec(store_, "ROLLBACK TO undo", 1);
             StoreTestAccess::Exec(store_, "RELEASE undo", 1);
         },
         "{\"late\":1}", true},
        {"deleted by another connection after a commit",
         [&](const std::string&, int64_t id) {
             ASSERT_EQ(store_.Flush(), 1);
             storetest::Db other(file);
             ASSERT_EQ(sqlite3_exec(other.get(), deleteSql(id).c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
         },
         "{\"a\":1}", true},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        const std::string target = "t" + std::to_string(i);
        // Rows before and after the message in its millisecond, as at full rate.
        ASSERT_GT(Receive(target.c_str(), 1, "{\"before\":1}", 500), 0);
        const int64_t first = Receive(target.c_str(), 1, "{\"a\":1}", 500);
        ASSERT_GT(first, 0);
        ASSERT_GT(Receive(target.c_str(), 1, "{\"after\":1}", 500), 0);
        cases[i].change(target, first);
        EXPECT_EQ(Receive(target.c_str(), 1, cases[i].again, 500) > 0, cases[i].storedAgain) << cases[i].what;
        EXPECT_EQ(Receive(target.c_str(), 1, "{\"after\":1}", 500), -1) << cases[i].what;
    }
}

TEST_F(StoreTest, FirstGroupMessageCreatesTheGroupAndTheGroupListConversation) {
    bool created = false;
    ASSERT_GT(WritesOf(store_).InsertMessage("g1", 3, "KW:TxtMsg", "peer", "{}", nullptr, nullptr, true, 0, 30, 0, 5, 0,
                                             &created),
              0);
    EXPECT_TRUE(created);
    EXPECT_EQ(store_.ConversationExists("g1", 3, 1), 1);
    EXPECT_EQ(Text("SELECT conversation_title FROM KWT_CONVERSATION WHERE target_id = '"
                   "2764D3FE-5E9F-43D1-A81E-8751EF3F352C' AND category_id = 3"),
              "我的群组");
    ASSERT_GT(WritesOf(store_).InsertMessage("g1", 3, "KW:TxtMsg", "peer", "{}", nullptr, nullptr, true, 0, 30, 0, 6, 0,
                                             &created),
              0);
    EXPECT_FALSE(created);
    EXPECT_EQ(Int("SELECT COUNT(*) FROM KWT_CONVERSATION"), 2);
}

TEST_F(StoreTest, PublicServiceConversationsNeedTheServiceRow) {
    bool created = true;
    ASSERT_GT(WritesOf(store_).InsertMessage("mp", 7, "KW:TxtMsg", "mp", "{\"a\":1}", nullptr, nullptr, true, 0, 30, 0,
                                             5, 0, &created),
              0);
    EXPECT_FALSE(created);
    EXPECT_EQ(store_.ConversationExists("mp", 7, 1), 0);

    ASSERT_EQ(storetest::AsOwner(store_, &CStoreWriter::SavePublicService, "mp", 7, 10, "http://p", "Kitchen", "{}"),
              1);
    ASSERT_GT(WritesOf(store_).InsertMessage("mp", 7, "KW:TxtMsg", "mp", "{\"a\":2}", nullptr, nullptr, true, 0, 30, 0,
                                             6, 0, &created),
              0);
    EXPECT_TRUE(created);
    EXPECT_EQ(Text("SELECT conversation_title FROM KWT_CONVERSATION WHERE target_id = 'mp'"), "Kitchen");
}

TEST_F(StoreTest, HistoryReadsNewestFirstInPagesAndMarksTheConversationRead) {
    std::vector<int64_t> ids;
    for (int i = 0; i < 25; ++i)
        ids.push_back(Receive("peer", 1, ("{\"i\":" + std::to_string(i) + "}").c_str(), 1000 + i));
    Receive("other", 1, "{}", 5000);  // another conversation stays unread
    EXPECT_EQ(store_.GetUnreadCount("peer", 1), 25);

    CMessageRecord* page = nullptr;
    int count = 0;
    ASSERT_EQ(store_.GetHistoryMessages("peer", 1, -1, 20, &page, &count), 1);
    ASSERT_EQ(count, 20);
    EXPECT_EQ(page[0].messageId, ids[24]);
    EXPECT_EQ(page[19].messageId, ids[5]);
    EXPECT_TRUE(page[0].direction);
    EXPECT_STREQ(page[0].targetId.GetData(), "peer");
    EXPECT_STREQ(page[0].content.GetData(), "{\"i\":24}");
    EXPECT_EQ(page[0].readStatus, 0);  // as read, before the marking
    int64_t oldest = page[19].messageId;
    delete[] page;
    EXPECT_EQ(store_.GetUnreadCount("peer", 1), 0);
    EXPECT_EQ(Int("SELECT COUNT(*) FROM KWT_MESSAGE WHERE target_id = 'peer' AND read_status = 0"), 0);
    EXPECT_EQ(store_.GetUnreadCount("other", 1), 1);

    Receive("peer", 1, "{\"late\":1}", 3000);
    ASSERT_EQ(store_.GetHistoryMessages("peer", 1, oldest, 20, &page, &count), 1);
    ASSERT_EQ(count, 5);
    EXPECT_EQ(page[0].messageId, ids[4]);
    EXPECT_EQ(page[4].messageId, ids[0]);
    delete[] page;
    EXPECT_EQ(store_.GetUnreadCount("peer", 1), 1);  // a page from an id marks nothing

    ASSERT_EQ(store_.GetHistoryMessages("peer", 1, 999999, 20, &page, &count), 1);
    EXPECT_EQ(count, 0);
    delete[] page;
}

TEST_F(StoreTest, HistoryPagingNeitherSkipsNorRepeatsMessagesSharingAMillisecond) {
    std::vector<int64_t> stored;
    for (int i = 0; i < 7; ++i)
        stored.push_back(Receive("peer", 1, ("{\"i\":" + std::to_string(i) + "}").c_str(), 4242));
    Receive("peer", 1, "{\"older\":1}", 4000);

    std::vector<int64_t> seen;
    int64_t oldest = -1;
    for (;;) {
        CMessageRecord* page = nullptr;
        int count = 0;
        ASSERT_EQ(store_.GetHistoryMessages("peer", 1, oldest, 3, &page, &count), 1);
        for (int i = 0; i < count; ++i) seen.push_back(page[i].messageId);
        if (count) oldest = page[count - 1].messageId;
        delete[] page;
        if (count < 3) break;
    }
    ASSERT_EQ(seen.size(), 8u);
    std::vector<int64_t> expected(stored.rbegin(), stored.rend());
    expected.push_back(stored.back() + 1);
    EXPECT_EQ(seen, expected);
}

TEST_F(StoreTest, HistoryCutsContentAfterItsLastBraceAndReadsAllFields) {
    int64_t id = WritesOf(store_).InsertMessage("peer", 1, "KW:ImgMsg", "x", "{\"a\":{\"b\":1}}\x01junk", "push text",
                                                "push data", false, 0, 10, 0, 0, 0, nullptr);
    Receive("peer", 1, "no brace at all", 1);
    WritesOf(store_).SetMessageExtra(id, "extra");
    CMessageRecord* page = nullptr;
    int count = 0;
    ASSERT_EQ(store_.GetHistoryMessages("peer", 1, -1, 10, &page, &count), 1);
    ASSERT_EQ(count, 2);
    EXPECT_STREQ(page[0].content.GetData(), "{\"a\":{\"b\":1}}");
    EXPECT_STREQ(page[0].objectName.GetData(), "KW:ImgMsg");
    EXPECT_STREQ(page[0].senderId.GetData(), "me");
    EXPECT_STREQ(page[0].extra.GetData(), "extra");
    EXPECT_STREQ(page[0].pushText.GetData(), "push text");
    EXPECT_STREQ(page[0].pushData.GetData(), "push data");
    EXPECT_EQ(page[0].sendStatus, 10);
    EXPECT_FALSE(page[0].direction);
    EXPECT_EQ(page[0].sendTime, kStartMs);
    EXPECT_STREQ(page[1].content.GetData(), "no brace at all");
    delete[] page;
}

// A page's texts live in the page's own block: records moved or copied out keep
// theirs after the page is released, a text given a new value in the page lets go of
// the block's, and a column without a value reads as an empty text, not a null one.
TEST_F(StoreTest, HistoryRecordsTakenOutOfAPageOutliveIt) {
    Receive("peer", 1, "{\"first\":1}", 1);
    Receive("peer", 1, "{\"second\":2}", 2);
    CMessageRecord* page = nullptr;
    int count = 0;
    ASSERT_EQ(store_.GetHistoryMessages("peer", 1, -1, 10, &page, &count), 1);
    ASSERT_EQ(count, 2);
    ASSERT_NE(page[0].extra.GetData(), nullptr);
    EXPECT_EQ(page[0].extra.View(), "");
    std::vector<CMessageRecord> kept;
    kept.push_back(std::move(page[0]));
    kept.push_back(page[1]);
    page[1].content.Assign("{\"changed\":3}");
    CMessageRecord assigned;
    assigned = std::move(page[1]);
    delete[] page;
    EXPECT_STREQ(kept[0].content.GetData(), "{\"second\":2}");
    EXPECT_STREQ(kept[0].targetId.GetData(), "peer");
    EXPECT_STREQ(kept[1].content.GetData(), "{\"first\":1}");
    EXPECT_STREQ(kept[1].senderId.GetData(), "peer");
    EXPECT_STREQ(assigned.content.GetData(), "{\"changed\":3}");
    EXPECT_STREQ(assigned.objectName.GetData(), "KW:TxtMsg");
}

TEST_F(StoreTest, SingleMessageUpdatesAndDeletes) {
    int64_t a = Send("peer", 1, "{\"a\":1}", 10, 100);
    int64_t b = Send("peer", 1, "{\"b\":1}", 10, 200);
    int64_t c = Receive("peer2", 1, "{}", 300);
    EXPECT_EQ(WritesOf(store_).SetSendResult(a, 150), 1);
    EXPECT_EQ(WritesOf(store_).SetSendResult(b, 0), 1);
    EXPECT_EQ(Int("SELECT send_status FROM KWT_MESSAGE WHERE id = " + std::to_string(a)), 30);
    EXPECT_EQ(store_.GetMessageSendTime(a), 150);
    EXPECT_EQ(Int("SELECT send_status FROM KWT_MESSAGE WHERE id = " + std::to_string(b)), 20);
    EXPECT_EQ(store_.GetLatestSendTime(), 300);

    EXPECT_EQ(WritesOf(store_).SetReceivedStatus(c, 2), 1);
    EXPECT_EQ(WritesOf(store_).SetSentStatus(b, 50), 1);
    EXPECT_EQ(WritesOf(store_).SetMessageContent(c, "{\"new\":1}"), 1);
    EXPECT_EQ(Text("SELECT read_status || send_status FROM KWT_MESSAGE WHERE id IN (" + std::to_string(c) + ")"),
              "230");
    EXPECT_EQ(Text("SELECT content FROM KWT_MESSAGE WHERE id = " + std::to_string(c)), "{\"new\":1}");
    EXPECT_EQ(WritesOf(store_).SetSentStatus(99999, 50), 1);  // a missing id is not an error

    int64_t gone[] = {a, c, 424242};
    EXPECT_EQ(WritesOf(store_).DeleteMessages(gone, 3), 1);
    EXPECT_EQ(Int("SELECT COUNT(*) FROM KWT_MESSAGE"), 1);
    EXPECT_EQ(WritesOf(store_).ClearMessages("peer", 1), 1);
    EXPECT_EQ(Int("SELECT COUNT(*) FROM KWT_MESSAGE"), 0);
    EXPECT_EQ(WritesOf(store_).DeleteMessages(gone, 0), 0);
}

TEST_F(StoreTest, AReceivedBatchIsStoredInOneCall) {
    const auto batch = ReceivedBatch({"{\"1\":1}", "{\"2\":1}", "{\"1\":1}"}, 500, 0);
    std::vector<int64_t> ids;
    std::vector<bool> created;
    ASSERT_EQ(WritesAs(store_, "me").InsertMessages(batch, &ids, &created), 1);
    ASSERT_EQ(ids.size(), 3u);
    EXPECT_GT(ids[0], 0);
    EXPECT_GT(ids[1], 0);
    EXPECT_EQ(ids[2], -1);  // the duplicate inside the batch
    EXPECT_EQ(created, (std::vector<bool>{true, false, false}));
    EXPECT_EQ(store_.GetUnreadCount("peer", 1), 2);
}

// A batch tells its messages sent after everything their conversation holds from
// duplicates without asking the file: a newest time that is not a whole number (free
// SQL may write one) must not hide the stored copy of a message sent before it.
TEST_F(StoreTest, ABatchFindsTheCopyBelowATimeThatIsNoWholeNumber) {
    struct Case {
        const char* what;
        const char* newest;  // the send time of the conversation's newest row, as SQL
    };
    const std::vector<Case> cases = {
        {"a whole number", "600"},    {"a fraction", "600.5"},  {"a text", "'later'"},
        {"a blob", "x'00'"},          {"NULL", "NULL"},         {"a fraction below", "549.5"},
        {"a number beyond", "1e300"}, {"a negative", "-1e300"},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        const std::string target = "peer" + std::to_string(i);
        ASSERT_GT(Receive(target.c_str(), 1, "{\"a\":1}", 550), 0) << c.what;
        ASSERT_GT(Receive(target.c_str(), 1, "{\"top\":1}", 560), 0) << c.what;
        const std::string sql = "UPDATE KWT_MESSAGE SET send_time = " + std::string(c.newest) + " WHERE target_id = '" +
                                target + "' AND content = '{\"top\":1}'";
        ASSERT_EQ(StoreTestAccess::Exec(store_, sql.c_str(), 1), 1) << c.what;
        auto batch = ReceivedBatch({"{\"a\":1}", "{\"b\":1}", "{\"b\":1}"}, 550, 0);
        for (auto& m : batch) m.targetId = target.c_str();
        batch[1].sendTime = batch[2].sendTime = 700;
        std::vector<int64_t> ids;
        ASSERT_EQ(WritesAs(store_, "me").InsertMessages(batch, &ids, nullptr), 1) << c.what;
        EXPECT_EQ(ids[0], -1) << c.what;  // stored before the batch
        EXPECT_GT(ids[1], 0) << c.what;
        EXPECT_EQ(ids[2], -1) << c.what;  // the batch's own copy
        EXPECT_EQ(Int("SELECT COUNT(*) FROM KWT_MESSAGE WHERE target_id = '" + target + "'"), 3) << c.what;
    }
}

// A batch looks a conversation up once for its run of messages, and only once one of
// them is stored: a leading duplicate says nothing of a conversation row removed since.
TEST_F(StoreTest, ABatchMakesTheConversationsOfItsStoredMessages) {
    Receive("peer", 1, "{\"old\":1}", 100);
    StoreTestAccess::Exec(store_, "DELETE FROM KWT_CONVERSATION", 1);
    auto batch = ReceivedBatch({"{\"old\":1}", "{\"new\":1}", "{\"g\":1}", "{\"g\":2}"}, 100, 0);
    batch[2].targetId = batch[3].targetId = "g7";
    batch[2].conversationType = batch[3].conversationType = 3;
    std::vector<int64_t> ids;
    std::vector<bool> created;
    ASSERT_EQ(WritesAs(store_, "me").InsertMessages(batch, &ids, &created), 1);
    EXPECT_EQ(ids[0], -1);
    EXPECT_EQ(created, (std::vector<bool>{false, true, true, false}));
    EXPECT_EQ(Int("SELECT COUNT(*) FROM KWT_CONVERSATION WHERE target_id IN ('peer', 'g7')"), 2);
    EXPECT_EQ(Int("SELECT COUNT(*) FROM KWT_CONVERSATION WHERE target_id = '" +
                  std::string(CMessageStore::kGroupListTargetId) + "'"),
              1);
}

// ---- conversations ----

TEST_F(StoreTest, ListOrdersPinnedFirstThenNewestAndLeavesOutWhatItShould) {
    Receive("old-pinned", 1, "{}", 1000);
    Receive("new", 1, "{}", 5000);
    Receive("older", 1, "{}", 2000);
    WritesOf(store_).CreateConversation("empty-newer", 1);  // last_time = now, newer than every message
    WritesOf(store_).CreateConversation("empty-old", 1);
    StoreTestAccess::Exec(store_, "UPDATE KWT_CONVERSATION SET last_time = 3000 WHERE target_id = 'empty-old'", 1);
    WritesOf(store_).SetConversationTop("old-pinned", 1, 1);
    StoreTestAccess::Exec(store_, "UPDATE KWT_CONVERSATION SET last_time = 1 WHERE target_id = 'old-pinned'", 1);
    Receive("g1", 3, "{}", 100);  // the group list conversation is created but never listed
    Receive("orphan", 1, "{}", 9000);
    StoreTestAccess::Exec(store_, "DELETE FROM KWT_CONVERSATION WHERE target_id = 'orphan'", 1);
    Receive("room", 4, "{}", 9999);  // a type that is not asked for

    EXPECT_THAT(ListTargets({1, 2, 3}), ElementsAre("old-pinned", "empty-newer", "new", "empty-old", "older", "g1"));

    // The caller's count is raised, not set.
    int32_t types[] = {3};
    CConversationRecord* rows = nullptr;
    int count = 5;
    ASSERT_EQ(store_.GetConversationList(types, 1, &rows, &count), 1);
    EXPECT_EQ(count, 6);
    delete[] rows;

    // The group list conversation alone lists nothing, but can be read by itself.
    WritesOf(store_).RemoveConversation("g1", 3);
    rows = nullptr;
    count = 0;
    EXPECT_EQ(store_.GetConversationList(types, 1, &rows, &count), 0);
    EXPECT_EQ(rows, nullptr);
    CConversationRecord groupList;
    EXPECT_EQ(store_.GetConversation(CMessageStore::kGroupListTargetId, 3, &groupList), 1);
    EXPECT_STREQ(groupList.title.GetData(), "我的群组");
}

TEST_F(StoreTest, ListRecordsCarryLatestMessageSenderAndPushState) {
    CProfileRecord profile;
    profile.name.Assign("Peer Name");
    profile.portrait.Assign("http://p/peer.png");
    Receive("peer", 1, "{\"first\":1}", 2000);
    int64_t latest = Receive("peer", 1, "{\"second\":1}trailing", 1000);  // greatest id, older time
    storetest::AsOwner(store_, &CStoreWriter::SaveUserInfo, "peer", 1,
                       profile);  // also titles the private conversation
    StoreTestAccess::Exec(store_, "UPDATE KWT_USER SET user_settings = '{\"s\":1}tail' WHERE user_id = 'peer'", 1);
    WritesOf(store_).SaveDraft("peer", 1, "draft text");
    storetest::AsOwner(store_, &CStoreWriter::SetBlockPush, "peer", 1, 100);
    Receive("quiet", 1, "{}", 10, "quiet");
    storetest::AsOwner(store_, &CStoreWriter::SetBlockPush, "quiet", 1, 1);
    WritesOf(store_).SaveGroupName("g1", 3, "Group");
    storetest::AsOwner(store_, &CStoreWriter::SetBlockPush, "g1", 3, 100);
    storetest::AsOwner(store_, &CStoreWriter::SetConversationFlag, "peer", 1, ResultCode::kNotInDiscussion);

    int32_t types[] = {1, 3};
    CConversationRecord* rows = nullptr;
    int count = 0;
    ASSERT_EQ(store_.GetConversationList(types, 2, &rows, &count), 1);
    ASSERT_EQ(count, 3);
    std::map<std::string, const CConversationRecord*> byTarget;
    for (int i = 0; i < count; ++i) byTarget[rows[i].targetId.ToString()] = &rows[i];

    const CConversationRecord& peer = *byTarget.at("peer");
    EXPECT_EQ(peer.latestMessage.messageId, latest);
    EXPECT_STREQ(peer.latestMessage.content.GetData(), "{\"second\":1}");
    EXPECT_EQ(peer.latestMessage.sendTime, 1000);
    EXPECT_EQ(peer.unreadCount, 2);
    EXPECT_STREQ(peer.title.GetData(), "Peer Name");
    EXPECT_STREQ(peer.draft.GetData(), "draft text");
    EXPECT_STREQ(peer.senderId.GetData(), "peer");
    EXPECT_STREQ(peer.senderName.GetData(), "Peer Name");
    EXPECT_STREQ(peer.senderPortrait.GetData(), "http://p/peer.png");
    EXPECT_STREQ(peer.senderSettings.GetData(), "{\"s\":1}");
    EXPECT_EQ(peer.notificationStatus, 100);
    EXPECT_EQ(peer.refusalStatus, ResultCode::kNotInDiscussion);
    EXPECT_EQ(byTarget.at("quiet")->notificationStatus, 0);  // 1 (not blocked) shows as 0

    const CConversationRecord& group = *byTarget.at("g1");
    EXPECT_EQ(group.notificationStatus, 100);
    EXPECT_EQ(group.latestMessage.messageId, -1);
    EXPECT_EQ(group.latestMessage.sendTime, group.lastTime);
    EXPECT_EQ(group.lastTime, kStartMs);
    EXPECT_STREQ(group.title.GetData(), "Group");
    delete[] rows;

    // A user's state goes to a discussion of the same id only while the private
    // conversation of that id is listed too.
    WritesOf(store_).CreateConversation("peer", 2);
    for (auto [listed, shown] : {std::pair{std::vector<int32_t>{1, 2}, 100}, {std::vector<int32_t>{2}, 0}}) {
        rows = nullptr;
        count = 0;
        ASSERT_EQ(store_.GetConversationList(listed.data(), static_cast<int>(listed.size()), &rows, &count), 1);
        for (int i = 0; i < count; ++i) {
            if (rows[i].conversationType == 2) {
                EXPECT_EQ(rows[i].notificationStatus, shown) << listed.size();
            }
        }
        delete[] rows;
    }

    // A single conversation takes the message with the greatest send time.
    CConversationRecord one;
    ASSERT_EQ(store_.GetConversation("peer", 1, &one), 1);
    EXPECT_STREQ(one.latestMessage.content.GetData(), "{\"first\":1}");
    EXPECT_EQ(one.unreadCount, 2);
    EXPECT_EQ(store_.GetConversation("nobody", 1, &one), 0);
}

TEST_F(StoreTest, RemovingAndClearingConversationsAndUnreadCounts) {
    Receive("peer", 1, "{\"a\":1}", 1);
    Receive("peer", 1, "{\"a\":2}", 2);
    Receive("room", 4, "{}", 3);
    StoreTestAccess::Exec(store_, "UPDATE KWT_MESSAGE SET extra_column1 = 0 WHERE target_id = 'room'", 1);
    Receive("desk", 5, "{}", 4);
    Receive("d1", 2, "{}", 5);
    Receive("orphan", 1, "{}", 6);
    StoreTestAccess::Exec(store_, "DELETE FROM KWT_CONVERSATION WHERE target_id = 'orphan'", 1);

    EXPECT_EQ(store_.GetTotalUnreadCount(), 4);  // peer 2, d1, orphan; rooms and desks never
    int32_t roomAndDesk[] = {4, 5};
    EXPECT_EQ(store_.GetUnreadCountByTypes(roomAndDesk, 2), 2);
    EXPECT_EQ(store_.GetUnreadCountByTypes(roomAndDesk, 0), 0);

    EXPECT_EQ(WritesOf(store_).RemoveConversation("peer", 1), 1);
    EXPECT_EQ(store_.ConversationExists("peer", 1, 1), 0);
    EXPECT_EQ(Int("SELECT COUNT(*) FROM KWT_MESSAGE WHERE target_id = 'peer' AND read_status = 1"), 2);
    EXPECT_EQ(store_.GetTotalUnreadCount(), 2);

    // Messages with a status of the client's own stay at it but stop counting.
    int64_t special = Receive("d1", 2, "{\"b\":1}", 7);
    WritesOf(store_).SetReceivedStatus(special, 2);
    EXPECT_EQ(store_.GetUnreadCount("d1", 2), 2);
    EXPECT_EQ(WritesOf(store_).ClearUnreadStatus("d1", 2), 1);
    EXPECT_EQ(store_.GetUnreadCount("d1", 2), 0);
    EXPECT_EQ(Int("SELECT read_status FROM KWT_MESSAGE WHERE id = " + std::to_string(special)), 2);

    int32_t types[] = {4, 5};
    EXPECT_EQ(WritesOf(store_).ClearConversations(types, 2), 1);
    EXPECT_EQ(Int("SELECT COUNT(*) FROM KWT_MESSAGE WHERE category_id IN (4, 5)"), 0);
    EXPECT_EQ(Int("SELECT COUNT(*) FROM KWT_CONVERSATION WHERE category_id IN (4, 5)"), 0);

    storetest::AsOwner(store_, &CStoreWriter::SavePublicService, "mp", 7, 1, nullptr, "MP", nullptr);
    Receive("mp", 7, "{}", 8, "mp");
    storetest::AsOwner(store_, &CStoreWriter::DeleteConversationAll, "mp", 7);
    EXPECT_EQ(Int("SELECT COUNT(*) FROM KWT_MESSAGE WHERE target_id = 'mp'"), 0);
    EXPECT_EQ(store_.UserExists("mp", 7, 1), 0);
    EXPECT_EQ(store_.ConversationExists("mp", 7, 1), 0);
}

// An unread clear is handed to the store's thread: it covers the messages stored before
// the call however long it waits to be written, and its statements follow the unread
// rows, so it costs the same in a conversation of thousands as in one of a few.
TEST_F(StoreTest, AnUnreadClearCoversWhatCameBeforeItAndWalksOnlyTheUnreadRows) {
    store_.SetWindowTime(std::chrono::hours(1));  // only the next holder of the store writes it
    Receive("peer", 1, "{\"n\":1}", 1);
    ASSERT_EQ(WritesOf(store_).ClearUnreadStatus("peer", 1), 1);
    Receive("peer", 1, "{\"n\":2}", 2);              // a stored message leaves the clear waiting
    EXPECT_EQ(store_.GetUnreadCount("peer", 1), 1);  // the clear runs first, before the later one
    EXPECT_EQ(store_.GetTotalUnreadCount(), 1);

    // So does a clear made before anything was stored since the file opened.
    store_.Close();
    ASSERT_EQ(store_.Open(dir_.str().c_str(), "me"), 1);
    store_.SetWindowTime(std::chrono::hours(1));
    ASSERT_EQ(WritesOf(store_).ClearUnreadStatus("peer", 1), 1);
    Receive("peer", 1, "{\"n\":3}", 3);
    EXPECT_EQ(store_.GetUnreadCount("peer", 1), 1);

    // The virtual machine steps of a clear's statements, after a new unread message.
    sqlite3* db = StoreTestAccess::RawHandle(store_);
    auto clearSteps = [&](const char* target) {
        int64_t steps = 0;
        sqlite3_trace_v2(
            db, SQLITE_TRACE_PROFILE,
            [](unsigned, void* sum, void* statement, void*) {
                *static_cast<int64_t*>(sum) +=
                    sqlite3_stmt_status(static_cast<sqlite3_stmt*>(statement), SQLITE_STMTSTATUS_VM_STEP, 1);
                return 0;
            },
            &steps);
        // The first clear sets the counters of its statements back to zero.
        for (int round = 0; round < 2; ++round) {
            Receive(target, 1, ("{\"r\":" + std::to_string(round) + "}").c_str(), 10 + round);
            steps = 0;
            WritesOf(store_).ClearUnreadStatus(target, 1);
            store_.TableExists("KWT_MESSAGE");
            EXPECT_EQ(store_.GetUnreadCount(target, 1), 0) << target;
        }
        sqlite3_trace_v2(db, 0, nullptr, nullptr);
        return steps;
    };
    const auto fill = [&](const char* target, int count) {
        StoreTestAccess::Exec(
            store_,
            ("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(count) +
             ") INSERT INTO KWT_MESSAGE (target_id, category_id, clazz_name, sender_id, content, "
             "message_direction, read_status, send_status, receive_time, send_time, extra_column1) SELECT '" +
             target + "', 1, 'KW:TxtMsg', 'peer', 'read ' || i, 1, 1, 30, 100 + i, 100 + i, 1 FROM n")
                .c_str(),
            1);
    };
    fill("short", 20);
    fill("long", 5000);
    const int64_t shortSteps = clearSteps("short");
    const int64_t longSteps = clearSteps("long");
    EXPECT_LT(longSteps, shortSteps + 100) << "short " << shortSteps;
}

// ---- per-conversation counts ----

// The counts kept for each conversation ("target/type:unread,unseen,latest id;...") and
// the same computed from the messages.
constexpr const char* kKeptCounts =
    "SELECT IFNULL(group_concat(row, ';'), '') FROM (SELECT target_id || '/' || category_id || ':' || unread_count "
    "|| ',' || unseen_count || ',' || latest_id AS row FROM KWT_COUNTS ORDER BY target_id, category_id)";
constexpr const char* kCountedCounts =
    "SELECT IFNULL(group_concat(row, ';'), '') FROM (SELECT target_id || '/' || category_id || ':' || "
    "COUNT(CASE WHEN extra_column1 = 0 THEN 1 END) || ',' || COUNT(CASE WHEN read_status = 0 THEN 1 END) || ',' "
    "|| MAX(id) AS row FROM KWT_MESSAGE WHERE category_id IS NOT NULL GROUP BY target_id, category_id "
    "ORDER BY target_id, category_id)";

// Every kind of write to the messages, in a row: (name, write).
std::vector<std::pair<const char*, std::function<void()>>> StoreTest::EveryWrite() {
    storetest::AsOwner(store_, &CStoreWriter::SavePublicService, "mp", 7, 1, nullptr, "MP", nullptr);
    auto history = [this](const char* target, int32_t type, int64_t from) {
        CMessageRecord* page = nullptr;
        int count = 0;
        store_.GetHistoryMessages(target, type, from, 20, &page, &count);
        delete[] page;
    };
    return {
        {"receive",
         [this, history] {
             Receive("peer", 1, "{\"a\":1}", 1);
             lastPeer_ = Receive("peer", 1, "{\"a\":2}", 2);
             Receive("g1", 3, "{}", 3);
             Receive("room", 4, "{}", 4);
             Receive("desk", 5, "{}", 5);
             Receive("d1", 2, "{}", 6);
             Receive("mp", 7, "{}", 7, "mp");
         }},
        {"receive a duplicate", [this, history] { Receive("peer", 1, "{\"a\":2}", 2); }},
        {"send", [this, history] { Send("peer", 1, "{\"s\":1}"); }},
        {"receive a batch",
         [this, history] {
             WritesAs(store_, "me").InsertMessages(ReceivedBatch({"{\"b\":1}", "{\"b\":2}"}, 10, 1), nullptr, nullptr);
         }},
        {"a batch that fails",
         [this, history] {
             StoreTestAccess::Exec(store_,
                                   "CREATE TRIGGER full BEFORE INSERT ON KWT_MESSAGE WHEN NEW.content = '{\"c\":2}' "
                                   "BEGIN SELECT RAISE(ABORT, 'full'); END",
                                   1);
             WritesAs(store_, "me").InsertMessages(ReceivedBatch({"{\"c\":1}", "{\"c\":2}"}, 20, 1), nullptr, nullptr);
             Receive("peer", 1, "{\"c\":2}", 30);
             StoreTestAccess::Exec(store_, "DROP TRIGGER full", 1);
         }},
        {"a status of the client's own",
         [this, history] {
             special_ = Receive("d1", 2, "{\"x\":1}", 8);
             WritesOf(store_).SetReceivedStatus(special_, 2);
         }},
        {"a status back to unseen", [this, history] { WritesOf(store_).SetReceivedStatus(special_, 0); }},
        {"a status set twice",
         [this, history] {
             WritesOf(store_).SetReceivedStatus(special_, 1);
             WritesOf(store_).SetReceivedStatus(special_, 1);
         }},
        {"the newest page", [this, history] { history("peer", 1, -1); }},
        {"a page from an id",
         [this, history] {
             Receive("peer", 1, "{\"late\":1}", 40);
             history("peer", 1, lastPeer_);
         }},
        {"the newest page of a read conversation",
         [this, history] {
             history("g1", 3, -1);
             history("g1", 3, -1);
         }},
        {"send results and states",
         [this, history] {
             const int64_t sent = Send("g1", 3, "{\"s\":2}", 10);
             WritesOf(store_).SetSendResult(sent, 50);
             WritesOf(store_).SetSentStatus(sent, 20);
             WritesOf(store_).MarkReceiptRead("g1", 3, 100);
             WritesOf(store_).SetMessageContent(sent, "{}");
             WritesOf(store_).SetMessageExtra(sent, "x");
         }},
        {"clear unread",
         [this, history] {
             Receive("d1", 2, "{\"y\":1}", 9);
             WritesOf(store_).ClearUnreadStatus("d1", 2);
         }},
        {"remove a conversation",
         [this, history] {
             const int64_t seen = Receive("peer", 1, "{\"z\":1}", 41);
             WritesOf(store_).SetReceivedStatus(seen, 1);  // unread, not unseen: stays unread
             Receive("peer", 1, "{\"z\":2}", 42);
             WritesOf(store_).RemoveConversation("peer", 1);
         }},
        {"delete the latest message and an unread one",
         [this, history] {
             const int64_t older = Receive("g1", 3, "{\"u\":1}", 43);
             const int64_t latest = Receive("g1", 3, "{\"u\":2}", 44);
             const int64_t ids[] = {older, latest};
             WritesOf(store_).DeleteMessages(ids, 2);
         }},
        {"delete every message of a conversation",
         [this, history] {
             const int64_t id = Int("SELECT id FROM KWT_MESSAGE WHERE target_id = 'desk'");
             WritesOf(store_).DeleteMessages(&id, 1);
         }},
        {"clear messages", [this, history] { WritesOf(store_).ClearMessages("d1", 2); }},
        {"delete a conversation with all it has",
         [this, history] { storetest::AsOwner(store_, &CStoreWriter::DeleteConversationAll, "room", 4); }},
        {"clear conversations of a type",
         [this, history] {
             Receive("d2", 2, "{}", 45);
             Receive("g2", 3, "{}", 46);
             const int32_t types[] = {3};
             WritesOf(store_).ClearConversations(types, 1);
         }},
        {"purge public services",
         [this, history] {
             storetest::AsOwner(store_, &CStoreWriter::ClearPublicServices);
             storetest::AsOwner(store_, &CStoreWriter::PurgePublicServiceConversations);
         }},
        {"a commit window",
         [this, history] {
             Receive("peer", 1, "{\"w\":1}", 50);
             history("peer", 1, -1);
             store_.Flush();
         }},
    };
}

// The badge total and every row of the list read the counts the messages give.
void StoreTest::ExpectReadsCounted(const char* name) {
    EXPECT_EQ(store_.GetTotalUnreadCount(),
              Int("SELECT COUNT(*) FROM KWT_MESSAGE WHERE extra_column1 = 0 AND category_id NOT IN (4, 5)"))
        << "after: " << name;
    int32_t types[] = {1, 2, 3, 4, 5, 7};
    CConversationRecord* rows = nullptr;
    int count = 0;
    store_.GetConversationList(types, 6, &rows, &count);
    for (int i = 0; i < count; ++i) {
        const std::string where = " FROM KWT_MESSAGE WHERE target_id = '" + rows[i].targetId.ToString() +
                                  "' AND category_id = " + std::to_string(rows[i].conversationType);
        if (rows[i].latestMessage.messageId == -1) {
            EXPECT_EQ(Int("SELECT COUNT(*)" + where), 0) << "after: " << name;
            continue;
        }
        EXPECT_EQ(rows[i].unreadCount, Int("SELECT COUNT(*)" + where + " AND extra_column1 = 0"))
            << rows[i].targetId.GetData() << " after: " << name;
        EXPECT_EQ(rows[i].latestMessage.messageId, Int("SELECT MAX(id)" + where))
            << rows[i].targetId.GetData() << " after: " << name;
    }
    delete[] rows;
}

// After every kind of write, the kept counts are those the messages give, and the list
// and the badge read them.
TEST_F(StoreTest, KeptCountsFollowEveryWriteToTheMessages) {
    for (const auto& [name, write] : EveryWrite()) {
        write();
        EXPECT_EQ(Text(kKeptCounts), Text(kCountedCounts)) << "after: " << name;
        ExpectReadsCounted(name);
    }
    // The sequence left something to count.
    EXPECT_NE(Text(kKeptCounts), "");
}

// Messages queued ahead to a chat and a group in turn, all in one millisecond, are
// written more than a statement's worth at a time: each under the id it was given, the
// counts kept as the rows count them, and a repeat still told from a new message once
// the rows are in the file.
TEST_F(StoreTest, QueuedMessagesToTwoConversationsAreWrittenInRunsUnderTheirIds) {
    constexpr int32_t kGroupType = 3;
    store_.SetWindowTime(std::chrono::minutes(1));
    ASSERT_GT(Send("a", 1, "{\"a\":0}"), 0);
    ASSERT_GT(Send("g", kGroupType, "{\"g\":0}"), 0);
    clock_.advance(0.001);
    auto send = [&](int n) {
        const std::string content = "{\"n\":" + std::to_string(n) + "}";
        return n % 2 ? Send("g", kGroupType, content.c_str()) : Send("a", 1, content.c_str());
    };
    std::string expected;
    int64_t last = 0;
    for (int n = 1; n <= 70; ++n) {
        const int64_t id = send(n);
        ASSERT_GT(id, last);
        if (last) {
            ASSERT_EQ(id, last + 1);
        }
        last = id;
        expected += (expected.empty() ? "" : ",") + std::to_string(id) + ":" + (n % 2 ? "g" : "a") +
                    ":{\"n\":" + std::to_string(n) + "}";
    }
    // A read runs the queue's write.
    EXPECT_EQ(store_.GetUnreadCount("g", kGroupType), 0);
    EXPECT_GT(Send("a", 1, "{\"n\":69}"), last);
    EXPECT_EQ(send(70), CMessageStore::kDuplicate);
    EXPECT_EQ(send(69), CMessageStore::kDuplicate);
    EXPECT_EQ(Text(kKeptCounts), Text(kCountedCounts));
    const std::string rows =
        "SELECT group_concat(id || ':' || target_id || ':' || content) FROM (SELECT * FROM KWT_MESSAGE WHERE id "
        "BETWEEN " +
        std::to_string(last - 69) + " AND " + std::to_string(last) + " ORDER BY id)";
    EXPECT_EQ(Text(rows), expected);
    ASSERT_EQ(store_.Flush(), 1);
    storetest::Db disk(dir_.path() / "me" / "storage");
    EXPECT_EQ(disk.Text(rows), expected);
    EXPECT_EQ(Text(kKeptCounts), Text(kCountedCounts));
}

// A file opened without its counts (made before them) is counted on a thread of its
// own while the store goes on: every write lands and every read is right meanwhile,
// before the file is read and after; the counts then kept are those of all the
// messages, and nothing of the counting stays.
TEST_F(StoreTest, AnOlderFileIsCountedWhileTheStoreGoesOn) {
    Receive("peer", 1, "{\"old\":1}", 1);
    Receive("old", 1, "{}", 2);
    ASSERT_EQ(StoreTestAccess::Exec(store_, "DROP TABLE KWT_COUNTS", 1), 1);
    ASSERT_EQ(store_.Close(), 1);
    std::mutex m;
    std::condition_variable cv;
    int released = 0;  // 1: the file may be read; 2: its counts may be handed over
    bool read = false;
    store_.SetCountsGateForTest([&](bool counted) {
        std::unique_lock<std::mutex> lock(m);
        read = read || counted;
        cv.notify_all();
        cv.wait(lock, [&] { return released >= (counted ? 2 : 1); });
    });
    auto release = [&](int stage) {
        std::lock_guard<std::mutex> lock(m);
        released = stage;
        cv.notify_all();
    };
    ASSERT_EQ(store_.Open(dir_.str().c_str(), "me"), 1);
    const auto writes = EveryWrite();
    const size_t half = writes.size() / 2;
    for (size_t i = 0; i < writes.size(); ++i) {
        if (i == half) {
            release(1);
            std::unique_lock<std::mutex> lock(m);
            cv.wait(lock, [&] { return read; });
        }
        writes[i].second();
        ExpectReadsCounted(writes[i].first);
    }
    release(2);
    store_.WaitForCountsForTest();
    EXPECT_EQ(Text(kKeptCounts), Text(kCountedCounts));
    EXPECT_NE(Text(kKeptCounts), "");
    EXPECT_EQ(Int("SELECT COUNT(*) FROM sqlite_temp_master"), 0);
    ExpectReadsCounted("the counts handed over");

    // Closed while it is being counted, the file is counted again at its next open.
    ASSERT_EQ(StoreTestAccess::Exec(store_, "DROP TABLE KWT_COUNTS", 1), 1);
    ASSERT_EQ(store_.Close(), 1);
    store_.SetCountsGateForTest([](bool) {});
    ASSERT_EQ(store_.Open(dir_.str().c_str(), "me"), 1);
    ASSERT_EQ(store_.Close(), 1);
    ASSERT_EQ(store_.Open(dir_.str().c_str(), "me"), 1);
    store_.WaitForCountsForTest();
    EXPECT_EQ(Text(kKeptCounts), Text(kCountedCounts));
}

// A file made before the counts were kept gains them at open, counted from its messages.
TEST_F(StoreTest, AFileWithoutCountsGainsThemAtOpen) {
    Receive("peer", 1, "{\"a\":1}", 1);
    const int64_t seen = Receive("peer", 1, "{\"a\":2}", 2);
    WritesOf(store_).SetReceivedStatus(seen, 1);
    Receive("g1", 3, "{}", 3);
    Send("g1", 3, "{}");
    Receive("room", 4, "{}", 4);
    ASSERT_EQ(
        StoreTestAccess::Exec(store_, "INSERT INTO KWT_MESSAGE (target_id, extra_column1) VALUES ('untyped', 0)", 1),
        1);
    const std::string counted = Text(kCountedCounts);
    ASSERT_EQ(counted, "g1/3:1,2,4;peer/1:2,1,2;room/4:0,1,5");
    ASSERT_EQ(StoreTestAccess::Exec(store_, "DROP TABLE KWT_COUNTS", 1), 1);
    ASSERT_EQ(store_.Close(), 1);
    ASSERT_EQ(store_.Open(dir_.str().c_str(), "me"), 1);
    EXPECT_EQ(Text(kKeptCounts), counted);
    EXPECT_EQ(store_.GetTotalUnreadCount(), 3);
}

TEST_F(StoreTest, DraftsPinningAndFlagsTouchOnlyExistingRows) {
    CDataBuffer draft;
    EXPECT_EQ(store_.GetDraft("peer", 1, &draft), 0);
    EXPECT_EQ(WritesOf(store_).SaveDraft("peer", 1, "x"), 1);  // no row, nothing written
    EXPECT_EQ(store_.ConversationExists("peer", 1, 1), 0);
    EXPECT_EQ(storetest::AsOwner(store_, &CStoreWriter::SetConversationFlag, "peer", 1, ResultCode::kNoSuchDiscussion),
              0);

    WritesOf(store_).CreateConversation("peer", 1);
    EXPECT_EQ(store_.GetDraft("peer", 1, &draft), 1);
    EXPECT_STREQ(draft.GetData(), "");
    WritesOf(store_).SaveDraft("peer", 1, "hello");
    store_.GetDraft("peer", 1, &draft);
    EXPECT_STREQ(draft.GetData(), "hello");

    clock_.advance(10);
    EXPECT_EQ(WritesOf(store_).SetConversationTop("peer", 1, 1), 1);
    EXPECT_EQ(Text("SELECT is_top || '/' || last_time || '/' || top_time FROM KWT_CONVERSATION"),
              "1/1700000010000/1700000010000");
    clock_.advance(10);
    WritesOf(store_).SetConversationTop("peer", 1, 0);
    EXPECT_EQ(Text("SELECT is_top || '/' || last_time FROM KWT_CONVERSATION"), "0/1700000010000");
}

TEST_F(StoreTest, ReadReceiptsArePendingUntilSentAndMarkSentMessagesUpToATime) {
    WritesOf(store_).CreateConversation("peer", 1);
    EXPECT_EQ(WritesOf(store_).SaveReadReceipt("peer", 1, 777, "1"), 1);
    EXPECT_EQ(WritesOf(store_).SaveReadReceipt("nobody", 1, 777, "1"), 1);  // no row is made
    CReceiptRecord* pending = nullptr;
    int count = 0;
    ASSERT_EQ(store_.GetPendingReceipts(&pending, &count), 1);
    ASSERT_EQ(count, 1);
    EXPECT_STREQ(pending[0].targetId.GetData(), "peer");
    EXPECT_EQ(pending[0].conversationType, 1);
    EXPECT_EQ(pending[0].receiptTime, 777);
    delete[] pending;
    WritesOf(store_).SaveReadReceipt("peer", 1, 778, "0");
    ASSERT_EQ(store_.GetPendingReceipts(&pending, &count), 1);
    EXPECT_EQ(count, 0);
    delete[] pending;

    int64_t before = Send("peer", 1, "{\"1\":1}", 30, 100);
    int64_t at = Send("peer", 1, "{\"2\":1}", 30, 200);
    int64_t after = Send("peer", 1, "{\"3\":1}", 30, 201);
    int64_t failed = Send("peer", 1, "{\"4\":1}", 20, 50);
    int64_t sending = Send("peer", 1, "{\"5\":1}", 10, 60);
    EXPECT_EQ(WritesOf(store_).MarkReceiptRead("peer", 1, 200), 1);
    auto status = [&](int64_t id) {
        return Int("SELECT send_status FROM KWT_MESSAGE WHERE id = " + std::to_string(id));
    };
    EXPECT_EQ(status(before), 50);
    EXPECT_EQ(status(at), 50);
    EXPECT_EQ(status(after), 30);
    EXPECT_EQ(status(failed), 20);
    EXPECT_EQ(status(sending), 10);
}

// ---- groups, discussions, users, public services, sync time ----

TEST_F(StoreTest, GroupSyncDeletesMissingGroupsKeepsDiscussionsAndAddsNewOnes) {
    WritesOf(store_).SaveGroupName("A", 3, "Old A");
    WritesOf(store_).SaveGroupName("C", 3, "C");
    CDiscussionRecord d;
    d.name.Assign("Discussion");
    storetest::AsOwner(store_, &CStoreWriter::SaveDiscussion, "D", d, 1);
    Receive("C", 3, "{}", 5);

    CGroupRecord groups[2];
    groups[0].Set("A", "New A");
    groups[1].Set("B", "Bee");
    EXPECT_EQ(storetest::AsOwner(store_, &CStoreWriter::SyncGroups, groups, 2), 1);

    EXPECT_EQ(
        Text(
            "SELECT group_concat(group_id || ':' || group_name, ',') FROM (SELECT * FROM KWT_GROUP ORDER BY group_id)"),
        "A:New A,B:Bee,D:Discussion");
    EXPECT_EQ(store_.ConversationExists("C", 3, 1), 0);
    EXPECT_EQ(Text("SELECT conversation_title FROM KWT_CONVERSATION WHERE target_id = 'B'"), "Bee");
    EXPECT_EQ(Text("SELECT conversation_title FROM KWT_CONVERSATION WHERE target_id = 'A'"), "New A");
    EXPECT_EQ(store_.ConversationExists("D", 2, 1), 1);
    EXPECT_EQ(storetest::AsOwner(store_, &CStoreWriter::SyncGroups, nullptr, 0), 1);

    EXPECT_EQ(storetest::AsOwner(store_, &CStoreWriter::DeleteGroups, groups, 2), 1);
    EXPECT_EQ(store_.GroupExists("A", 3, 1), 0);
    EXPECT_EQ(storetest::AsOwner(store_, &CStoreWriter::SaveGroups, groups, 1), 1);
    EXPECT_EQ(store_.GroupExists("A", 3, 1), 1);
}

TEST_F(StoreTest, DiscussionMembersAppendInOrderAndRemoveIntoByteOrder) {
    CDiscussionRecord d;
    d.name.Assign("Trip");
    d.adminId.Assign("admin");
    d.memberIds.Assign("u9\nu2");
    d.inviteStatus = 0;
    ASSERT_EQ(storetest::AsOwner(store_, &CStoreWriter::SaveDiscussion, "D", d, 2), 1);

    EXPECT_EQ(storetest::AsOwner(store_, &CStoreWriter::AddMembers, "D", {"u2", "u5"}), 1);
    EXPECT_THAT(store_.GetMemberIds("D", 2, 1), ElementsAre("u9", "u2", "u5"));
    EXPECT_EQ(Int("SELECT member_count FROM KWT_GROUP WHERE group_id = 'D'"), 3);
    EXPECT_EQ(storetest::AsOwner(store_, &CStoreWriter::RemoveMembers, "D", {"u9"}), 1);
    EXPECT_EQ(Text("SELECT member_ids FROM KWT_GROUP WHERE group_id = 'D'"), "u2\nu5");
    EXPECT_EQ(Int("SELECT member_count FROM KWT_GROUP WHERE group_id = 'D'"), 2);
    EXPECT_TRUE(store_.GetMemberIds("missing", 2, 1).empty());

    CDiscussionRecord read;
    ASSERT_EQ(store_.GetDiscussion("D", &read), 1);
    EXPECT_STREQ(read.discussionId.GetData(), "D");
    EXPECT_STREQ(read.name.GetData(), "Trip");
    EXPECT_STREQ(read.adminId.GetData(), "admin");
    EXPECT_EQ(read.conversationType, 2);
    EXPECT_EQ(read.inviteStatus, 0);
    EXPECT_EQ(store_.GetDiscussion("missing", &read), 0);
    EXPECT_EQ(store_.GetDiscussion(nullptr, &read), 0);
}

TEST_F(StoreTest, RenamingAndInviteStatusCreateWhatIsMissing) {
    EXPECT_EQ(storetest::AsOwner(store_, &CStoreWriter::RenameGroup, "D", "Named"), 1);
    EXPECT_EQ(Text("SELECT conversation_title FROM KWT_CONVERSATION WHERE target_id = 'D' AND category_id = 2"),
              "Named");
    EXPECT_EQ(storetest::AsOwner(store_, &CStoreWriter::SetInviteStatus, "D", 0), 1);
    EXPECT_EQ(
        Text("SELECT invite_status || '/' || category_id || '/' || member_count FROM KWT_GROUP WHERE group_id = 'D'"),
        "0/2/1");
    EXPECT_EQ(storetest::AsOwner(store_, &CStoreWriter::RenameGroup, "D", "Renamed"), 1);
    EXPECT_EQ(Text("SELECT group_name FROM KWT_GROUP WHERE group_id = 'D'"), "Renamed");
}

TEST_F(StoreTest, BlockPushRowsAreMadeWhereMissingAndReadBackWithOneAsZero) {
    int value = -5;
    EXPECT_EQ(store_.GetBlockPush("peer", 1, &value), 0);
    EXPECT_EQ(storetest::AsOwner(store_, &CStoreWriter::SetBlockPush, "peer", 1, 100), 1);
    EXPECT_EQ(Text("SELECT user_id || '/' || category_id || '/' || block_push || '/' || IFNULL(user_name, 'null') "
                   "FROM KWT_USER"),
              "peer/1/100/null");
    EXPECT_EQ(store_.GetBlockPush("peer", 1, &value), 1);
    EXPECT_EQ(value, 100);
    storetest::AsOwner(store_, &CStoreWriter::SetBlockPush, "peer", 1, 1);
    store_.GetBlockPush("peer", 1, &value);
    EXPECT_EQ(value, 0);

    EXPECT_EQ(storetest::AsOwner(store_, &CStoreWriter::SetBlockPush, "room", 4, 100),
              1);  // every other type lives in KWT_GROUP
    EXPECT_EQ(Int("SELECT block_push FROM KWT_GROUP WHERE group_id = 'room' AND category_id = 4"), 100);
}

TEST_F(StoreTest, UsersAndPublicServices) {
    WritesOf(store_).CreateConversation("peer", 1);
    CProfileRecord profile;
    profile.name.Assign("Peer");
    EXPECT_EQ(storetest::AsOwner(store_, &CStoreWriter::SaveUserInfo, "peer", 1, profile), 1);
    EXPECT_EQ(Text("SELECT conversation_title FROM KWT_CONVERSATION WHERE target_id = 'peer'"), "Peer");
    profile.name.Assign("Peer Again");
    profile.portrait.Assign("http://p");
    EXPECT_EQ(storetest::AsOwner(store_, &CStoreWriter::SaveUserInfo, "peer", 1, profile), 1);
    CProfileRecord read;
    read.name.Assign("untouched");
    EXPECT_EQ(store_.GetUserProfile("nobody", 1, &read), 1);
    EXPECT_STREQ(read.name.GetData(), "untouched");
    EXPECT_EQ(store_.GetUserProfile("peer", 1, &read), 1);
    EXPECT_STREQ(read.name.GetData(), "Peer Again");
    EXPECT_STREQ(read.portrait.GetData(), "http://p");
    EXPECT_EQ(read.conversationType, 1);

    storetest::AsOwner(store_, &CStoreWriter::SavePublicService, "zeta", 8, 300, "http://z", "Zeta", "{\"z\":1}");
    storetest::AsOwner(store_, &CStoreWriter::SavePublicService, "alpha", 7, 200, "http://a", "Alpha", "{\"a\":1}");
    storetest::AsOwner(store_, &CStoreWriter::SavePublicService, "alpha", 7, 250, "http://a2", "Alpha 2", "{\"a\":2}");
    std::string digest = "unchanged";
    int64_t latest = 0;
    ASSERT_EQ(store_.GetPublicServiceStamps(&digest, &latest), 1);
    EXPECT_EQ(latest, 300);
    // md5("alphazeta")
    EXPECT_EQ(digest, "e6a4bcdb216034c5252e312af67c4f7f");

    CUserRecord* services = nullptr;
    int count = 0;
    ASSERT_EQ(store_.GetPublicServiceList(&services, &count), 1);
    ASSERT_EQ(count, 2);
    std::set<std::string> names{services[0].name.ToString(), services[1].name.ToString()};
    EXPECT_EQ(names, (std::set<std::string>{"Alpha 2", "Zeta"}));
    delete[] services;

    Receive("alpha", 7, "{}", 1, "alpha");
    Receive("gone", 7, "{}", 2, "gone");  // stored without a conversation row
    WritesOf(store_).CreateConversation("gone", 7);
    storetest::AsOwner(store_, &CStoreWriter::PurgePublicServiceConversations);
    EXPECT_EQ(store_.ConversationExists("gone", 7, 1), 0);
    EXPECT_EQ(Int("SELECT COUNT(*) FROM KWT_MESSAGE WHERE target_id = 'gone'"), 0);
    EXPECT_EQ(store_.ConversationExists("alpha", 7, 1), 1);

    storetest::AsOwner(store_, &CStoreWriter::ClearPublicServices);
    digest = "unchanged";
    ASSERT_EQ(store_.GetPublicServiceStamps(&digest, &latest), 1);
    EXPECT_EQ(digest, "unchanged");
    EXPECT_EQ(latest, 0);
}

// Every sign-in purges the public services no longer followed: the conversations are
// found through their own index, one seek each, and only theirs lose their messages;
// no statement of the purge walks the message table.
TEST_F(StoreTest, ThePurgeFindsUnfollowedServicesThroughTheirIndexWithoutWalkingMessages) {
    ASSERT_EQ(storetest::AsOwner(store_, &CStoreWriter::SavePublicService, "b", 7, 1, "", "B", "{}"), 1);
    ASSERT_EQ(storetest::AsOwner(store_, &CStoreWriter::SavePublicService, "d", 8, 1, "", "D", "{}"), 1);
    int64_t time = 0;
    for (const char* target : {"a", "b", "c", "d", "e"})
        for (int32_t type : {1, 7, 8})
            for (int i = 0; i < 3; ++i, ++time)
                Receive(target, type, ("{\"i\":" + std::to_string(time) + "}").c_str(), time);
    std::vector<std::string> statements;
    sqlite3* db = StoreTestAccess::RawHandle(store_);
    sqlite3_trace_v2(
        db, SQLITE_TRACE_STMT,
        [](unsigned, void* seen, void* statement, void*) {
            static_cast<std::vector<std::string>*>(seen)->push_back(sqlite3_sql(static_cast<sqlite3_stmt*>(statement)));
            return 0;
        },
        &statements);
    storetest::AsOwner(store_, &CStoreWriter::PurgePublicServiceConversations);
    sqlite3_trace_v2(db, 0, nullptr, nullptr);

    // "b" is followed as type 7 only, "d" as type 8 only; conversations of other types
    // are no public services.
    EXPECT_EQ(Text("SELECT group_concat(c, ',') FROM (SELECT DISTINCT target_id || '/' || category_id AS c "
                   "FROM KWT_MESSAGE WHERE category_id IN (7, 8) ORDER BY c)"),
              "b/7,d/8");
    EXPECT_EQ(Int("SELECT COUNT(*) FROM KWT_MESSAGE WHERE category_id = 1"), 15);
    EXPECT_EQ(Text("SELECT group_concat(c, ',') FROM (SELECT target_id || '/' || category_id AS c FROM KWT_COUNTS "
                   "WHERE category_id IN (7, 8) ORDER BY c)"),
              "b/7,d/8");
    ExpectReadsCounted("the purge");

    bool searched = false;
    for (const std::string& sql : statements) {
        const std::string details = PlanOf(sql);
        EXPECT_THAT(details, ::testing::Not(::testing::HasSubstr("SCAN KWT_MESSAGE"))) << sql;
        searched = searched || details.find("USING COVERING INDEX kwt_public") != std::string::npos;
    }
    EXPECT_TRUE(searched);
}

TEST_F(StoreTest, SyncTimeOnlyMovesForward) {
    int64_t time = -1;
    EXPECT_EQ(store_.GetSyncTime(&time), 0);
    EXPECT_EQ(time, -1);
    EXPECT_EQ(storetest::AsOwner(store_, &CStoreWriter::SetSyncTime, 0), 0);
    EXPECT_EQ(storetest::AsOwner(store_, &CStoreWriter::SetSyncTime, 500), 1);
    EXPECT_EQ(storetest::AsOwner(store_, &CStoreWriter::SetSyncTime, 400), 0);
    EXPECT_EQ(storetest::AsOwner(store_, &CStoreWriter::SetSyncTime, 500), 0);
    EXPECT_EQ(store_.GetSyncTime(&time), 1);
    EXPECT_EQ(time, 500);
    EXPECT_EQ(storetest::AsOwner(store_, &CStoreWriter::SetSyncTime, 501), 1);
    EXPECT_EQ(Int("SELECT COUNT(*) FROM KWT_SYNC WHERE user_id = 'me'"), 1);

    store_.Close();
    time = -1;
    EXPECT_EQ(store_.GetSyncTime(&time), 1);
    EXPECT_EQ(time, 0);
    EXPECT_EQ(storetest::AsOwner(store_, &CStoreWriter::SetSyncTime, 900), 0);
}

TEST_F(StoreTest, AClosedStoreFailsEveryOperation) {
    store_.Close();
    CMessageRecord* messages = nullptr;
    CConversationRecord* conversations = nullptr;
    CConversationRecord conversation;
    CDataBuffer draft;
    int count = 0;
    int32_t types[] = {1};
    int64_t ids[] = {1};
    EXPECT_EQ(Receive("peer", 1, "{}", 1), CMessageStore::kWriteFailed);
    EXPECT_EQ(store_.GetHistoryMessages("peer", 1, -1, 20, &messages, &count), 0);
    EXPECT_EQ(messages, nullptr);
    EXPECT_EQ(store_.GetConversationList(types, 1, &conversations, &count), 0);
    EXPECT_EQ(store_.GetConversation("peer", 1, &conversation), 0);
    EXPECT_EQ(WritesOf(store_).SetSendResult(1, 5), 0);
    EXPECT_EQ(WritesOf(store_).DeleteMessages(ids, 1), 0);
    EXPECT_EQ(WritesOf(store_).RemoveConversation("peer", 1), 0);
    EXPECT_EQ(store_.GetDraft("peer", 1, &draft), 0);
    EXPECT_EQ(store_.GetTotalUnreadCount(), 0);
    EXPECT_EQ(WritesOf(store_).SaveGroupName("g", 3, "n"), 0);
    EXPECT_EQ(storetest::AsOwner(store_, &CStoreWriter::SetBlockPush, "peer", 1, 100), 0);
    EXPECT_EQ(WritesOf(store_).SaveSession("digest"), 0);
    EXPECT_EQ(StoreTestAccess::Exec(store_, "SELECT 1", 1), 0);
    EXPECT_EQ(store_.TableExists("KWT_MESSAGE"), 0);
}

TEST_F(StoreTest, SessionRowIsReplacedPerUser) {
    EXPECT_EQ(WritesOf(store_).SaveSession("first"), 1);
    EXPECT_EQ(WritesOf(store_).SaveSession("second"), 1);
    EXPECT_EQ(
        Text("SELECT target_id || '/' || category_id || '/' || session_id || '/' || session_time FROM KWT_SESSION"),
        "me/1/second/1700000000000");
    EXPECT_EQ(store_.TableExists("KWT_SESSION"), 1);
    EXPECT_EQ(store_.TableExists("KWT_NOPE"), 0);
}

}  // namespace

namespace {

TEST_F(StoreTest, ThreadsStoringAndReadingAtOnceAreServedOneStatementAtATime) {
    constexpr int kThreads = 4;
    constexpr int kEach = 150;
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            std::string target = "peer" + std::to_string(t % 2);
            for (int i = 0; i < kEach; ++i) {
                std::string content = "{\"t\":" + std::to_string(t) + ",\"i\":" + std::to_string(i) + "}";
                if (WritesOf(store_).InsertMessage(target.c_str(), 1, "KW:TxtMsg", "peer", content.c_str(), nullptr,
                                                   nullptr, true, 0, 30, 0, 1000 + i, 0, nullptr) <= 0)
                    ++failures;
                if (i % 10 == 0) {
                    int32_t types[] = {1};
                    CConversationRecord* rows = nullptr;
                    int count = 0;
                    store_.GetConversationList(types, 1, &rows, &count);
                    delete[] rows;
                    store_.GetTotalUnreadCount();
                    CMessageRecord* page = nullptr;
                    store_.GetHistoryMessages(target.c_str(), 1, -1, 5, &page, &count);
                    delete[] page;
                }
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(Int("SELECT COUNT(*) FROM KWT_MESSAGE"), kThreads * kEach);
    EXPECT_EQ(Int("SELECT COUNT(*) FROM KWT_CONVERSATION"), 2);
}

}  // namespace
