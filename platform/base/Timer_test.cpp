/*
 * Checks timers against a clock moved by hand, so no test waits for real time. Time starts at 100,
 * and advancing the main loop moves that clock and runs what falls due on the way, which lets
 * callbacks record exact dates. Advancing the clock alone runs nothing until the loop is pumped.
 */
#include "platform/base/Timer.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/base/Clock.h"
#include "platform/base/RunLoop.h"

namespace base {
namespace {

class TimerTest : public ::testing::Test {
protected:
    void SetUp() override {
        setClock(std::make_shared<ManualClock>(100.0));
        RunLoop::main().reset();
    }
    void TearDown() override {
        // Some tests end with a repeating timer still valid, whose callback refers to locals now
        // gone, so nothing may pump the loop before this reset.
        RunLoop::main().reset();
        setClock(nullptr);
    }
};

TEST_F(TimerTest, OneShotFiresOnceAtItsDateThenIsInvalid) {
    std::vector<double> fired;
    auto t = Timer::scheduled(2.0, false, [&](Timer&) { fired.push_back(clock().now()); });
    EXPECT_TRUE(t->isValid());
    EXPECT_DOUBLE_EQ(t->fireDate(), 102.0);
    RunLoop::main().advance(1.999);
    EXPECT_TRUE(fired.empty());
    // The loop moves on to 111.999, yet the callback must see 102.0, its own due date.
    RunLoop::main().advance(10);
    EXPECT_EQ(fired, (std::vector<double>{102.0}));
    EXPECT_FALSE(t->isValid());
}

TEST_F(TimerTest, RepeatingTimerFiresEveryIntervalUntilInvalidatedFromItsCallback) {
    std::vector<double> fired;
    auto t = Timer::scheduled(1.5, true, [&](Timer& self) {
        fired.push_back(clock().now());
        // Third firing, at 100 + 3 * 1.5 = 104.5; the loop still has until 200 to run, so a later
        // date in the list would mean invalidation failed.
        if (fired.size() == 3) self.invalidate();
    });
    RunLoop::main().advance(100);
    EXPECT_EQ(fired, (std::vector<double>{101.5, 103.0, 104.5}));
    EXPECT_FALSE(t->isValid());
}

TEST_F(TimerTest, LoopKeepsAValidTimerAliveAndLetsGoOfItsCallbackOnInvalidate) {
    auto owner = std::make_shared<int>(7);
    std::weak_ptr<int> watch = owner;
    int calls = 0;
    std::weak_ptr<Timer> weak;
    {
        auto t = Timer::scheduled(1, true, [&calls, owner](Timer&) { ++calls; });
        weak = t;
    }
    // From here the callback's captured copy is the only owner of the int, so watch tells whether
    // the callback still exists.
    owner.reset();
    RunLoop::main().advance(2);
    EXPECT_EQ(calls, 2);
    ASSERT_FALSE(weak.expired());
    EXPECT_FALSE(watch.expired());
    // The pointer from lock() lasts until the end of this statement, so weak can expire only after
    // it.
    weak.lock()->invalidate();
    EXPECT_TRUE(weak.expired());
    EXPECT_TRUE(watch.expired());  // the callback and what it captured are gone
}

TEST_F(TimerTest, FireDateChangesMoveOrPauseTheTimer) {
    std::vector<double> fired;
    auto t = Timer::scheduled(1, true, [&](Timer&) { fired.push_back(clock().now()); });
    t->setFireDate(Timer::kDistantFuture);  // paused
    RunLoop::main().advance(50);
    EXPECT_TRUE(fired.empty());
    EXPECT_TRUE(t->isValid());
    t->setFireDate(clock().now() + 0.25);  // resumed; repeats from the new date
    // Runs from 150 to 152; the next firing, 152.25, stays out of reach.
    RunLoop::main().advance(2);
    EXPECT_EQ(fired, (std::vector<double>{150.25, 151.25}));
    t->setFireDate(clock().now());  // now: fires at the next pump
    RunLoop::main().runUntilIdle();
    EXPECT_EQ(fired.size(), 3u);
}

TEST_F(TimerTest, RepeatingTimerSkipsFiringsMissedWhileTheLoopWasNotPumped) {
    int calls = 0;
    auto t = Timer::scheduled(1, true, [&](Timer&) { ++calls; });
    manualClock()->advance(10.5);  // time passes without the loop running
    RunLoop::main().runUntilIdle();
    // The dates 101 to 110 have all passed at 110.5 but give one call, and the next date keeps to
    // the original steps: 111, not 111.5.
    EXPECT_EQ(calls, 1);
    EXPECT_DOUBLE_EQ(t->fireDate(), 111.0);
}

TEST_F(TimerTest, TimersAndDelayedCallsDueTogetherRunInTheOrderTheyWereMade) {
    std::vector<int> order;
    auto a = Timer::scheduled(1, false, [&](Timer&) { order.push_back(1); });
    RunLoop::main().postAfter(1, [&] { order.push_back(2); });
    auto b = Timer::scheduled(1, false, [&](Timer&) { order.push_back(3); });
    RunLoop::main().advance(1);
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

TEST_F(TimerTest, InvalidateFromAnotherThreadStopsTheTimer) {
    int calls = 0;
    auto t = Timer::scheduled(1, true, [&](Timer&) { ++calls; });
    // Joining first means the invalidation is complete before the loop advances.
    std::thread([t] { t->invalidate(); }).join();
    RunLoop::main().advance(5);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(RunLoop::main().pendingCount(), 0u);
}

}  // namespace
}  // namespace base
