#include "platform/base/Clock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace base {
namespace {

// Engine threads and the test thread move the same clock; no advance may be lost.
TEST(ManualClock, AdvancesFromManyThreadsAllCount) {
    ManualClock clock(0.0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 20000; ++i) clock.advance(1.0);
        });
    for (auto& t : threads) t.join();
    EXPECT_DOUBLE_EQ(clock.now(), 80000.0);
}

// A background thread's pause ends only when the test has moved time that far, and
// never moves the clock for everyone else.
TEST(ManualClock, SleepWaitsForTheTestToMoveTime) {
    ManualClock clock(0.0);
    std::atomic<bool> woke{false};
    std::thread sleeper([&] {
        clock.sleepUntil(5.0);
        woke = true;
    });
    clock.advance(3.0);
    EXPECT_FALSE(woke.load());
    clock.set(5.0);
    sleeper.join();
    EXPECT_TRUE(woke.load());
    EXPECT_DOUBLE_EQ(clock.now(), 5.0);
}

}  // namespace
}  // namespace base
