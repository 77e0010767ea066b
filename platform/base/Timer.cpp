#include "platform/base/Timer.h"

#include <algorithm>
#include <cmath>

#include "platform/base/Clock.h"
#include "platform/base/RunLoop.h"

namespace base {

namespace {
// A repeating timer with no interval would keep the loop busy for ever.
constexpr double kMinRepeatInterval = 0.0001;
}  // namespace

Timer::Timer(double interval, bool repeats, std::function<void(Timer&)> callback)
    : interval_(repeats ? std::max(interval, kMinRepeatInterval) : std::max(interval, 0.0)),
      repeats_(repeats),
      callback_(std::make_shared<std::function<void(Timer&)>>(std::move(callback))) {}

std::shared_ptr<Timer> Timer::scheduled(double interval, bool repeats, std::function<void(Timer&)> callback) {
    auto timer = std::make_shared<Timer>(interval, repeats, std::move(callback));
    timer->fireDate_.store(clock().now() + timer->interval_);
    RunLoop::main().addTimer(timer);
    return timer;
}

void Timer::invalidate() {
    if (!valid_.exchange(false)) return;
    std::shared_ptr<std::function<void(Timer&)>> callback;
    {
        // The callback may hold what owns this timer; letting it go breaks the cycle.
        std::lock_guard<std::mutex> lock(mutex_);
        callback.swap(callback_);
    }
    RunLoop::main().removeTimer(this);
}

void Timer::setFireDate(double date) {
    fireDate_.store(date);
    RunLoop::main().wake();
}

void Timer::fire(double now) {
    if (!valid_.load()) return;
    std::shared_ptr<std::function<void(Timer&)>> callback;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        callback = callback_;
    }
    auto self = shared_from_this();  // the callback may drop the last outside reference
    if (repeats_) {
        double due = fireDate_.load();
        double next = due + interval_;
        if (next <= now) next = due + interval_ * (std::floor((now - due) / interval_) + 1);
        fireDate_.store(next);
    } else {
        invalidate();
    }
    if (callback && *callback) (*callback)(*this);
}

}  // namespace base
