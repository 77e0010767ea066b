#include "platform/base/RunLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/base/Clock.h"
#include "platform/base/Timer.h"

namespace base {
namespace {

class RunLoopTest : public ::testing::Test {
protected:
    void SetUp() override {
        clock_ = std::make_shared<ManualClock>(1000.0);
        setClock(clock_);
        RunLoop::main().reset();
    }
    void TearDown() override {
        RunLoop::main().reset();
        setClock(nullptr);
    }
    RunLoop& loop() { return RunLoop::main(); }
    std::shared_ptr<ManualClock> clock_;
};

TEST_F(RunLoopTest, PostedWorkRunsInOrderIncludingWorkPostedByWork) {
    std::vector<int> order;
    loop().post([&] {
        order.push_back(1);
        loop().post([&] { order.push_back(3); });
    });
    loop().post([&] { order.push_back(2); });
    EXPECT_EQ(loop().runUntilIdle(), 3u);
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(loop().runUntilIdle(), 0u);
}

TEST_F(RunLoopTest, DelayedCallsWaitForTheClockAndFireInTimeOrderAtTheirTime) {
    std::vector<std::pair<int, double>> fired;
    loop().postAfter(2.0, [&] { fired.push_back({2, clock().now()}); });
    loop().postAfter(0.5, [&] { fired.push_back({1, clock().now()}); });
    loop().postAfter(2.0, [&] { fired.push_back({3, clock().now()}); });  // same time: made later, runs later
    EXPECT_EQ(loop().runUntilIdle(), 0u);
    loop().advance(0.4);
    EXPECT_TRUE(fired.empty());
    loop().advance(5.0);
    ASSERT_EQ(fired.size(), 3u);
    EXPECT_EQ(fired[0], std::make_pair(1, 1000.5));
    EXPECT_EQ(fired[1], std::make_pair(2, 1002.0));
    EXPECT_EQ(fired[2], std::make_pair(3, 1002.0));
    EXPECT_DOUBLE_EQ(clock().now(), 1005.4);
}

TEST_F(RunLoopTest, DelayedCallMadeDuringAdvanceFiresWithinTheSameAdvance) {
    std::vector<double> fired;
    loop().postAfter(1.0, [&] {
        fired.push_back(clock().now());
        loop().postAfter(1.0, [&] { fired.push_back(clock().now()); });
    });
    loop().advance(3.0);
    EXPECT_EQ(fired, (std::vector<double>{1001.0, 1002.0}));
}

TEST_F(RunLoopTest, WorkPostedFromOtherThreadsIsPumpedByRunUntil) {
    std::atomic<int> done{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 100; ++i) loop().post([&] { done.fetch_add(1); });
        });
    }
    EXPECT_TRUE(loop().runUntil([&] { return done.load() == 400; }, 10.0));
    for (auto& t : threads) t.join();
    EXPECT_FALSE(loop().runUntil([] { return false; }, 0.01));
}

// An idle loop sleeps in waitAndRun until there is work: a post from another thread
// ends the wait (and calls the waker, for a loop that waits on a window's events), and
// so does a delayed call falling due. A lost wake shows as a call that comes back after
// its whole minute with nothing run.
TEST_F(RunLoopTest, AnIdleWaitEndsWithWorkPostedFromAnotherThreadOrFallingDue) {
    setClock(nullptr);
    std::atomic<int> woken{0};
    loop().setWaker([&] { woken.fetch_add(1); });
    std::atomic<bool> ran{false};
    std::thread other([&] { loop().post([&] { ran = true; }); });
    while (!ran.load()) ASSERT_GT(loop().waitAndRun(60), 0u);
    other.join();
    EXPECT_GE(woken.load(), 1);

    bool due = false;
    loop().postAfter(0, [&] { due = true; });
    EXPECT_EQ(loop().waitAndRun(60), 1u);
    EXPECT_TRUE(due);

    loop().setWaker(nullptr);
    const int before = woken.load();
    loop().post([] {});
    EXPECT_EQ(woken.load(), before);
    EXPECT_EQ(loop().waitAndRun(0), 1u);
}

TEST_F(RunLoopTest, RunReturnsAfterQuitFromAnotherThreadOrAQuitMadeBeforehand) {
    std::thread other([&] { loop().post([&] { loop().quit(); }); });
    loop().run();
    other.join();

    bool ran = false;
    loop().post([&] { ran = true; });
    loop().quit();
    loop().run();  // returns: the quit came first
    EXPECT_TRUE(ran);
}

TEST_F(RunLoopTest, MainThreadIsTheThreadThatStartedTheProgram) {
    EXPECT_TRUE(loop().isMainThread());
    bool other = true;
    std::thread([&] { other = loop().isMainThread(); }).join();
    EXPECT_FALSE(other);
}

// The main-thread check passes on the main thread and stops the process elsewhere,
// naming the code that ran off it.
TEST(MainThreadCheck, StopsCodeRunningOffTheMainThread) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    checkMainThread();
    EXPECT_DEATH(std::thread([] { checkMainThread(); }).join(), "RunLoop_test.cpp:[0-9]+: .* runs off the main thread");
}

TEST_F(RunLoopTest, ResetDropsEverythingAndInvalidatesTimers) {
    int calls = 0;
    loop().post([&] { ++calls; });
    loop().postAfter(1, [&] { ++calls; });
    auto timer = Timer::scheduled(1, true, [&](Timer&) { ++calls; });
    EXPECT_EQ(loop().pendingCount(), 3u);
    loop().reset();
    loop().advance(10);
    EXPECT_EQ(calls, 0);
    EXPECT_FALSE(timer->isValid());
    EXPECT_EQ(loop().pendingCount(), 0u);
}

TEST_F(RunLoopTest, SleepForMovesAManualClockInsteadOfBlocking) {
    sleepFor(1.0);
    EXPECT_DOUBLE_EQ(clock().now(), 1001.0);
}

}  // namespace
}  // namespace base
