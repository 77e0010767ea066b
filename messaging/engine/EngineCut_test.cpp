// The engine over a connection that the server cuts at every byte of each frame it
// writes during a send (the acknowledgement) and during a pull (the notification, the
// pushed message, the pull's answer). After each cut the engine reconnects and pulls:
// no received message may be lost or stored twice, and a send is "sent" only when its
// acknowledgement arrived, else "failed". Also a pulled batch stored at once, and the
// engine thread's tick loop driven by the engine's clock.
#include "messaging/engine/CEngine.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <thread>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "messaging/store/CMessageStore.h"
#include "messaging/engine/testing/CommandTestHarness.h"
#include "messaging/engine/testing/EngineFixture.h"
#include "messaging/engine/KWEngine.h"
#include "messaging/store/KWStore.h"
#include "messaging/store/testing/StoreWrites.h"
#include "messaging/store/testing/StoreTestAccess.h"
#include "platform/base/testing/InstantSleepClock.h"
#include "platform/base/testing/TestDir.h"

namespace {

using standin::MessagingService;

constexpr const char* kUser = "parent-1";
constexpr const char* kSender = "teacher-2";

class ConnectRecorder : public ConnectAckListener {
public:
    void OnConnectResult(int code, const char* userId) override {
        std::lock_guard<std::mutex> guard(lock_);
        results_.push_back(std::to_string(code) + " " + (userId ? userId : "(null)"));
    }
    std::vector<std::string> Results() {
        std::lock_guard<std::mutex> guard(lock_);
        return results_;
    }

private:
    std::mutex lock_;
    std::vector<std::string> results_;
};

// The engine's clock, manual, with one thread's waits gated: that thread's sleep
// returns only for the slices the test lets pass, moving the time by each; every
// other thread's sleep moves the time at once. No thread is gated until Gate.
class CutGatedClock : public base::InstantSleepClock {
public:
    void sleep(double seconds) override {
        std::unique_lock<std::mutex> guard(lock_);
        if (std::this_thread::get_id() != gated_) {
            InstantSleepClock::sleep(seconds);
            return;
        }
        ++waiting_;
        changed_.notify_all();
        changed_.wait(guard, [&] { return permits_ > 0 || open_; });
        --waiting_;
        if (permits_ > 0) --permits_;
        InstantSleepClock::sleep(seconds);
    }
    void Gate(std::thread::id id) {
        std::lock_guard<std::mutex> guard(lock_);
        gated_ = id;
    }
    // Lets `waits` waits of the gated thread pass and returns once it waits again.
    bool Let(int waits) {
        std::unique_lock<std::mutex> guard(lock_);
        permits_ += waits;
        changed_.notify_all();
        return changed_.wait_for(guard, std::chrono::seconds(10), [&] { return permits_ == 0 && waiting_ > 0; });
    }
    void Open() {
        std::lock_guard<std::mutex> guard(lock_);
        open_ = true;
        changed_.notify_all();
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    std::thread::id gated_;
    int permits_ = 0;
    int waiting_ = 0;
    bool open_ = false;
};

class EngineCutTest : public EngineFixture<CutGatedClock> {
protected:
    // Connects (after the engine noticed any cut) and runs the forced pull that
    // follows a connect to its end, so no answer of the connect is still on its way.
    void Connect() {
        ConnectOnly();
        Pull();
    }
    void ConnectOnly() {
        ASSERT_TRUE(WaitUntil([&] { return !engine_.IsConnected(); }));
        clock_.advance(3);  // never a repeat connect answered at once
        const size_t before = connects_.Results().size();
        const size_t accountPulls = Requests("pullMp");
        engine_.Connect("tok1", &connects_);
        ASSERT_TRUE(WaitUntil([&] { return connects_.Results().size() == before + 1; }));
        ASSERT_EQ(connects_.Results().back(), std::string("0 ") + kUser);
        // The pull of followed public services that follows the connect has been answered.
        ASSERT_TRUE(messaging_.WaitFor([&] { return Requests("pullMp") > accountPulls; }))
            << Requests("pullMp") << " " << accountPulls << " " << engine_.IsConnected();
        ASSERT_TRUE(WaitUntil([&] { return engine_.PublicServicesPulled(); }));
    }
    void Pull() {
        const size_t pulls = Requests("pullMsg");
        engine_.StartSync(true);
        ASSERT_TRUE(messaging_.WaitFor([&] { return Requests("pullMsg") == pulls + 1; }));
        ASSERT_TRUE(WaitUntil([&] { return !engine_.SyncRunning(); }));
    }
    void Deliver(int n) {
        for (int i = 0; i < n; ++i) {
            MessagingService::Message m;
            m.fromUserId = kSender;
            m.classname = "KW:TxtMsg";
            m.content = "{\"n\":" + std::to_string(++delivered_) + "}";
            m.status = 16 | 32;
            m.dataTime = 1'700'000'000'000 + delivered_;
            service_.Deliver(kUser, m);
        }
    }
    int StoredCount() {
        CMessageRecord* records = nullptr;
        int n = 0;
        KWStoreGetHistoryMessages(kSender, 1, -1, 100000, &records, &n);
        delete[] records;
        return n;
    }
    // Every delivered message is stored exactly once.
    void ExpectAllStoredOnce(const std::string& where) {
        CMessageRecord* records = nullptr;
        int n = 0;
        KWStoreGetHistoryMessages(kSender, 1, -1, 100000, &records, &n);
        std::set<std::string> contents;
        for (int i = 0; i < n; ++i) contents.insert(std::string(records[i].content.View()));
        delete[] records;
        EXPECT_EQ(n, delivered_) << where;
        EXPECT_EQ(contents.size(), size_t(delivered_)) << where;
    }

