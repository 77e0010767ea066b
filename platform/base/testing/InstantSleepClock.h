// InstantSleepClock: a manual clock on which a pause never waits: sleep() moves the
// clock on by the pause at once. For tests of code whose own threads pause between
// steps (the messaging engine), so every pause passes as it starts while the test
// still sets all other time by hand.
#pragma once

#include "platform/base/Clock.h"

namespace base {

class InstantSleepClock : public ManualClock {
public:
    using ManualClock::ManualClock;
    void sleep(double seconds) override {
        if (seconds > 0) advance(seconds);
    }
};

}  // namespace base
