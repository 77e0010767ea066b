// The message store on a disk that fails its writes: a full disk is retried after
// growing pauses and reported once, writes that need a commit fail at once
// meanwhile, and nothing reported stored is lost once there is room again, nor any
// result, read mark or setting noted meanwhile, however the process ends.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "messaging/store/CCleanClose.h"
#include "messaging/store/CMessageStore.h"
#include "messaging/store/StoreCodes.h"
#include "messaging/store/testing/StoreWrites.h"
#include "messaging/wire/ResultCodes.h"
#include "messaging/store/testing/FaultVfs.h"
#include "messaging/store/testing/StoreTestSupport.h"
#include "platform/base/Clock.h"
#include "platform/base/Log.h"
#include "messaging/store/testing/StoreTestAccess.h"

namespace {

constexpr double kFullDiskStart = 1'700'000'000.0;

// Counts the store's log lines at each level while it lives.
class StoreLogLines {
public:
    StoreLogLines() {
        base::setLogSink([this](base::LogLevel level, const std::string& line) {
            if (line.find("message store") == std::string::npos) return;
            if (level == base::LogLevel::Warn) ++warnings;
            if (level == base::LogLevel::Info) ++notes;
        });
    }
    ~StoreLogLines() { base::setLogSink(nullptr); }
    std::atomic<int> warnings{0};
    std::atomic<int> notes{0};
};

// A commit's log is synced with the store let go: while a flush's sync is held up,
// other threads store messages and read, and the flush returns only once its sync has.
TEST(StoreSyncTest, ACommitsSyncHoldsUpOnlyTheCallerNotTheStore) {
    storetest::FaultVfs vfs;
    std::mutex lock;
    std::condition_variable changed;
    bool armed = false, syncing = false, released = false;
    vfs.SetSyncHook([&](const std::string& path) {
        if (path.size() < 4 || path.compare(path.size() - 4, 4, "-wal") != 0) return;
        std::unique_lock<std::mutex> guard(lock);
        if (!armed || released) return;
        syncing = true;
        changed.notify_all();
        changed.wait(guard, [&] { return released; });
    });
    storetest::TempDir dir;
    std::filesystem::create_directories(dir.path() / "me");
    CMessageStore store;
    store.SetWindowTime(std::chrono::hours(1));  // only the flush commits
    ASSERT_EQ(store.Open(dir.str().c_str(), "me"), 1);
    auto receive = [&](int n) {
        const std::string text = "{\"n\":" + std::to_string(n) + "}";
        return WritesOf(store).InsertMessage("peer", 1, "KW:TxtMsg", "peer", text.c_str(), nullptr, nullptr, true, 0,
                                             SendStatus::kSent, 0, 1'000 + n, 0, nullptr);
    };
    ASSERT_GT(receive(1), 0);
    {
        std::lock_guard<std::mutex> guard(lock);
        armed = true;
    }
    std::atomic<int> flushed{-1};
    std::thread flusher([&] { flushed = store.Flush(); });
    bool meanwhile = false;
    std::thread other;
    {
        std::unique_lock<std::mutex> guard(lock);
        // Whatever is seen, the sync is let go below and both threads joined.
        if (changed.wait_for(guard, std::chrono::seconds(30), [&] { return syncing; })) {
            other = std::thread([&] {
                const bool stored = receive(2) > 0 && store.GetUnreadCount("peer", 1) == 2;
                std::lock_guard<std::mutex> done(lock);
                meanwhile = stored;
                changed.notify_all();
            });
            // Generous: a store held through the sync makes these wait until it is released.
            EXPECT_TRUE(changed.wait_for(guard, std::chrono::seconds(30), [&] { return meanwhile; }));
            EXPECT_EQ(flushed.load(), -1);  // the flush waits for its sync
        } else {
            ADD_FAILURE() << "the flush's sync never began";
        }
        released = true;
    }
    changed.notify_all();
    if (other.joinable()) other.join();
    flusher.join();
    EXPECT_EQ(flushed.load(), 1);
    store.Close();
}

// A log the device fails to sync: the flush that needed it says so rather than
// "done", the commits after it wait out a failed commit's pause with their messages
// kept in the journal, and once the device syncs again everything reaches the file;
// a store closed while its log cannot be synced is not marked as closed cleanly.
TEST(StoreSyncTest, ALogThatCannotBeSyncedFailsTheFlushAndHoldsCommitsUntilItSyncsAgain) {
    storetest::FaultVfs disk;
    storetest::TempDir dir;
    std::filesystem::create_directories(dir.path() / "me");
    const std::string file = (dir.path() / "me" / "storage").string();
    base::ManualClock clock(kFullDiskStart);
    std::vector<int64_t> ids;
    {
        CMessageStore store(clock);
        store.SetWindowTime(std::chrono::hours(1));  // only the flushes commit
        ASSERT_EQ(store.Open(dir.str().c_str(), "me"), 1);
        auto receive = [&] {
            const int n = int(ids.size()) + 1;
            const std::string text = "{\"n\":" + std::to_string(n) + "}";
            const int64_t id =
                WritesOf(store).InsertMessage("peer", 1, "KW:TxtMsg", "peer", text.c_str(), nullptr, nullptr, true, 0,
                                              SendStatus::kSent, 0, 1'000'000 + n, 0, nullptr);
            ids.push_back(id);
            return id;
        };
        ASSERT_GT(receive(), 0);
        ASSERT_EQ(store.Flush(), 1);

        StoreLogLines log;
        disk.SetLogSyncFails(true);
        EXPECT_GT(receive(), 0);
        EXPECT_EQ(store.Flush(), 0);  // committed into the log, which is not on disk
        EXPECT_GT(receive(), 0);      // safe in the journal meanwhile
        EXPECT_EQ(store.Flush(), 0);  // the log still fails: the commit waits
        EXPECT_TRUE(store.CommitsHeld());
        EXPECT_EQ(log.warnings.load(), 2);  // the failed sync, then the held commits
        EXPECT_EQ(store.GetUnreadCount("peer", 1), 3);

        disk.SetLogSyncFails(false);
        clock.advance(10);
        EXPECT_EQ(store.Flush(), 1);
        EXPECT_FALSE(store.CommitsHeld());
        EXPECT_EQ(log.warnings.load(), 2);
        EXPECT_EQ(log.notes.load(), 2);  // synced again; commits succeed again

        disk.SetLogSyncFails(true);
        EXPECT_GT(receive(), 0);
        store.Close();
        EXPECT_FALSE(std::filesystem::exists(CCleanClose::MarkPath(file)));
        disk.SetLogSyncFails(false);
    }
    storetest::Db db(file);
    for (const int64_t id : ids)
        EXPECT_EQ(db.Int("SELECT COUNT(*) FROM KWT_MESSAGE WHERE id = " + std::to_string(id)), 1) << id;
}

// Messages made on this device are written ahead of their rows; when the disk fills
// under them (rows queued, then a window that cannot commit) and while it stays full,
// every one reported stored reaches the file under its id once there is room (a kill
// among such sends is the crash tests').
TEST(StoreFullDiskTest, MessagesMadeHereWhileTheDiskFillsAreAllStoredOnceThereIsRoom) {
    storetest::FaultVfs disk;
    storetest::TempDir dir;
    std::filesystem::create_directories(dir.path() / "me");
    base::ManualClock clock(kFullDiskStart);
    std::vector<std::pair<int64_t, std::string>> reported;
    const std::string me = "me";
    {
        CMessageStore store(clock);
        store.SetWindowTime(std::chrono::hours(1));  // only the flushes commit
        ASSERT_EQ(store.Open(dir.str().c_str(), "me"), 1);
        auto send = [&] {
            const std::string text = "{\"s\":" + std::to_string(reported.size()) + "}";
            clock.advance(0.001);
            const int64_t id =
                WritesOf(store).InsertMessage("peer", 1, "KW:TxtMsg", "me", text.c_str(), nullptr, nullptr, false, 1,
                                              SendStatus::kSending, 0, 0, 0, nullptr, &me);
            if (id > 0) reported.emplace_back(id, text);
            return id;
        };
        ASSERT_GT(send(), 0);  // the conversation is made with its rows
        ASSERT_EQ(store.Flush(), 1);
        for (int i = 0; i < 5; ++i) EXPECT_GT(send(), 0);  // written ahead, rows queued

        disk.SetFull(true);
        EXPECT_EQ(store.Flush(), 0);
        for (int i = 0; i < 5; ++i) EXPECT_GT(send(), 0);  // kept in the journal meanwhile
        EXPECT_EQ(store.Flush(), 0);
        // The chat shows every one of them meanwhile.
        CMessageRecord* page = nullptr;
        int count = 0;
        ASSERT_EQ(store.GetHistoryMessages("peer", 1, -1, 50, &page, &count), 1);
        EXPECT_EQ(count, static_cast<int>(reported.size()));
        delete[] page;

        disk.SetFull(false);
        clock.advance(10);
        EXPECT_EQ(store.Flush(), 1);
        EXPECT_FALSE(store.CommitsHeld());
        // Committed before the store closes: read through a connection of its own.
        storetest::Db file(dir.path() / "me" / "storage");
        for (const auto& [id, text] : reported)
            EXPECT_EQ(file.Text("SELECT content FROM KWT_MESSAGE WHERE id = " + std::to_string(id)), text) << id;
        EXPECT_EQ(file.Int("SELECT COUNT(*) FROM KWT_MESSAGE"), static_cast<int64_t>(reported.size()));
    }
}

TEST(StoreFullDiskTest, FailedCommitsAreRetriedAfterGrowingPausesAndNothingReportedStoredIsLost) {
    storetest::FaultVfs disk;
    storetest::TempDir dir;
    std::filesystem::create_directories(dir.path() / "me");
    base::ManualClock clock(kFullDiskStart);
    std::vector<std::pair<int64_t, std::string>> reported;  // what the store said it holds
    int serial = 0;
    {
        CMessageStore store(clock);
        ASSERT_EQ(store.Open(dir.str().c_str(), "me"), 1);
        auto store1 = [&](bool received, size_t size = 0) {
            std::string text = "{\"n\":" + std::to_string(++serial) + "}";
            if (size > text.size()) text += std::string(size - text.size(), ' ');
            const int64_t id = WritesOf(store).InsertMessage(
                "peer", 1, "KW:TxtMsg", received ? "peer" : "me", text.c_str(), nullptr, nullptr, received, 0,
                received ? SendStatus::kSent : SendStatus::kSending, 0, 1'000'000 + serial, 0, nullptr);
            if (id > 0) reported.emplace_back(id, text);
            return id;
        };
        ASSERT_GT(store1(true), 0);
        ASSERT_EQ(store.Flush(), 1);

        StoreLogLines log;
        disk.SetFull(true);
        // Two seconds of a busy store, asked for a commit every 10 ms: sends, received
        // messages and their marks (which fill a window of waiting writes now and then).
        for (int step = 0; step < 200; ++step) {
            clock.advance(0.01);
            const int64_t sent = store1(false);
            EXPECT_GT(sent, 0) << "step " << step;  // safe in the journal meanwhile
            EXPECT_GT(store1(true), 0);
            WritesOf(store).SetSentStatus(sent, SendStatus::kSent);
            EXPECT_EQ(store.Flush(), 0);
        }
        const uint64_t attempts = disk.RefusedWrites();
        EXPECT_GE(attempts, 3u);
        EXPECT_LE(attempts, 6u);
        EXPECT_EQ(log.warnings.load(), 1);
        EXPECT_EQ(log.notes.load(), 0);

        // Until the next attempt is due, what needs a commit fails without one: a batch,
        // and a message the full journal cannot take.
        std::vector<CMessageStore::NewMessage> batch(1);
        batch[0].targetId = "peer";
        batch[0].conversationType = 1;
        batch[0].objectName = "KW:TxtMsg";
        batch[0].senderId = "peer";
        batch[0].content = "{\"batch\":1}";
        batch[0].direction = true;
        batch[0].sendStatus = SendStatus::kSent;
        batch[0].sendTime = 5'000'000;
        EXPECT_EQ(WritesAs(store, "me").InsertMessages(batch, nullptr, nullptr), 0);
        int64_t id = 1;
        for (int i = 0; i < 200 && id > 0; ++i) id = store1(false, 16 * 1024);
        EXPECT_EQ(id, CMessageStore::kWriteFailed);
        EXPECT_EQ(disk.RefusedWrites(), attempts);

        // Room again: the next attempt commits everything the journal held.
        disk.SetFull(false);
        clock.advance(10);
        EXPECT_EQ(store.Flush(), 1);
        EXPECT_EQ(log.warnings.load(), 1);
        EXPECT_EQ(log.notes.load(), 1);
    }
    storetest::Db file(dir.path() / "me" / "storage");
    for (const auto& [id, text] : reported)
        EXPECT_EQ(file.Text("SELECT content FROM KWT_MESSAGE WHERE id = " + std::to_string(id)), text) << id;
    EXPECT_EQ(file.Int("SELECT COUNT(*) FROM KWT_MESSAGE"), static_cast<int64_t>(reported.size()));
}

// The counts of an older file, handed over while the disk is full, stay handed over:
// the first read once there is room writes them, instead of the file going uncounted
// for the rest of the session.
TEST(StoreFullDiskTest, CountsHandedOverWhileTheDiskIsFullAreWrittenOnceThereIsRoom) {
    storetest::FaultVfs disk;
    storetest::TempDir dir;
    std::filesystem::create_directories(dir.path() / "me");
    base::ManualClock clock(kFullDiskStart);
    CMessageStore store(clock);
    auto receive = [&](int n) {
        const std::string text = "{\"n\":" + std::to_string(n) + "}";
        return WritesOf(store).InsertMessage("peer", 1, "KW:TxtMsg", "peer", text.c_str(), nullptr, nullptr, true, 0,
                                             SendStatus::kSent, 0, 1'000'000 + n, 0, nullptr);
    };
    ASSERT_EQ(store.Open(dir.str().c_str(), "me"), 1);
    ASSERT_GT(receive(1), 0);
    ASSERT_EQ(StoreTestAccess::Exec(store, "DROP TABLE KWT_COUNTS", 1), 1);  // a file made before the counts
    ASSERT_EQ(store.Close(), 1);

    std::mutex m;
    std::condition_variable cv;
    bool read = false, release = false;
    store.SetCountsGateForTest([&](bool counted) {
        if (!counted) return;
        std::unique_lock<std::mutex> lock(m);
        read = true;
        cv.notify_all();
        cv.wait(lock, [&] { return release; });
    });
    ASSERT_EQ(store.Open(dir.str().c_str(), "me"), 1);
    {
        std::unique_lock<std::mutex> lock(m);
        cv.wait(lock, [&] { return read; });
    }
    // The disk fills with a message waiting in the window: its commit fails.
    disk.SetFull(true);
    ASSERT_GT(receive(2), 0);
    EXPECT_EQ(store.Flush(), 0);
    {
        std::lock_guard<std::mutex> lock(m);
        release = true;
        cv.notify_all();
    }
    store.WaitForCountsForTest();  // handed over; not written, the window cannot commit
    EXPECT_EQ(store.TableExists("KWT_COUNTS"), 0);
    EXPECT_EQ(store.GetTotalUnreadCount(), 2);  // counted through the messages meanwhile

    disk.SetFull(false);
    clock.advance(10);
    EXPECT_EQ(store.GetTotalUnreadCount(), 2);
    EXPECT_EQ(store.TableExists("KWT_COUNTS"), 1);
    EXPECT_EQ(store.GetUnreadCount("peer", 1), 2);
}

// A parent's chat while the disk is full: four sends are acknowledged, the chat is
// read, the teacher answers after that, the chat is pinned with a draft, another
// chat's unread messages are cleared, and every commit fails meanwhile (each failure
// gives the messages back and replays the rest over them). Then the session ends:
// with room again, closed while the disk is still full, or killed while it is.
enum class SessionEnd { kRoomAgain, kClosedWhileFull, kKilledWhileFull };
constexpr int kSends = 4;
constexpr int64_t kAckedAt = 1'600'000'000'000;

std::string Sent(int i) { return "{\"sent\":" + std::to_string(i) + "}"; }

// What the chat must hold, in the process and after a reopen.
void ExpectChatKept(CMessageStore& store, const char* when) {
    sqlite3* db = StoreTestAccess::RawHandle(store);
    for (int i = 0; i < kSends; ++i) {
        const std::string row = " FROM KWT_MESSAGE WHERE content = '" + Sent(i) + "'";
        EXPECT_EQ(storetest::QueryInt(db, "SELECT send_status" + row), SendStatus::kSent) << when << ", send " << i;
        EXPECT_EQ(storetest::QueryInt(db, "SELECT send_time" + row), kAckedAt + i) << when << ", send " << i;
    }
    EXPECT_EQ(storetest::QueryInt(db,
                                  "SELECT COUNT(*) FROM KWT_MESSAGE WHERE target_id = 'teacher' AND "
                                  "extra_column1 = 0 AND content = '{\"answer\":1}'"),
              1)
        << when;
    EXPECT_EQ(store.GetUnreadCount("teacher", 1), 1) << when;  // the answer only
    EXPECT_EQ(store.GetUnreadCount("other", 1), 0) << when;
    EXPECT_EQ(store.GetTotalUnreadCount(), 1) << when;  // the counts agree
    EXPECT_EQ(storetest::QueryInt(db, "SELECT is_top FROM KWT_CONVERSATION WHERE target_id = 'teacher'"), 1) << when;
    EXPECT_EQ(storetest::QueryText(db, "SELECT draft_message FROM KWT_CONVERSATION WHERE target_id = 'teacher'"),
              "draft")
        << when;
}

void ChatOnAFullDisk(const std::string& folder, SessionEnd end) {
    storetest::FaultVfs disk;
    base::ManualClock clock(kFullDiskStart);
    CMessageStore store(clock);
    ASSERT_EQ(store.Open(folder.c_str(), "me"), 1);
    auto receive = [&](const char* from, const std::string& text) {
        clock.advance(0.001);
        return WritesOf(store).InsertMessage(from, 1, "KW:TxtMsg", from, text.c_str(), nullptr, nullptr, true, 0,
                                             SendStatus::kSent, 0, 0, 0, nullptr);
    };
    for (int i = 0; i < 3; ++i) receive("teacher", "{\"before\":" + std::to_string(i) + "}");
    for (int i = 0; i < 2; ++i) receive("other", "{\"before\":" + std::to_string(i) + "}");
    ASSERT_EQ(store.Flush(), 1);

    disk.SetFull(true);
    for (int i = 0; i < kSends; ++i) {
        clock.advance(0.001);
        const int64_t id = WritesOf(store).InsertMessage("teacher", 1, "KW:TxtMsg", "me", Sent(i).c_str(), nullptr,
                                                         nullptr, false, 1, SendStatus::kSending, 0, 0, 0, nullptr);
        ASSERT_GT(id, 0);
        StoreTestAccess::NoteSendResult(store, "me", id, kAckedAt + i);
    }
    CMessageRecord* page = nullptr;
    int count = 0;
    EXPECT_EQ(store.GetHistoryMessages("teacher", 1, -1, 20, &page, &count), 1);
    delete[] page;
    ASSERT_GT(receive("teacher", "{\"answer\":1}"), 0);
    EXPECT_EQ(WritesOf(store).SetConversationTop("teacher", 1, 1), 1);
    EXPECT_EQ(WritesOf(store).SaveDraft("teacher", 1, "draft"), 1);
    EXPECT_EQ(WritesOf(store).ClearUnreadStatus("other", 1), 1);
    for (int attempt = 0; attempt < 3; ++attempt) {
        clock.advance(10);
        EXPECT_EQ(store.Flush(), 0);
    }
    EXPECT_GT(disk.RefusedWrites(), 0u);
    if (end == SessionEnd::kKilledWhileFull) _exit(0);
    ExpectChatKept(store, "while the disk is full");
    if (end == SessionEnd::kRoomAgain) {
        disk.SetFull(false);
        clock.advance(10);
        EXPECT_EQ(store.Flush(), 1);
    }
    store.Close();
}

// Results, read marks, unread clears and settings noted while commits fail are kept
// with the messages they follow: a failed commit does not undo them (a send answered
// meanwhile never comes back failed, to be sent twice), and they reach the file with
// the first commit that finds room, in this process or, from the journal, at the next
// open after a close or a kill.
TEST(StoreFullDiskTest, WhatIsNotedWhileCommitsFailSurvivesUntilACommitFindsRoom) {
    for (const SessionEnd end : {SessionEnd::kRoomAgain, SessionEnd::kClosedWhileFull, SessionEnd::kKilledWhileFull}) {
        const char* name = end == SessionEnd::kRoomAgain         ? "room again"
                           : end == SessionEnd::kClosedWhileFull ? "closed while full"
                                                                 : "killed while full";
        storetest::TempDir dir;
        std::filesystem::create_directories(dir.path() / "me");
        if (end == SessionEnd::kKilledWhileFull) {
            const pid_t child = fork();
            if (child == 0) {
                ChatOnAFullDisk(dir.str(), end);
                _exit(1);  // the session did not reach its end
            }
            int status = 0;
            ASSERT_EQ(waitpid(child, &status, 0), child);
            ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << name;
        } else {
            ChatOnAFullDisk(dir.str(), end);
        }
        base::ManualClock clock(kFullDiskStart + 100);
        CMessageStore store(clock);
        ASSERT_EQ(store.Open(dir.str().c_str(), "me"), 1) << name;
        ExpectChatKept(store, name);
        // Committed at the open: the journal is spent, and the file holds it all.
        store.Close();
        std::vector<CMessageJournal::Mark> marks;
        EXPECT_TRUE(CMessageJournal::ReadFile((dir.path() / "me" / "storage-pending").string(), &marks).empty());
        EXPECT_TRUE(marks.empty()) << name;
        ASSERT_EQ(store.Open(dir.str().c_str(), "me"), 1);
        ExpectChatKept(store, name);
    }
}

// A store closed cleanly has no log beside it; opening it makes one and the shared
// memory that indexes it, which a full disk refuses. The file is sound: it is held as
// it is, the open fails and says so once, and once there is room it opens with every
// message, draft and mark it had. (Only a file that is not a database, or fails its
// check, is set aside: StoreTest.AnUnreadableFileIsSetAsideAndTheUserStartsAnew.)
TEST(StoreFullDiskTest, AStoreOpenedOnAFullDiskIsHeldWholeAndOpensOnceThereIsRoom) {
    storetest::TempDir dir;
    const auto folder = dir.path() / "me";
    std::filesystem::create_directories(folder);
    constexpr int kMessages = 400;
    int unread = 0;
    {
        base::ManualClock clock(kFullDiskStart);
        CMessageStore store(clock);
        ASSERT_EQ(store.Open(dir.str().c_str(), "me"), 1);
        for (int i = 0; i < kMessages; ++i) {
            const std::string text = "{\"n\":" + std::to_string(i) + "}";
            const char* peer = i % 2 ? "teacher" : "nurse";
            ASSERT_GT(
                WritesOf(store).InsertMessage(peer, 1, "KW:TxtMsg", i % 3 ? peer : "me", text.c_str(), nullptr, nullptr,
                                              i % 3 != 0, i % 3 == 0, SendStatus::kSent, 0, 1'000'000 + i, 0, nullptr),
                0);
        }
        ASSERT_EQ(WritesOf(store).SaveDraft("teacher", 1, "see you at four"), 1);
        ASSERT_EQ(WritesOf(store).SetConversationTop("nurse", 1, 1), 1);
        ASSERT_EQ(WritesOf(store).ClearUnreadStatus("teacher", 1), 1);
        ASSERT_EQ(storetest::AsOwner(store, &CStoreWriter::SetBlockPush, "nurse", 1, 100), 1);
        unread = store.GetUnreadCount("nurse", 1);
        ASSERT_GT(unread, 0);
        ASSERT_EQ(store.Close(), 1);
    }
    ASSERT_FALSE(std::filesystem::exists(folder / "storage-wal"));
    const std::string bytes = storetest::ReadFile(folder / "storage");

    storetest::FaultVfs disk;
    base::ManualClock clock(kFullDiskStart + 100);
    CMessageStore store(clock);
    {
        StoreLogLines log;
        disk.SetFull(true);
        for (int attempt = 0; attempt < 3; ++attempt) {
            EXPECT_EQ(store.Open(dir.str().c_str(), "me"), 0);
            EXPECT_EQ(store.IsOpen(), 0);
        }
        EXPECT_GT(disk.RefusedWrites(), 0u);
        EXPECT_EQ(log.warnings.load(), 1);  // said once, however often it is tried
        EXPECT_TRUE(storetest::ReadFile(folder / "storage") == bytes);
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            EXPECT_EQ(entry.path().filename().string().find(".corrupt"), std::string::npos) << entry.path();

        disk.SetFull(false);
        ASSERT_EQ(store.Open(dir.str().c_str(), "me"), 1);
        EXPECT_EQ(log.notes.load(), 1);
    }
    EXPECT_EQ(store.GetUnreadCount("teacher", 1), 0);
    EXPECT_EQ(store.GetUnreadCount("nurse", 1), unread);
    CMessageRecord* records = nullptr;
    int count = 0;
    int all = 0;
    for (const char* peer : {"teacher", "nurse"}) {
        ASSERT_EQ(store.GetHistoryMessages(peer, 1, -1, kMessages, &records, &count), 1);
        all += count;
        delete[] records;
        records = nullptr;
    }
    EXPECT_EQ(all, kMessages);
    CDataBuffer draft;
    EXPECT_EQ(store.GetDraft("teacher", 1, &draft), 1);
    EXPECT_EQ(draft.View(), "see you at four");
    CConversationRecord nurse;
    ASSERT_EQ(store.GetConversation("nurse", 1, &nurse), 1);
    EXPECT_EQ(nurse.isTop, 1);
    int blocked = 0;
    EXPECT_EQ(store.GetBlockPush("nurse", 1, &blocked), 1);
    EXPECT_EQ(blocked, 100);
}

// A setting a parent makes while nothing else is written, on a full disk: it joins the
// commit window, is reported done, outlives the failed commits and is in the file once
// there is room, then after a restart. Each was written on its own before, failed with
// the disk and was gone.
TEST(StoreFullDiskTest, ASettingMadeOnAnIdleStoreWhileTheDiskIsFullIsKeptUntilThereIsRoom) {
    struct Case {
        const char* name;
        std::function<int(CMessageStore&)> set;
        std::function<void(CMessageStore&, const char* when)> expect;
    };
    const Case cases[] = {
        {"draft", [](CMessageStore& store) { return WritesOf(store).SaveDraft("teacher", 1, "see you at four"); },
         [](CMessageStore& store, const char* when) {
             CDataBuffer draft;
             EXPECT_EQ(store.GetDraft("teacher", 1, &draft), 1) << when;
             EXPECT_EQ(draft.View(), "see you at four") << when;
         }},
        {"pin", [](CMessageStore& store) { return WritesOf(store).SetConversationTop("teacher", 1, 1); },
         [](CMessageStore& store, const char* when) {
             CConversationRecord record;
             ASSERT_EQ(store.GetConversation("teacher", 1, &record), 1) << when;
             EXPECT_EQ(record.isTop, 1) << when;
         }},
        {"flag",
         [](CMessageStore& store) {
             return storetest::AsOwner(store, &CStoreWriter::SetConversationFlag, "teacher", 1,
                                       ResultCode::kNotInDiscussion);
         },
         [](CMessageStore& store, const char* when) {
             // Read under the store mutex, as the store's own reads are: a failed commit
             // rolls back and writes the kept marks again in one hold of it.
             int64_t flag = 0;
             EXPECT_TRUE(store.Write("me", [&](CStoreWriter&) {
                 flag = storetest::QueryInt(StoreTestAccess::RawHandle(store),
                                            "SELECT extra_column1 FROM KWT_CONVERSATION WHERE target_id = 'teacher'");
             })) << when;
             EXPECT_EQ(flag, ResultCode::kNotInDiscussion) << when;
         }},
        {"unread clear", [](CMessageStore& store) { return WritesOf(store).ClearUnreadStatus("teacher", 1); },
         [](CMessageStore& store, const char* when) {
             EXPECT_EQ(store.GetUnreadCount("teacher", 1), 0) << when;
             EXPECT_EQ(store.GetTotalUnreadCount(), 0) << when;
         }},
        {"mute",
         [](CMessageStore& store) { return storetest::AsOwner(store, &CStoreWriter::SetBlockPush, "teacher", 1, 100); },
         [](CMessageStore& store, const char* when) {
             int blocked = 0;
             EXPECT_EQ(store.GetBlockPush("teacher", 1, &blocked), 1) << when;
             EXPECT_EQ(blocked, 100) << when;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        storetest::TempDir dir;
        std::filesystem::create_directories(dir.path() / "me");
        {
            storetest::FaultVfs disk;
            base::ManualClock clock(kFullDiskStart);
            CMessageStore store(clock);
            // Commits are tried by the calls below only: the window's thread, whose
            // deadline is on the real clock, would otherwise try one of its own between
            // them, and the pause after its failure would hold the first commit once
            // there is room.
            store.SetWindowTime(std::chrono::hours(1));
            ASSERT_EQ(store.Open(dir.str().c_str(), "me"), 1);
            for (int i = 0; i < 2; ++i) {
                clock.advance(0.001);
                const std::string text = "{\"n\":" + std::to_string(i) + "}";
                ASSERT_GT(WritesOf(store).InsertMessage("teacher", 1, "KW:TxtMsg", "teacher", text.c_str(), nullptr,
                                                        nullptr, true, 0, SendStatus::kSent, 0, 0, 0, nullptr),
                          0);
            }
            ASSERT_EQ(store.Flush(), 1);  // idle: nothing waits for a commit

            disk.SetFull(true);
            EXPECT_EQ(c.set(store), 1);
            for (int attempt = 0; attempt < 3; ++attempt) {
                EXPECT_EQ(store.Flush(), 0);
                clock.advance(10);
            }
            EXPECT_GT(disk.RefusedWrites(), 0u);
            c.expect(store, "while the disk is full");
            disk.SetFull(false);
            EXPECT_EQ(store.Flush(), 1);
            c.expect(store, "once there is room");
            ASSERT_EQ(store.Close(), 1);
        }
        base::ManualClock clock(kFullDiskStart + 100);
        CMessageStore store(clock);
        ASSERT_EQ(store.Open(dir.str().c_str(), "me"), 1);
        c.expect(store, "after a restart");
    }
}

// A send's result that comes while commits fail, with no other thread in the store,
// is written and journalled before NoteSendResult returns, instead of waiting seconds
// for the next attempt: the process killed right after it leaves the delivered message
// sent, not failed (to be sent twice).
TEST(StoreFullDiskTest, ASendResultNotedWhileCommitsFailOutlivesAKillRightAfterIt) {
    storetest::TempDir dir;
    std::filesystem::create_directories(dir.path() / "me");
    int64_t id = 0;
    {
        base::ManualClock clock(kFullDiskStart);
        CMessageStore store(clock);
        ASSERT_EQ(store.Open(dir.str().c_str(), "me"), 1);
        id = WritesOf(store).InsertMessage("teacher", 1, "KW:TxtMsg", "me", "{\"sent\":1}", nullptr, nullptr, false, 1,
                                           SendStatus::kSending, 0, 0, 0, nullptr);
        ASSERT_GT(id, 0);
        ASSERT_EQ(store.Close(), 1);
    }
    const pid_t child = fork();
    if (child == 0) {
        storetest::FaultVfs disk;
        base::ManualClock clock(kFullDiskStart);
        CMessageStore store(clock);
        if (store.Open(dir.str().c_str(), "me") != 1) _exit(2);
        disk.SetFull(true);
        // A received message waits in the window; its commits fail until the pause
        // before the next attempt is the longest, so the window's thread sleeps on.
        if (WritesOf(store).InsertMessage("teacher", 1, "KW:TxtMsg", "teacher", "{\"answer\":1}", nullptr, nullptr,
                                          true, 0, SendStatus::kSent, 0, 0, 0, nullptr) <= 0)
            _exit(3);
        for (int attempt = 0; attempt < 8; ++attempt) {
            if (attempt) clock.advance(10);
            if (store.Flush() != 0) _exit(4);
        }
        StoreTestAccess::NoteSendResult(store, "me", id, kAckedAt);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

    base::ManualClock clock(kFullDiskStart + 100);
    CMessageStore store(clock);
    ASSERT_EQ(store.Open(dir.str().c_str(), "me"), 1);
    sqlite3* db = StoreTestAccess::RawHandle(store);
    const std::string row = " FROM KWT_MESSAGE WHERE id = " + std::to_string(id);
    EXPECT_EQ(storetest::QueryInt(db, "SELECT send_status" + row), SendStatus::kSent);
    EXPECT_EQ(storetest::QueryInt(db, "SELECT send_time" + row), kAckedAt);
    EXPECT_EQ(storetest::QueryInt(db, "SELECT COUNT(*) FROM KWT_MESSAGE WHERE content = '{\"answer\":1}'"), 1);
}

}  // namespace
