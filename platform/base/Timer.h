// Timer: a one-shot or repeating callback kept by the main run loop. While valid,
// the loop holds the timer, so callers may keep only a weak reference. Callbacks run
// on the main thread; every method may be called from any thread.
//
//   auto t = base::Timer::scheduled(1.0, true, [](base::Timer& t) { ... });
//   t->setFireDate(base::Timer::kDistantFuture);   // pause
//   t->invalidate();                                // stop for good
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

namespace base {

class Timer : public std::enable_shared_from_this<Timer> {
public:
    // A fire date that pauses the timer.
    static constexpr double kDistantFuture = 1e12;

    // Schedules a timer on the main run loop, first firing `interval` seconds from
    // base::clock()'s now. A repeating timer then fires every `interval` seconds
    // (missed firings are skipped, not queued up).
    static std::shared_ptr<Timer> scheduled(double interval, bool repeats, std::function<void(Timer&)> callback);

    // Stops the timer; it never fires again and the loop lets it go.
    void invalidate();
    bool isValid() const { return valid_.load(); }
    double fireDate() const { return fireDate_.load(); }
    // Moves the next firing; kDistantFuture pauses a timer until it is moved back.
    void setFireDate(double date);
    double interval() const { return interval_; }
    bool repeats() const { return repeats_; }

    Timer(double interval, bool repeats, std::function<void(Timer&)> callback);

private:
    friend class RunLoop;
    // Called by the loop on the main thread when the fire date is reached.
    void fire(double now);

    const double interval_;
    const bool repeats_;
    std::mutex mutex_;  // guards callback_
    std::shared_ptr<std::function<void(Timer&)>> callback_;
    std::atomic<double> fireDate_{0};
    std::atomic<bool> valid_{true};
    uint64_t seq_ = 0;  // creation order, breaks ties between equal fire dates
};

}  // namespace base