    ConnectRecorder connects_;
    int delivered_ = 0;
};

TEST_F(EngineCutTest, ASendIsSentOnlyWhenItsAcknowledgementArrived) {
    Connect();
    bool sawFailed = false, sawSent = false;
    for (size_t cut = 0; cut <= 24; ++cut) {
        const std::string content = "{\"send\":" + std::to_string(cut) + "}";
        const int64_t id = KWEngineSaveMessage("peer-9", 1, "KW:TxtMsg", kUser, content.c_str(), nullptr, nullptr,
                                               StoreTestAccess::WriterFor(kUser));
        ASSERT_GT(id, 0);
        messaging_.DropAtByteOfNextFrame(cut);
        CommandRecorder ack;
        engine_.SendMessage("peer-9", 1, 3, "KW:TxtMsg", content.c_str(), nullptr, nullptr, id, nullptr, &ack);
        // A lost acknowledgement may only be given up on a time-out: move the clock.
        ASSERT_TRUE(WaitUntil(
            [&] {
                if (!ack.Calls().empty()) return true;
                clock_.advance(1);
                return false;
            },
            10000))
            << "cut " << cut;
        const auto calls = ack.Calls();
        ASSERT_EQ(calls.size(), 1u) << "cut " << cut;
        const bool acknowledged = calls[0] == "ack 0";
        CMessageRecord* records = nullptr;
        int n = 0;
        KWStoreGetHistoryMessages("peer-9", 1, -1, 1, &records, &n);
        ASSERT_EQ(n, 1);
        EXPECT_EQ(records[0].messageId, id);
        EXPECT_EQ(records[0].sendStatus, acknowledged ? 30 : 20) << "cut " << cut << " " << calls[0];
        delete[] records;
        // Once the whole acknowledgement gets through, every longer cut lets it through.
        EXPECT_FALSE(sawSent && !acknowledged) << "cut " << cut;
        sawFailed |= !acknowledged;
        sawSent |= acknowledged;
        Connect();
    }
    EXPECT_TRUE(sawFailed);
    EXPECT_TRUE(sawSent);  // the range covered the whole acknowledgement
}

TEST_F(EngineCutTest, NoReceivedMessageIsLostOrStoredTwiceWhateverFrameIsCut) {
    enum Frame { kNotification, kPushedMessage, kPullAnswer };
    struct Case {
        Frame frame;
        const char* name;
        size_t maxCut;  // beyond the frame's length
    };
    const Case cases[] = {
        {kNotification, "notification", 48},
        {kPushedMessage, "pushed message", 120},
        {kPullAnswer, "pull answer", 260},
    };
    Connect();
    for (const Case& c : cases) {
        for (size_t cut = 0; cut <= c.maxCut; ++cut) {
            const std::string where = std::string(c.name) + " cut at " + std::to_string(cut);
            SCOPED_TRACE(where);
            switch (c.frame) {
                case kNotification:
                    messaging_.DropAtByteOfNextFrame(cut);
                    Deliver(1);
                    break;
                case kPushedMessage:
                    service_.PushMessagesDirectly(true);
                    messaging_.DropAtByteOfNextFrame(cut);
                    Deliver(1);
                    service_.PushMessagesDirectly(false);
                    break;
                case kPullAnswer: {
                    // Three messages wait on the server while the user is away; the pull
                    // after the next connect is the first frame the server writes.
                    engine_.Disconnect(3);
                    Deliver(3);
                    ConnectOnly();
                    const size_t pulls = Requests("pullMsg");
                    messaging_.DropAtByteOfNextFrame(cut);
                    engine_.StartSync(true);
                    ASSERT_TRUE(messaging_.WaitFor([&] { return Requests("pullMsg") == pulls + 1; }));
                    break;
                }
            }
            // What got through before the cut: nothing at 0 bytes, the whole frame at
            // the longest cut (so the range covered the frame).
            ASSERT_TRUE(WaitUntil([&] { return !engine_.IsConnected(); }));
            const int lost = c.frame == kPullAnswer ? 3 : 1;
            if (cut == 0) {
                EXPECT_EQ(StoredCount(), delivered_ - lost);
            }
            if (cut == c.maxCut && c.frame != kNotification) {
                EXPECT_EQ(StoredCount(), delivered_);
            }
            Connect();
            ExpectAllStoredOnce(where);
            if (HasFailure()) return;
        }
    }
}

class Deliveries : public MessageListener {
public:
    void OnReceived(const CMessageRecord* message, int left) override {
        std::lock_guard<std::mutex> guard(lock_);
        lines_.push_back(std::string(message->content.View()) + " " + std::to_string(left) +
                         (message->messageId > 0 ? "" : " unstored"));
    }
    std::vector<std::string> Lines() {
        std::lock_guard<std::mutex> guard(lock_);
        return lines_;
    }

private:
    std::mutex lock_;
    std::vector<std::string> lines_;
};

TEST_F(EngineCutTest, APulledBatchIsStoredAtOnceWithoutDuplicatesAndCountsDown) {
    Deliveries deliveries;
    engine_.SetMessageListener(&deliveries);
    Connect();
    engine_.Disconnect(3);
    Deliver(4);
    // The second one is already here (an earlier pull stored it).
    bool created = false;
    ASSERT_GT(WritesOf(CMessageStore::GetInstance())
                  .InsertMessage(kSender, 1, "KW:TxtMsg", kSender, "{\"n\":2}", nullptr, nullptr, true, 0, 30, 0,
                                 1'700'000'000'002, 0, &created),
              0);
    ConnectOnly();
    Pull();
    EXPECT_EQ(deliveries.Lines(), (std::vector<std::string>{"{\"n\":1} 2", "{\"n\":3} 1", "{\"n\":4} 0"}));
    ExpectAllStoredOnce("batch");
    engine_.SetMessageListener(nullptr);
}

TEST_F(EngineCutTest, TheEngineThreadTicksOnTheEnginesClock) {
    engine_.ShutdownForTesting();
    CEngine::SetWatchdogThreadEnabled(true);
    engine_.Init("key1", "org.cubby.parent", "dev-1", (dir_.path() / "cache").c_str(), (dir_.path() / "docs").c_str());
    clock_.Gate(engine_.WatchdogThreadId());
    struct OpenAtEnd {
        CutGatedClock& clock;
        CEngine& engine;
        ~OpenAtEnd() {
            clock.Open();
            engine.ShutdownForTesting();
        }
    } openAtEnd{clock_, engine_};

    ConnectOnly();
    const int second = 10;  // waits per tick
    // The first tick after the connect pulls.
    ASSERT_TRUE(clock_.Let(second));
    ASSERT_TRUE(messaging_.WaitFor([&] { return Requests("pullMsg") == 1; }));
    ASSERT_TRUE(WaitUntil([&] { return !engine_.SyncRunning(); }));
    // Then only once more than 180 s passed without activity.
    ASSERT_TRUE(clock_.Let(CEngine::kIdleSyncSeconds * second));
    EXPECT_EQ(Requests("pullMsg"), 1u);
    ASSERT_TRUE(clock_.Let(second));
    ASSERT_TRUE(messaging_.WaitFor([&] { return Requests("pullMsg") == 2; }));
}

}  // namespace
