// Crash safety of the message store: a process killed with SIGKILL while it stores
// large received batches leaves a file that opens, passes SQLite's integrity check and
// holds every batch whole or not at all; one killed while follow-up marks wait in a
// commit window loses no message it had reported stored. A power cut at any write
// loses no received message that was acknowledged (unless the pull marker went back
// with it) and no send whose commit had returned. A file a killed process had open is
// checked whole at the next open.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "messaging/store/CMessageStore.h"
#include "messaging/store/StoreCodes.h"
#include "messaging/store/testing/FaultVfs.h"
#include "messaging/store/testing/StoreTestSupport.h"
#include "messaging/store/testing/StoreTestAccess.h"
#include "messaging/store/testing/StoreWrites.h"

namespace {

constexpr int kBatchSize = 1500;

// Runs in the child: stores batch after batch, telling the parent after each commit.
// The next batch is built before the ack goes out, so a kill that follows an ack at
// once lands inside the next batch's transaction.
[[noreturn]] void StoreBatchesForever(const std::string& folder, int firstBatch, int ackFd) {
    CMessageStore store;
    if (!store.Open(folder.c_str(), "me")) _exit(2);
    std::string body(600, 'x');
    std::string target;
    std::vector<std::string> contents;
    std::vector<CMessageStore::NewMessage> messages;
    auto build = [&](int batch) {
        target = "batch" + std::to_string(batch);
        contents.clear();
        contents.reserve(kBatchSize);
        messages.assign(kBatchSize, {});
        for (int i = 0; i < kBatchSize; ++i) {
            contents.push_back("{\"i\":" + std::to_string(i) + ",\"body\":\"" + body + "\"}");
            CMessageStore::NewMessage& m = messages[i];
            m.targetId = target.c_str();
            m.conversationType = 1;
            m.objectName = "KW:TxtMsg";
            m.senderId = "peer";
            m.content = contents.back().c_str();
            m.direction = true;
            m.sendStatus = 30;
            m.sendTime = 1'000'000 + i;
        }
    };
    build(firstBatch);
    for (int batch = firstBatch;; ++batch) {
        if (!WritesAs(store, "me").InsertMessages(messages, nullptr, nullptr)) _exit(3);
        build(batch + 1);
        if (write(ackFd, &batch, sizeof batch) != sizeof batch) _exit(4);
    }
}

// A forked child running `body` with the write end of a pipe; the parent keeps the
// read end.
struct Child {
    pid_t pid = -1;
    int reports = -1;
};
template <typename Body>
Child StartChild(Body body) {
    int fds[2];
    if (pipe(fds) != 0) return {};
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        body(fds[1]);
        _exit(0);
    }
    close(fds[1]);
    return {pid, fds[0]};
}

// Kills the child and reaps it; true when the signal ended it.
bool KillChild(pid_t child) {
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    return WIFSIGNALED(status);
}

// Reads the child's one report into `report`, then kills and reaps it; false when it
// stopped before reporting, or the kill did not end it.
template <typename Report>
bool ReportThenKill(const Child& child, Report* report) {
    const bool reported = read(child.reports, report, sizeof *report) == static_cast<ssize_t>(sizeof *report);
    const bool killed = KillChild(child.pid);
    close(child.reports);
    return reported && killed;
}

// Opens the store the child left (null when it does not open) and checks that SQLite
// finds the file sound.
sqlite3* OpenLeftStore(CMessageStore& store, const storetest::TempDir& dir) {
    if (store.Open(dir.str().c_str(), "me") != 1) return nullptr;
    sqlite3* db = StoreTestAccess::RawHandle(store);
    EXPECT_EQ(storetest::QueryText(db, "PRAGMA integrity_check"), "ok");
    return db;
}

