#include "messaging/engine/EndablePause.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/base/Clock.h"
#include "platform/base/testing/InstantSleepClock.h"

namespace {

// A long pause on the system clock ends as soon as another thread ends it, and every
// pause after that returns at once, without its time passing.
TEST(EndablePauseTest, EndingCutsAPauseShortAndEveryPauseAfterIt) {
    base::SystemClock clock;
    Kestwin::EndablePause pause;
    bool passed = true;
    const auto began = std::chrono::steady_clock::now();
    std::thread paused([&] { passed = pause.PauseMs(clock, 60'000); });
    while (!pause.Ended()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        pause.End();
    }
    paused.join();
    EXPECT_FALSE(passed);
    EXPECT_FALSE(pause.PauseMs(clock, 60'000));
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(30));

    pause.Reset();
    EXPECT_TRUE(pause.PauseMs(clock, 1));
}

// On a test's clock the pause is that clock's: an instant-sleep clock passes it at once,
// moved on by the pause; an ended pause moves it not at all.
TEST(EndablePauseTest, OnATestsClockThePauseIsThatClocks) {
    base::InstantSleepClock clock;
    Kestwin::EndablePause pause;
    const double start = clock.now();
    EXPECT_TRUE(pause.PauseMs(clock, 5000));
    EXPECT_GE(clock.now() - start, 5.0);
    pause.End();
    const double ended = clock.now();
    EXPECT_FALSE(pause.PauseMs(clock, 5000));
    EXPECT_EQ(clock.now(), ended);
}

}  // namespace
