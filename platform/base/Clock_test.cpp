// The process clock: whole milliseconds and seconds read from it, and waits that move
// a manual clock instead of taking time.
#include "platform/base/Clock.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

TEST(Clock, ManualClockReadsInWholeUnitsAndWaitsMoveIt) {
    auto clock = std::make_shared<base::ManualClock>(1.0);
    base::setClock(clock);
    EXPECT_EQ(base::nowMs(), 1'000);
    base::sleepFor(2.5);
    EXPECT_EQ(base::nowMs(), 3'500);
    EXPECT_EQ(base::nowSeconds(), 3);
    // Many millisecond waits still read back to the millisecond.
    for (int i = 0; i < 1'000; ++i) base::sleepFor(0.001);
    EXPECT_EQ(base::nowMs(), 4'500);
    base::sleepFor(0);
    base::sleepFor(-1);
    EXPECT_EQ(base::nowMs(), 4'500);
    base::setClock(nullptr);
    EXPECT_EQ(base::manualClock(), nullptr);
}

// A clock that counts the waits it was asked for: sleepFor goes through the
// installed clock, so a test clock can hold or observe another thread's waits.
class CountingClock : public base::ManualClock {
public:
    void sleep(double seconds) override {
        ++waits;
        base::ManualClock::sleep(seconds);
    }
    int waits = 0;
};

TEST(Clock, WaitsGoThroughTheInstalledClock) {
    auto clock = std::make_shared<CountingClock>();
    base::setClock(clock);
    base::sleepFor(0.25);
    base::sleepFor(0.25);
    EXPECT_EQ(clock->waits, 2);
    EXPECT_DOUBLE_EQ(clock->now(), 1'700'000'000.5);
    base::setClock(nullptr);
}

}  // namespace