TEST(StoreCrash, KilledWhileStoringBatchesLeavesWholeBatchesOnly) {
    storetest::TempDir dir;
    std::filesystem::create_directories(dir.path() / "me");
    int nextBatch = 0;
    for (int round = 0; round < 3; ++round) {
        const auto [child, reports] = StartChild([&](int fd) { StoreBatchesForever(dir.str(), nextBatch, fd); });
        ASSERT_GE(child, 0);
        // Kill as soon as the child has committed a few batches: it is then in the
        // middle of the next one.
        int acked = -1;
        for (int i = 0; i < 3; ++i)
            ASSERT_EQ(read(reports, &acked, sizeof acked), static_cast<ssize_t>(sizeof acked)) << "child stopped early";
        ASSERT_TRUE(KillChild(child));
        close(reports);

        CMessageStore store;
        sqlite3* db = OpenLeftStore(store, dir);
        ASSERT_NE(db, nullptr);
        int lastWhole = -1;
        for (int batch = 0; batch <= acked + 2; ++batch) {
            int64_t count = storetest::QueryInt(
                db, "SELECT COUNT(*) FROM KWT_MESSAGE WHERE target_id = 'batch" + std::to_string(batch) + "'");
            EXPECT_TRUE(count == 0 || count == kBatchSize) << "batch " << batch << " holds " << count;
            if (batch <= acked) {
                EXPECT_EQ(count, kBatchSize) << "committed batch " << batch << " lost";
            }
            if (count == kBatchSize) lastWhole = batch;
            int64_t conversations = storetest::QueryInt(
                db, "SELECT COUNT(*) FROM KWT_CONVERSATION WHERE target_id = 'batch" + std::to_string(batch) + "'");
            EXPECT_EQ(conversations, count ? 1 : 0) << "batch " << batch;
        }
        nextBatch = lastWhole + 1;
    }
}

// Runs in the child, as the engine does: each sent message is stored "sending" and then
// reported (its PUBLISH may leave), each received one stored and then reported (it
// may be acknowledged); the send's "sent" mark follows in the commit window, so the
// child is almost always inside an open window. With several threads the stored
// messages share group commits, one thread committing for the others.
void SendAndReceive(CMessageStore& store, int64_t first, int ackFd) {
    for (int64_t n = first;; ++n) {
        const std::string text = "{\"n\":" + std::to_string(n) + "}";
        const bool sending = n % 3 != 0;
        int64_t id;
        if (sending) {
            id = WritesOf(store).InsertMessage("peer", 1, "KW:TxtMsg", "me", text.c_str(), nullptr, nullptr, false, 1,
                                               SendStatus::kSending, 0, 0, 0, nullptr);
        } else {
            CMessageStore::NewMessage m;
            m.targetId = "peer";
            m.conversationType = 1;
            m.objectName = "KW:TxtMsg";
            m.senderId = "peer";
            m.content = text.c_str();
            m.direction = true;
            m.sendStatus = SendStatus::kSent;
            m.sendTime = 1'000'000 + n;
            std::vector<int64_t> ids;
            if (!WritesAs(store, "me").InsertMessages({m}, &ids, nullptr)) _exit(3);
            id = ids[0];
        }
        if (id < 1) _exit(3);
        if (write(ackFd, &id, sizeof id) != sizeof id) _exit(4);
        if (sending && !WritesOf(store).SetSendResult(id, 2'000'000 + n)) _exit(5);
    }
}

// Sends only, as the engine makes them with a window of sends in flight: each is
// reported once stored "sending", and its result comes once the send 32 after it is
// stored, so the queue written ahead of the rows always holds sends still unanswered.
void SendWithAnswersInFlight(CMessageStore& store, int64_t first, int ackFd) {
    std::deque<int64_t> inFlight;
    for (int64_t n = first;; ++n) {
        const std::string text = "{\"n\":" + std::to_string(n) + "}";
        const int64_t id = WritesOf(store).InsertMessage("peer", 1, "KW:TxtMsg", "me", text.c_str(), nullptr, nullptr,
                                                         false, 1, SendStatus::kSending, 0, 0, 0, nullptr);
        if (id < 1) _exit(3);
        if (write(ackFd, &id, sizeof id) != sizeof id) _exit(4);
        inFlight.push_back(id);
        if (inFlight.size() <= 32) continue;
        StoreTestAccess::NoteSendResult(store, "me", inFlight.front(), 2'000'000 + n);
        inFlight.pop_front();
    }
}

