#include "messaging/engine/EndablePause.h"

#include <algorithm>
#include <chrono>

#include "platform/base/Clock.h"

namespace Kestwin {

namespace {
// On another clock than the system's (a test's), a pause sleeps on that clock in steps
// this long and looks whether it was ended between them.
constexpr double kStepSeconds = 0.01;
}  // namespace

bool EndablePause::PauseMs(base::Clock& clock, int ms) {
    const double until = clock.now() + ms / 1000.0;
    if (dynamic_cast<base::SystemClock*>(&clock) != nullptr) {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            if (isEnded_) return false;
            const double left = until - clock.now();
            if (left <= 0) return true;
            ended_.wait_for(lock, std::chrono::duration<double>(left));
        }
    }
    for (;;) {
        if (Ended()) return false;
        const double left = until - clock.now();
        if (left <= 0) return true;
        clock.sleep(std::min(left, kStepSeconds));
    }
}

void EndablePause::End() {
    std::lock_guard<std::mutex> lock(mutex_);
    isEnded_ = true;
    ended_.notify_all();
}

bool EndablePause::Ended() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return isEnded_;
}

void EndablePause::Reset() {
    std::lock_guard<std::mutex> lock(mutex_);
    isEnded_ = false;
}

}  // namespace Kestwin
