#include "platform/device/PushClient.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "platform/base/AppHome.h"
#include "platform/base/Log.h"
#include "platform/base/ProcessThreads.h"
#include "platform/base/testing/TestDir.h"

namespace device {
namespace {

// Remembers every report and the thread it came on.
class Recorder : public PushClientDelegate {
public:
    void onClientId(const std::string& id) override { add("id:" + id); }
    void onError(const std::string& description) override { add("error:" + description); }
    void onPayload(const PushPayload& p) override {
        add("payload:" + p.payloadId + "/" + p.taskId + "/" + p.messageId + (p.offline ? "/offline" : ""));
    }
    std::vector<std::string> reports;
    std::vector<std::thread::id> threads;

private:
    void add(std::string what) {
        reports.push_back(std::move(what));
        threads.push_back(std::this_thread::get_id());
    }
};

class PushClientTest : public ::testing::Test {
protected:
    void SetUp() override { base::AppHome::setRoot(dir.path()); }
    base::TestDir dir;
    std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
};

TEST_F(PushClientTest, StartReportsTheClientIdOnItsOwnThread) {
    PushClient client;
    client.setClientIdForTesting("cid-1");
    ASSERT_TRUE(client.start("appid", "appkey", "secret", recorder));
    client.setBackgroundRunning(true);
    client.setLocationReporting(true, true);
    client.registerDeviceToken("ab12cd34");
    client.flush();
    EXPECT_EQ(recorder->reports, std::vector<std::string>{"id:cid-1"});
    EXPECT_EQ(recorder->threads[0], client.threadId());
    EXPECT_NE(recorder->threads[0], std::this_thread::get_id());
    EXPECT_TRUE(client.backgroundRunning());
    EXPECT_TRUE(client.locationReporting());
    EXPECT_EQ(client.deviceToken(), "ab12cd34");

    client.resume();  // background fetch: the id is reported again
    client.flush();
    EXPECT_EQ(recorder->reports.size(), 2u);
}

// The application's end ends the client's thread (the shared client lives for the
// process, so nothing else would); handed work afterwards, it starts again.
TEST_F(PushClientTest, EndJoinsTheClientsThreadAndLaterWorkStartsItAgain) {
    const auto before = base::processThreads();
    PushClient& client = PushClient::shared();
    client.setClientIdForTesting("cid-end");
    ASSERT_TRUE(client.start("appid", "appkey", "secret", recorder));
    client.flush();
    EXPECT_EQ(base::processThreads().size(), before.size() + 1);
    client.end();
    EXPECT_EQ(base::processThreads(), before);

    client.resume();
    client.flush();
    EXPECT_EQ(recorder->reports, (std::vector<std::string>{"id:cid-end", "id:cid-end"}));
    client.end();
    EXPECT_EQ(base::processThreads(), before);
}

TEST_F(PushClientTest, ClientIdStaysTheSameForTheInstallation) {
    std::string first, second;
    {
        PushClient client;
        client.start("a", "k", "s", recorder);
        client.flush();
        first = recorder->reports.at(0);
    }
    {
        PushClient client;
        client.start("a", "k", "s", recorder);
        client.flush();
        second = recorder->reports.at(1);
    }
    EXPECT_EQ(first, second);
    EXPECT_EQ(first.size(), 3u + 32u);
}

TEST_F(PushClientTest, ErrorsAndPayloadsAreReportedAndPayloadsFetched) {
    PushClient client;
    client.setClientIdForTesting("cid");
    EXPECT_FALSE(client.start("", "k", "s", recorder));  // refused: an error report
    EXPECT_FALSE(client.sendFeedback(90001, "task", "msg"));
    ASSERT_TRUE(client.start("a", "k", "s", recorder));
    client.failWith("network down");
    client.receivePayload({"p1", "task1", "msg1", true, "a"}, "你好");
    client.flush();
    ASSERT_EQ(recorder->reports.size(), 4u);
    EXPECT_EQ(recorder->reports[0].rfind("error:", 0), 0u);
    EXPECT_EQ(recorder->reports[1], "id:cid");
    EXPECT_EQ(recorder->reports[2], "error:network down");
    EXPECT_EQ(recorder->reports[3], "payload:p1/task1/msg1/offline");
    for (auto id : recorder->threads) EXPECT_EQ(id, client.threadId());

    EXPECT_EQ(client.retrievePayload("p1"), "你好");
    EXPECT_EQ(client.retrievePayload("nope"), std::nullopt);
    EXPECT_TRUE(client.sendFeedback(90001, "task1", "msg1"));
    ASSERT_EQ(client.feedback().size(), 1u);
    EXPECT_EQ(client.feedback()[0].action, 90001);
    EXPECT_EQ(client.feedback()[0].messageId, "msg1");
}

TEST_F(PushClientTest, DelegateIsHeldWeakly) {
    PushClient client;
    client.start("a", "k", "s", recorder);
    client.flush();
    std::weak_ptr<Recorder> weak = recorder;
    recorder.reset();
    EXPECT_TRUE(weak.expired());
    client.receivePayload({"p1", "t", "m", false, "a"}, "x");  // nobody to tell: no crash
    client.flush();
    EXPECT_EQ(client.retrievePayload("p1"), "x");
}

// A delegate whose report of the client id holds the client's thread until let go.
class Holder : public PushClientDelegate {
public:
    void onClientId(const std::string&) override {
        std::unique_lock lock(mutex_);
        held_ = true;
        changed_.notify_all();
        changed_.wait_for(lock, std::chrono::seconds(30), [this] { return released_; });
    }
    bool waitUntilHeld() {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(10), [this] { return held_; });
    }
    void release() {
        std::lock_guard lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }
    bool released() {
        std::lock_guard lock(mutex_);
        return released_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool held_ = false;
    bool released_ = false;
};

// An end whose thread is held in its work waits no longer than its bound: it says so
// in one line and leaves the thread, which ends by itself once its work returns; the
// client takes new work on a thread of its own.
TEST_F(PushClientTest, AnEndPastItsBoundSaysSoAndLeavesTheThreadToEndByItself) {
    const auto before = base::processThreads();
    std::mutex linesLock;
    std::vector<std::string> lines;
    base::setLogSink([&](base::LogLevel level, const std::string& line) {
        std::lock_guard lock(linesLock);
        if (level == base::LogLevel::Error) lines.push_back(line);
    });
    PushClient& client = PushClient::shared();  // outlives the thread it leaves
    client.setClientIdForTesting("cid-held");
    auto holder = std::make_shared<Holder>();
    ASSERT_TRUE(client.start("appid", "appkey", "secret", holder));
    ASSERT_TRUE(holder->waitUntilHeld());

    EXPECT_FALSE(client.end(0.05));
    EXPECT_FALSE(holder->released());  // it returned while the thread was still held
    {
        std::lock_guard lock(linesLock);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find("push client: its thread did not end within 0.05 s"), std::string::npos);
    }

    holder->release();
    client.start("appid", "appkey", "secret", recorder);
    client.flush();
    EXPECT_EQ(recorder->reports, std::vector<std::string>{"id:cid-held"});
    EXPECT_TRUE(client.end(10));
    // The thread left behind ends once its work has returned.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (base::processThreads() != before && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(base::processThreads(), before);
    base::setLogSink(nullptr);
}

}  // namespace
}  // namespace device
