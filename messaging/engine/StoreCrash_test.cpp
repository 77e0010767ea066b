// Crash safety of the message store: a process killed with SIGKILL while it stores
// large received batches leaves a file that opens, passes SQLite's integrity check and
// holds every batch whole or not at all.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "messaging/engine/CMessageStore.h"
#include "messaging/engine/testing/StoreTestSupport.h"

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
        if (!store.InsertMessages(messages, nullptr, nullptr)) _exit(3);
        build(batch + 1);
        if (write(ackFd, &batch, sizeof batch) != sizeof batch) _exit(4);
    }
}

TEST(StoreCrash, KilledWhileStoringBatchesLeavesWholeBatchesOnly) {
    storetest::TempDir dir;
    std::filesystem::create_directories(dir.path() / "me");
    int nextBatch = 0;
    for (int round = 0; round < 3; ++round) {
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(fds[0]);
            StoreBatchesForever(dir.str(), nextBatch, fds[1]);
        }
        close(fds[1]);
        // Kill as soon as the child has committed a few batches: it is then in the
        // middle of the next one.
        int acked = -1;
        for (int i = 0; i < 3; ++i)
            ASSERT_EQ(read(fds[0], &acked, sizeof acked), static_cast<ssize_t>(sizeof acked)) << "child stopped early";
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        close(fds[0]);
        ASSERT_TRUE(WIFSIGNALED(status));

        CMessageStore store;
        ASSERT_EQ(store.Open(dir.str().c_str(), "me"), 1);
        sqlite3* db = store.RawHandleForTest();
        EXPECT_EQ(storetest::QueryText(db, "PRAGMA integrity_check"), "ok");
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

}  // namespace