[[noreturn]] void SendAndReceiveForever(const std::string& folder, int threads, bool inFlight, int64_t first,
                                        int ackFd) {
    CMessageStore store;
    // With sends in flight, windows commit only as they fill: while the answered rows
    // are written, with unanswered ones left in the queue.
    if (inFlight) store.SetWindowTime(std::chrono::hours(1));
    if (!store.Open(folder.c_str(), "me")) _exit(2);
    if (inFlight) SendWithAnswersInFlight(store, first, ackFd);
    std::vector<std::thread> others;
    for (int t = 1; t < threads; ++t)
        others.emplace_back([&store, first, t, ackFd] { SendAndReceive(store, first + t * 100'000, ackFd); });
    SendAndReceive(store, first, ackFd);
    _exit(6);
}

TEST(StoreCrash, KilledInsideACommitWindowOrAGroupCommitLosesNoReportedMessage) {
    struct Mode {
        int threads;
        bool inFlight;
    };
    for (const Mode mode : {Mode{1, false}, Mode{4, false}, Mode{1, true}}) {
        const int threads = mode.threads;
        storetest::TempDir dir;
        std::filesystem::create_directories(dir.path() / "me");
        std::vector<int64_t> reported;
        for (int round = 0; round < 5; ++round) {
            const auto [child, reports] = StartChild(
                [&](int fd) { SendAndReceiveForever(dir.str(), threads, mode.inFlight, 1 + round * 1'000'000, fd); });
            ASSERT_GE(child, 0);
            int64_t id = 0;
            // Sends in flight are killed after a few windows have filled.
            for (int i = 0; i < (mode.inFlight ? 1000 : 200) + round * 37; ++i) {
                if (read(reports, &id, sizeof id) != static_cast<ssize_t>(sizeof id)) {
                    int status = 0;
                    waitpid(child, &status, 0);
                    FAIL() << "child stopped early with " << WEXITSTATUS(status);
                }
                reported.push_back(id);
            }
            const bool killed = KillChild(child);
            // Whatever the child reported before it died was on disk when it reported it.
            while (read(reports, &id, sizeof id) == static_cast<ssize_t>(sizeof id)) reported.push_back(id);
            close(reports);
            ASSERT_TRUE(killed);

            CMessageStore store;
            sqlite3* db = OpenLeftStore(store, dir);
            ASSERT_NE(db, nullptr);
            for (int64_t each : reported) {
                const std::string row = " FROM KWT_MESSAGE WHERE id = " + std::to_string(each);
                EXPECT_EQ(storetest::QueryInt(db, "SELECT COUNT(*)" + row), 1)
                    << "reported message " << each << " lost (" << threads << " threads)";
                // A send whose "sent" mark died with the window reads as failed, never as
                // still sending.
                EXPECT_NE(storetest::QueryInt(db, "SELECT send_status" + row), SendStatus::kSending);
            }
        }
    }
}

// Send results that come while their owner's file is closed (another user's open, or
// none) are kept on disk as they come: a process killed before her next open loses
// none, and that open reads every one of her sends sent.
TEST(StoreCrash, ResultsHeldForAClosedFileOutliveAKill) {
    constexpr int kSends = 40;
    for (const bool otherOpen : {true, false}) {
        SCOPED_TRACE(otherOpen ? "another user's file open" : "no file open");
        storetest::TempDir dir;
        for (const char* user : {"me", "other"}) std::filesystem::create_directories(dir.path() / user);
        const Child child = StartChild([&](int fd) {
            CMessageStore store;
            if (!store.Open(dir.str().c_str(), "me")) _exit(2);
            std::vector<int64_t> ids;
            for (int n = 0; n < kSends; ++n) {
                const std::string text = "{\"n\":" + std::to_string(n) + "}";
                ids.push_back(WritesOf(store).InsertMessage("peer", 1, "KW:TxtMsg", "me", text.c_str(), nullptr,
                                                            nullptr, false, 1, SendStatus::kSending, 0, 0, 0, nullptr));
                if (ids.back() < 1) _exit(3);
            }
            if (otherOpen ? store.Open(dir.str().c_str(), "other") != 1 : (store.Close(), false)) _exit(4);
            for (int64_t id : ids) StoreTestAccess::NoteSendResult(store, "me", id, 2'000'000 + id);
            store.Flush();
            const int noted = kSends;
            if (write(fd, &noted, sizeof noted) != sizeof noted) _exit(5);
            for (;;) pause();
        });
        ASSERT_GE(child.pid, 0);
        int noted = 0;
        ASSERT_TRUE(ReportThenKill(child, &noted)) << "child stopped early";

        CMessageStore store;
        sqlite3* db = OpenLeftStore(store, dir);
        ASSERT_NE(db, nullptr);
        EXPECT_EQ(storetest::QueryInt(db, "SELECT COUNT(*) FROM KWT_MESSAGE WHERE send_status = " +
                                              std::to_string(SendStatus::kSent) + " AND send_time = 2000000 + id"),
                  noted);
    }
}

// A delete made while a commit window holds journaled messages is done for good when
// it returns: a process killed just after it neither loses the delete nor has the
// journal store the deleted messages again, and the messages beside them stay.
TEST(StoreCrash, ADeleteInsideACommitWindowStaysDoneAfterAKill) {
    struct Case {
        const char* name;
        std::function<bool(CMessageStore&, int64_t)> remove;  // takes the "gone" conversation's message
    };
    const Case cases[] = {
        {"by id", [](CMessageStore& s, int64_t id) { return WritesOf(s).DeleteMessages(&id, 1) == 1; }},
        {"clearing the conversation",
         [](CMessageStore& s, int64_t) { return WritesOf(s).ClearMessages("gone", 2) == 1; }},
        {"with the conversation",
         [](CMessageStore& s, int64_t) {
             storetest::AsOwner(s, &CStoreWriter::DeleteConversationAll, "gone", 2);
             return true;
         }},
        {"clearing its type",
         [](CMessageStore& s, int64_t) {
             const int32_t types[] = {2};
             return WritesOf(s).ClearConversations(types, 1) == 1;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        storetest::TempDir dir;
        std::filesystem::create_directories(dir.path() / "me");
        const Child child = StartChild([&](int fd) {
            CMessageStore store;
            store.SetWindowTime(std::chrono::hours(1));
            if (!store.Open(dir.str().c_str(), "me")) _exit(2);
            auto receive = [&](const char* target, int32_t type, const char* text) {
                return WritesOf(store).InsertMessage(target, type, "KW:TxtMsg", "peer", text, nullptr, nullptr, true, 0,
                                                     SendStatus::kSent, 0, 1'000'000, 0, nullptr);
            };
            if (receive("kept", 1, "{\"kept\":1}") < 1) _exit(3);
            const int64_t gone = receive("gone", 2, "{\"gone\":1}");
            if (gone < 1 || !c.remove(store, gone)) _exit(4);
            if (receive("kept", 1, "{\"kept\":2}") < 1) _exit(5);
            const int64_t done = 1;
            if (write(fd, &done, sizeof done) != sizeof done) _exit(6);
            pause();
        });
        ASSERT_GE(child.pid, 0);
        int64_t done = 0;
        ASSERT_TRUE(ReportThenKill(child, &done)) << "child stopped early";

        CMessageStore store;
        sqlite3* db = OpenLeftStore(store, dir);
        ASSERT_NE(db, nullptr);
        EXPECT_EQ(storetest::QueryInt(db, "SELECT COUNT(*) FROM KWT_MESSAGE WHERE target_id = 'gone'"), 0);
        EXPECT_EQ(storetest::QueryInt(db, "SELECT COUNT(*) FROM KWT_MESSAGE WHERE target_id = 'kept'"), 2);
    }
}

// Send results and a draft handed over before a received batch are kept as surely as
// the batch's messages: a process killed while the batch commits keeps them, whether
// they waited in the window or still waited for the store's thread, and a result that
// came while its message's rows were queued ahead of them.
TEST(StoreCrash, AResultAndADraftHandedOverBeforeABatchOutliveAKillInItsCommit) {
    constexpr int kBatch = 800;
    for (const bool inWindow : {false, true}) {
        SCOPED_TRACE(inWindow ? "written into the window" : "waiting for the store's thread");
        storetest::TempDir dir;
        std::filesystem::create_directories(dir.path() / "me");
        const auto [child, reports] = StartChild([&](int fd) {
            storetest::FaultVfs vfs;
            CMessageStore store;
            store.SetWindowTime(std::chrono::hours(1));
            if (!store.Open(dir.str().c_str(), "me")) _exit(2);
            const int64_t sent =
                WritesOf(store).InsertMessage("peer", 1, "KW:TxtMsg", "me", "{\"sent\":1}", nullptr, nullptr, false, 1,
                                              SendStatus::kSending, 0, 0, 0, nullptr);
            if (sent < 1 || !WritesOf(store).SaveDraft("peer", 1, "earlier") || !store.Flush()) _exit(3);
            const int64_t queued =
                WritesOf(store).InsertMessage("peer", 1, "KW:TxtMsg", "me", "{\"sent\":2}", nullptr, nullptr, false, 1,
                                              SendStatus::kSending, 0, 0, 0, nullptr);
            if (queued < 1) _exit(3);
            StoreTestAccess::NoteSendResult(store, "me", queued, 2'000'001);
            StoreTestAccess::NoteSendResult(store, "me", sent, 2'000'000);
            if (!WritesOf(store).SaveDraft("peer", 1, "last")) _exit(4);
            // Another write takes the store: what was handed over is in the window then.
            if (inWindow && WritesOf(store).SetConversationFlag("peer", 1, 0) != 1) _exit(5);
            const std::string body(600, 'x');
            std::vector<std::string> contents;
            std::vector<CMessageStore::NewMessage> batch(kBatch);
            contents.reserve(kBatch);
            for (int i = 0; i < kBatch; ++i) {
                contents.push_back("{\"i\":" + std::to_string(i) + ",\"body\":\"" + body + "\"}");
                batch[i].targetId = "class";
                batch[i].conversationType = 1;
                batch[i].objectName = "KW:TxtMsg";
                batch[i].senderId = "teacher";
                batch[i].content = contents.back().c_str();
                batch[i].direction = true;
                batch[i].sendStatus = SendStatus::kSent;
                batch[i].sendTime = 1'000'000 + i;
            }
            const int64_t ids[2] = {sent, queued};
            if (write(fd, ids, sizeof ids) != sizeof ids) _exit(6);
            // Well past the few pages of the window: inside the batch's own writes.
            vfs.KillAtWrite(vfs.Writes() + 60);
            WritesAs(store, "me").InsertMessages(batch, nullptr, nullptr);
            _exit(7);
        });
        ASSERT_GE(child, 0);
        int64_t ids[2] = {};
        ASSERT_EQ(read(reports, ids, sizeof ids), static_cast<ssize_t>(sizeof ids)) << "child stopped early";
        int status = 0;
        waitpid(child, &status, 0);
        close(reports);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the batch committed before its kill (" << WEXITSTATUS(status) << ")";

        CMessageStore store;
        sqlite3* db = OpenLeftStore(store, dir);
        ASSERT_NE(db, nullptr);
        for (int64_t sent : ids)
            EXPECT_EQ(storetest::QueryInt(db, "SELECT send_status FROM KWT_MESSAGE WHERE id = " + std::to_string(sent)),
                      SendStatus::kSent)
                << sent;
        CDataBuffer draft;
        ASSERT_EQ(store.GetDraft("peer", 1, &draft), 1);
        EXPECT_EQ(draft.ToString(), "last");
        const int64_t batchRows = storetest::QueryInt(db, "SELECT COUNT(*) FROM KWT_MESSAGE WHERE target_id = 'class'");
        EXPECT_TRUE(batchRows == 0 || batchRows == kBatch) << batchRows;
    }
}

// A damaged file is set aside at open, whether the store closed it cleanly before it
// was damaged, or a killed process had it open: then it is read whole even when it
// looks as its last clean close left it (its size and times kept).
TEST(StoreCrash, ADamagedFileIsSetAsideAfterACleanCloseAndAfterAKill) {
    for (const bool killed : {false, true}) {
        SCOPED_TRACE(killed ? "after a kill" : "after a clean close");
        storetest::TempDir dir;
        const auto folder = dir.path() / "me";
        const auto file = folder / "storage";
        std::filesystem::create_directories(folder);
        {
            CMessageStore store;
            ASSERT_EQ(store.Open(dir.str().c_str(), "me"), 1);
            for (int i = 0; i < 2000; ++i)
                ASSERT_GT(WritesOf(store).InsertMessage("peer", 1, "KW:TxtMsg", "peer",
                                                        ("{\"n\":" + std::to_string(i) + "}").c_str(), nullptr, nullptr,
                                                        true, 0, SendStatus::kSent, 0, 1'000'000 + i, 0, nullptr),
                          0);
            ASSERT_EQ(store.Close(), 1);
        }
        struct stat closed {};
        ASSERT_EQ(::stat(file.c_str(), &closed), 0);
        if (killed) {
            const auto [child, reports] = StartChild([&](int fd) {
                CMessageStore store;
                if (!store.Open(dir.str().c_str(), "me")) _exit(2);
                const int64_t opened = 1;
                if (write(fd, &opened, sizeof opened) != sizeof opened) _exit(3);
                pause();
            });
            ASSERT_GE(child, 0);
            int64_t opened = 0;
            ASSERT_EQ(read(reports, &opened, sizeof opened), static_cast<ssize_t>(sizeof opened))
                << "child stopped early";
            ASSERT_TRUE(KillChild(child));
            close(reports);
        }

        // The pages of the later messages: the open reads none of them, nor the tables'
        // first pages before them.
        std::string bytes = storetest::ReadFile(file);
        ASSERT_EQ(bytes.size(), size_t(closed.st_size));
        ASSERT_GT(bytes.size(), 40 * 4096u);
        std::fill(bytes.begin() + bytes.size() / 2 / 4096 * 4096, bytes.end(), '\x5a');
        {
            std::ofstream out(file, std::ios::binary | std::ios::in);
            out.write(bytes.data(), std::streamsize(bytes.size()));
        }
        std::filesystem::remove(folder / "storage-wal");
        std::filesystem::remove(folder / "storage-shm");
        if (killed) {
            const struct timespec times[2] = {closed.st_atim, closed.st_mtim};
            ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
        }

        CMessageStore store;
        ASSERT_EQ(store.Open(dir.str().c_str(), "me"), 1);
        EXPECT_TRUE(storetest::ReadFile(folder / "storage.corrupt") == bytes) << "the damaged file is kept aside";
        EXPECT_EQ(storetest::QueryInt(StoreTestAccess::RawHandle(store), "SELECT COUNT(*) FROM KWT_MESSAGE"), 0);
    }
}

// ---- power cut ----

// What the child told the world before the power went, in memory the parent shares:
// the received messages it acknowledged, the sends it stored (their PUBLISH may have
// left), how many of those a returned commit held, and, when nothing cut the run, how
// many writes it made.
struct Ledger {
    std::atomic<int> acknowledged{0};
    std::atomic<int> sends{0};
    std::atomic<int> committedSends{0};
    std::atomic<uint64_t> writes{0};
};

int64_t ReceivedTime(int n) { return 1'000'000 + n; }
std::string ReceivedText(int n) { return "{\"received\":" + std::to_string(n) + "}"; }
std::string SentText(int n) { return "{\"sent\":" + std::to_string(n) + "}"; }

// Runs in the child, in the engine's order: a pushed message is stored, the pull
// marker moved to its time, then it is acknowledged; a pulled batch is stored whole,
// then the marker moved to its last time; a send is stored "sending" before its
// PUBLISH leaves, and its result follows in the window. The window commits only where
// the run says (a flush, a batch's group commit), so every run makes the same writes.
void StoreUntilThePowerGoes(CMessageStore& store, Ledger& ledger) {
    int received = 0;
    auto receive = [&](int count) {
        std::vector<std::string> texts;
        for (int i = 0; i < count; ++i) texts.push_back(ReceivedText(received + i));
        if (count == 1) {
            if (WritesOf(store).InsertMessage("peer", 1, "KW:TxtMsg", "peer", texts[0].c_str(), nullptr, nullptr, true,
                                              0, SendStatus::kSent, 0, ReceivedTime(received), 0, nullptr) < 1)
                _exit(3);
        } else {
            std::vector<CMessageStore::NewMessage> batch(static_cast<size_t>(count));
            for (int i = 0; i < count; ++i) {
                CMessageStore::NewMessage& m = batch[static_cast<size_t>(i)];
                m.targetId = "peer";
                m.conversationType = 1;
                m.objectName = "KW:TxtMsg";
                m.senderId = "peer";
                m.content = texts[static_cast<size_t>(i)].c_str();
                m.direction = true;
                m.sendStatus = SendStatus::kSent;
                m.sendTime = ReceivedTime(received + i);
            }
            if (WritesAs(store, "me").InsertMessages(batch, nullptr, nullptr) != 1) _exit(4);
            // The batch's commit took every send stored before it along.
            ledger.committedSends = ledger.sends.load();
        }
        received += count;
        storetest::AsOwner(store, &CStoreWriter::SetSyncTime, ReceivedTime(received - 1));
        ledger.acknowledged = received;
    };
    for (int step = 0; step < 30; ++step) {
        const std::string text = SentText(ledger.sends);
        const int64_t id = WritesOf(store).InsertMessage("peer", 1, "KW:TxtMsg", "me", text.c_str(), nullptr, nullptr,
                                                         false, 1, SendStatus::kSending, 0, 0, 0, nullptr);
        if (id < 1) _exit(5);
        ++ledger.sends;
        if (step % 2 == 0) receive(1);
        WritesOf(store).SetSendResult(id, 2'000'000 + step);
        if (step % 5 == 4) receive(4);
        if (step % 3 == 2) {
            if (store.Flush() != 1) _exit(6);
            ledger.committedSends = ledger.sends.load();
        }
        // Once, with nothing waiting: the log copied back into the file and emptied.
        if (step == 17) StoreTestAccess::Exec(store, "PRAGMA wal_checkpoint(TRUNCATE)", 1);
    }
}

// Forks a child that stores until the power goes at write `cut` (0: never); the
// journal, which is never synced, loses its writes with the power when
// `dropJournal` is set and keeps them all otherwise (the two ends of what the
// system's cache may have written back). Returns the child's exit status.
int RunUntilCut(const storetest::TempDir& dir, Ledger* ledger, uint64_t cut, bool dropJournal) {
    new (ledger) Ledger();
    const pid_t pid = fork();
    if (pid == 0) {
        storetest::FaultVfs vfs;
        const std::string journal = (dir.path() / "me" / "storage-pending").string();
        if (cut)
            vfs.CutPowerAtWrite(cut, [&] {
                if (dropJournal && ::truncate(journal.c_str(), 0) != 0 && errno != ENOENT) _exit(92);
            });
        CMessageStore store;
        store.SetWindowTime(std::chrono::hours(1));
        if (!store.Open(dir.str().c_str(), "me")) _exit(2);
        StoreUntilThePowerGoes(store, *ledger);
        ledger->writes = vfs.Writes();
        _exit(0);
    }
    int status = -1;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
}

// The cuts are dealt out over four cases, which ctest runs side by side: every
// cut still runs in a forked child, and a sanitizer build takes seconds a child.
constexpr uint64_t kCutShares = 4;
class StoreCrashPowerCut : public ::testing::TestWithParam<uint64_t> {};

TEST_P(StoreCrashPowerCut, APowerCutAtAnyWriteLosesNoAcknowledgedMessageAndNoCommittedSend) {
    auto* ledger =
        static_cast<Ledger*>(mmap(nullptr, sizeof(Ledger), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(ledger, MAP_FAILED);
    uint64_t writes = 0;
    {
        storetest::TempDir dir;
        std::filesystem::create_directories(dir.path() / "me");
        ASSERT_EQ(RunUntilCut(dir, ledger, 0, false), 0);
        writes = ledger->writes;
        ASSERT_GT(writes, 100u);
    }
    for (uint64_t cut = 1 + GetParam(); cut <= writes; cut += kCutShares) {
        const bool dropJournal = cut % 2 == 1;
        SCOPED_TRACE("power cut at write " + std::to_string(cut) + (dropJournal ? ", journal lost" : ""));
        storetest::TempDir dir;
        std::filesystem::create_directories(dir.path() / "me");
        ASSERT_EQ(RunUntilCut(dir, ledger, cut, dropJournal), 0);

        storetest::FaultVfs unsynced;  // the checks need no real disk syncs either
        CMessageStore store;
        ASSERT_EQ(store.Open(dir.str().c_str(), "me"), 1);
        EXPECT_FALSE(std::filesystem::exists(dir.path() / "me" / "storage.corrupt"));
        sqlite3* db = StoreTestAccess::RawHandle(store);
        ASSERT_EQ(storetest::QueryText(db, "PRAGMA integrity_check"), "ok");
        auto stored = [&](const std::string& content) {
            return storetest::QueryInt(db, "SELECT COUNT(*) FROM KWT_MESSAGE WHERE content = '" + content + "'") == 1;
        };
        // The next connect pulls what came after the marker.
        const int64_t marker = storetest::QueryInt(db, "SELECT sync_time FROM KWT_SYNC");
        for (int n = 0; n < ledger->acknowledged; ++n)
            EXPECT_TRUE(stored(ReceivedText(n)) || ReceivedTime(n) > marker) << "acknowledged message " << n << " lost";
        for (int n = 0; n < ledger->committedSends; ++n)
            EXPECT_TRUE(stored(SentText(n))) << "committed send " << n << " lost";
        if (HasFailure()) break;
    }
    munmap(ledger, sizeof(Ledger));
}

INSTANTIATE_TEST_SUITE_P(EveryFourthCut, StoreCrashPowerCut, ::testing::Range<uint64_t>(0, kCutShares));

}  // namespace
