#include "platform/base/DispatchQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "platform/base/Clock.h"
#include "platform/base/RunLoop.h"
#include "platform/base/ProcessThreads.h"
#include "platform/base/Timer.h"

namespace base {
namespace {

class DispatchQueueTest : public ::testing::Test {
protected:
    void SetUp() override {
        setClock(std::make_shared<ManualClock>(0.0));
        RunLoop::main().reset();
        DispatchQueue::setManualMode(false);
    }
    void TearDown() override {
        DispatchQueue::setManualMode(false);
        DispatchQueue::drainAll();
        RunLoop::main().reset();
        setClock(nullptr);
    }
};

TEST_F(DispatchQueueTest, CurrentLabelNamesTheQueueRunningTheCode) {
    EXPECT_EQ(DispatchQueue::currentLabel(), "main");
    std::string onPlainThread = "unset";
    std::thread([&] { onPlainThread = DispatchQueue::currentLabel(); }).join();
    EXPECT_EQ(onPlainThread, "");

    auto q = DispatchQueue::serial("kw.message.queue");
    std::string inSerial, inGlobal, inMain;
    q->sync([&] { inSerial = DispatchQueue::currentLabel(); });
    DispatchQueue::global()->sync([&] { inGlobal = DispatchQueue::currentLabel(); });
    DispatchQueue::main()->async([&] { inMain = DispatchQueue::currentLabel(); });
    RunLoop::main().runUntilIdle();
    EXPECT_EQ(inSerial, "kw.message.queue");
    EXPECT_EQ(q->label(), "kw.message.queue");
    EXPECT_EQ(inGlobal, "global");
    EXPECT_EQ(inMain, "main");
}

TEST_F(DispatchQueueTest, SerialQueueRunsItsWorkInOrderOneAtATime) {
    auto q = DispatchQueue::serial("order");
    std::vector<int> order;
    std::atomic<int> inside{0};
    bool overlapped = false;
    for (int i = 0; i < 200; ++i) {
        q->async([&, i] {
            if (inside.fetch_add(1) != 0) overlapped = true;
            order.push_back(i);
            inside.fetch_sub(1);
        });
    }
    q->sync([] {});  // everything queued before has run
    ASSERT_EQ(order.size(), 200u);
    for (int i = 0; i < 200; ++i) EXPECT_EQ(order[i], i);
    EXPECT_FALSE(overlapped);
}

TEST_F(DispatchQueueTest, SyncOntoTheCallersOwnQueueIsRefusedWithoutRunning) {
    auto q = DispatchQueue::serial("self");
    bool refused = false, ranInner = false;
    q->sync([&] { refused = !q->sync([&] { ranInner = true; }); });
    EXPECT_TRUE(refused);
    EXPECT_FALSE(ranInner);

    bool ran = false;
    EXPECT_FALSE(DispatchQueue::main()->sync([&] { ran = true; }));  // we are on main
    EXPECT_FALSE(ran);

    bool globalRefused = false;
    DispatchQueue::global()->sync([&] { globalRefused = !DispatchQueue::global()->sync([] {}); });
    EXPECT_TRUE(globalRefused);
}

TEST_F(DispatchQueueTest, SyncOntoMainFromAWorkerWaitsForTheMainLoop) {
    auto q = DispatchQueue::serial("worker");
    std::atomic<bool> finished{false};
    std::string label;
    q->async([&] {
        DispatchQueue::main()->sync([&] { label = DispatchQueue::currentLabel(); });
        finished = true;
    });
    EXPECT_TRUE(RunLoop::main().runUntil([&] { return finished.load(); }, 10));
    EXPECT_EQ(label, "main");
}

TEST_F(DispatchQueueTest, GlobalQueueRunsWorkOnSeveralThreads) {
    std::mutex m;
    std::set<std::thread::id> threads;
    std::atomic<int> waiting{0};
    std::promise<void> release;
    std::shared_future<void> gate = release.get_future().share();
    for (int i = 0; i < 2; ++i) {
        DispatchQueue::global()->async([&, gate] {
            {
                std::lock_guard<std::mutex> lock(m);
                threads.insert(std::this_thread::get_id());
            }
            waiting.fetch_add(1);
            gate.wait();  // both must be inside at once
        });
    }
    EXPECT_TRUE(RunLoop::main().runUntil([&] { return waiting.load() == 2; }, 10));
    release.set_value();
    EXPECT_EQ(threads.size(), 2u);
}

TEST_F(DispatchQueueTest, AsyncAfterWaitsForTheClock) {
    auto q = DispatchQueue::serial("later");
    std::atomic<int> ran{0};
    q->asyncAfter(3.0, [&] { ran.fetch_add(1); });
    DispatchQueue::main()->asyncAfter(3.0, [&] { ran.fetch_add(10); });
    RunLoop::main().advance(2.9);
    q->sync([] {});
    EXPECT_EQ(ran.load(), 0);
    RunLoop::main().advance(0.1);
    q->sync([] {});
    EXPECT_EQ(ran.load(), 11);
}

TEST_F(DispatchQueueTest, QueuedWorkStillRunsWhenTheLastHolderLetsGo) {
    std::atomic<int> ran{0};
    {
        auto q = DispatchQueue::serial("short-lived");
        for (int i = 0; i < 50; ++i) q->async([&] { ran.fetch_add(1); });
    }  // destruction waits for the worker to finish its queue
    EXPECT_EQ(ran.load(), 50);

    // Let go on the main thread while its work waits for the main queue: that sync
    // runs, and nothing else of the main loop does (no posted work, no due timer),
    // as when a static queue goes after main has returned.
    bool loopTurned = false;
    DispatchQueue::main()->async([&] { loopTurned = true; });
    auto timer = Timer::scheduled(0, false, [&](Timer&) { loopTurned = true; });
    {
        auto q = DispatchQueue::serial("needs-main");
        q->async([&] { DispatchQueue::main()->sync([&] { ran.fetch_add(1); }); });
    }
    EXPECT_EQ(ran.load(), 51);
    EXPECT_FALSE(loopTurned);
    RunLoop::main().runUntilIdle();
    EXPECT_TRUE(loopTurned);

    // A queue let go from inside its own work does not wait for itself.
    std::promise<void> done;
    {
        auto q = DispatchQueue::serial("self-release");
        auto holder = std::make_shared<std::shared_ptr<DispatchQueue>>(q);
        q->async([holder, &done] {
            holder->reset();
            done.set_value();
        });
    }
    EXPECT_EQ(done.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
    // Its worker is the end's to join.
    EXPECT_TRUE(DispatchQueue::endAll(10));
}

// The application's end: every worker (the global pool, a serial queue a static or a
// singleton holds) finishes its queued work, including a sync onto the main queue,
// and is joined; a queue given work afterwards starts anew.
TEST_F(DispatchQueueTest, EndAllFinishesTheQueuedWorkAndJoinsEveryWorker) {
    ASSERT_TRUE(DispatchQueue::endAll(10));  // what earlier tests left
    const auto before = processThreads();
    static auto kept = DispatchQueue::serial("kept-for-the-process");
    std::atomic<int> ran{0};
    for (int i = 0; i < 20; ++i) {
        DispatchQueue::global()->async([&] { ran.fetch_add(1); });
        kept->async([&] { ran.fetch_add(1); });
    }
    kept->async([&] { DispatchQueue::main()->sync([&] { ran.fetch_add(1); }); });
    EXPECT_GT(processThreads().size(), before.size());
    ASSERT_TRUE(DispatchQueue::endAll(10));
    EXPECT_EQ(ran.load(), 41);
    EXPECT_EQ(processThreads(), before);

    EXPECT_TRUE(kept->sync([&] { ran.fetch_add(1); }));
    EXPECT_TRUE(DispatchQueue::global()->sync([&] { ran.fetch_add(1); }));
    EXPECT_EQ(ran.load(), 43);
    ASSERT_TRUE(DispatchQueue::endAll(10));
    EXPECT_EQ(processThreads(), before);
}

TEST_F(DispatchQueueTest, ManualModeKeepsWorkUntilTheTestDrainsIt) {
    DispatchQueue::setManualMode(true);
    auto a = DispatchQueue::serial("a");
    auto b = DispatchQueue::serial("b");
    std::vector<std::string> seen;
    a->async([&] {
        seen.push_back("a1:" + DispatchQueue::currentLabel());
        b->async([&] { seen.push_back("b2:" + DispatchQueue::currentLabel()); });
        DispatchQueue::main()->async([&] { seen.push_back("m3:" + DispatchQueue::currentLabel()); });
    });
    DispatchQueue::global()->async([&] { seen.push_back("g1:" + DispatchQueue::currentLabel()); });
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(DispatchQueue::drainAll(), 4u);
    EXPECT_EQ(seen, (std::vector<std::string>{"a1:a", "g1:global", "b2:b", "m3:main"}));

    // sync in manual mode runs at once, on the calling thread, as the queue.
    std::string label;
    EXPECT_TRUE(a->sync([&] { label = DispatchQueue::currentLabel(); }));
    EXPECT_EQ(label, "a");
    bool refused = false;
    a->async([&] { refused = !a->sync([] {}); });
    DispatchQueue::drainAll();
    EXPECT_TRUE(refused);
}

}  // namespace
}  // namespace base
