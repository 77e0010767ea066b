/*
 * Runs callbacks for the whole process from one loop, fed by posted work, delayed calls and timers
 * that share one mutex. Producers queue under the lock, release it, then call wake(), which ends a
 * sleeping wait and calls the waker. The pumping calls all go through runOne(), which picks one
 * item under the lock and runs it outside, so a callback may post, schedule or quit. Due times
 * come from base::clock(); under a manual clock, sleeps cannot be worked out from them.
 */
#include "platform/base/RunLoop.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "platform/base/Clock.h"
#include "platform/base/Timer.h"

namespace base {

namespace {
// Touch the loop during static initialisation so the thread that runs main() is
// the main thread even if a worker thread is the first to post.
const bool kMainLoopCreated = (RunLoop::main(), true);

// Longest time run() sleeps without looking at the clock again. A manual clock
// can be moved without telling the loop, so waits stay short under one.
constexpr double kManualClockPoll = 0.005;
}  // namespace

RunLoop& RunLoop::main() {
    static RunLoop* loop = new RunLoop();  // never destroyed: threads may post at exit
    return *loop;
}

// The thread that constructs the loop becomes the main thread for good.
RunLoop::RunLoop() : mainThread_(std::this_thread::get_id()) {}

bool RunLoop::isMainThread() const { return std::this_thread::get_id() == mainThread_; }

void checkMainThread(SourcePlace caller) {
    if (RunLoop::main().isMainThread()) return;
    std::fprintf(stderr, "%s:%u: %s runs off the main thread\n", caller.file_name(), unsigned(caller.line()),
                 caller.function_name());
    std::abort();
}

void RunLoop::wake() {
    cv_.notify_all();
    // Called in the lock, so once setWaker(nullptr) returns no thread is inside it.
    std::lock_guard<std::mutex> lock(mutex_);
    if (waker_) waker_();
}

void RunLoop::setWaker(std::function<void()> waker) {
    std::lock_guard<std::mutex> lock(mutex_);
    waker_ = std::move(waker);
}

size_t RunLoop::waitAndRun(double maxSeconds) {
    {
        std::unique_lock<std::mutex> lock(mutex_);
        // Looked at under the lock, so a post either is seen here or notifies the wait below. With
        // maxSeconds 60 and a call due in 2 seconds, the wait is 2. A wait may also end early for
        // no reason, and then 0 callbacks may run.
        if (posted_.empty()) {
            double wait = std::max(0.0, maxSeconds);
            const double next = nextDueLocked();
            if (!manualClock() && next >= 0) wait = std::min(wait, std::max(0.0, next - clock().now()));
            if (wait > 0) cv_.wait_for(lock, std::chrono::duration<double>(std::min(wait, 3600.0)));
        }
    }
    return runUntilIdle();
}

void RunLoop::post(std::function<void()> work) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        posted_.push_back(std::move(work));
    }
    // Must come after the lock is released, because wake() takes the same mutex.
    wake();
}

void RunLoop::postAfter(double seconds, std::function<void()> work) {
    double when = clock().now() + std::max(0.0, seconds);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The key orders by time first, then by the order of making. Timers draw on the same
        // counter, so ties between the two kinds are settled too.
        delayed_.emplace(std::make_pair(when, ++seq_), std::move(work));
    }
    wake();
}

void RunLoop::addTimer(std::shared_ptr<Timer> timer) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        timer->seq_ = ++seq_;
        timers_.push_back(std::move(timer));
    }
    wake();
}

void RunLoop::removeTimer(const Timer* timer) {
    // Declared before the lock so that it is destroyed after it. Letting go of the last reference
    // could run destructors that come back to this mutex.
    std::shared_ptr<Timer> keep;  // released outside the lock
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = std::find_if(timers_.begin(), timers_.end(),
                           [timer](const std::shared_ptr<Timer>& t) { return t.get() == timer; });
    if (it != timers_.end()) {
        keep = std::move(*it);
        timers_.erase(it);
    }
}

// The caller holds mutex_. A result of -1 means nothing is scheduled, which is why callers test
// for next >= 0.
double RunLoop::nextDueLocked() const {
    double next = -1;
    if (!delayed_.empty()) next = delayed_.begin()->first.first;
    for (const auto& t : timers_) {
        if (!t->isValid()) continue;
        double d = t->fireDate();
        if (next < 0 || d < next) next = d;
    }
    return next;
}

double RunLoop::nextFireDate() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return nextDueLocked();
}

size_t RunLoop::pendingCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return posted_.size() + delayed_.size() + timers_.size();
}

bool RunLoop::runOne(double now, bool setClockToDue) {
    std::function<void()> work;
    std::shared_ptr<Timer> timer;
    double when = 0;
    {
        std::unique_lock<std::mutex> lock(mutex_);
        if (!posted_.empty()) {
            work = std::move(posted_.front());
            posted_.pop_front();
        } else {
            // The earliest due item; equal times go in the order they were made.
            bool haveDelayed = !delayed_.empty() && delayed_.begin()->first.first <= now;
            std::pair<double, uint64_t> best{0, 0};
            if (haveDelayed) best = delayed_.begin()->first;
            for (const auto& t : timers_) {
                double d = t->fireDate();
                if (!t->isValid() || d > now) continue;
                std::pair<double, uint64_t> key{d, t->seq_};
                // The first candidate is taken as it is, later ones only with a smaller key. A
                // delayed call at (1002, 5) loses to a timer at (1002, 3) and stays queued for the
                // next call.
                if ((!haveDelayed && !timer) || key < best) {
                    best = key;
                    timer = t;
                }
            }
            if (timer) {
                when = best.first;
            } else if (haveDelayed) {
                when = best.first;
                work = std::move(delayed_.begin()->second);
                delayed_.erase(delayed_.begin());
            } else {
                return false;
            }
        }
    }
    if (setClockToDue && (timer || work)) {
        // The clock only moves forward here. Posted work leaves `when` at 0, so it does not move a
        // clock standing at 1000.
        if (ManualClock* m = manualClock(); m && when > m->now()) m->set(when);
    }
    if (timer) {
        timer->fire(clock().now());
    } else if (work) {
        work();
    }
    return true;
}

size_t RunLoop::runUntilIdle() {
    size_t count = 0;
    while (runOne(clock().now(), false)) ++count;
    // The clock is read anew for each item, and work queued by a callback is run and counted too.
    return count;
}

void RunLoop::advance(double seconds) {
    ManualClock* m = manualClock();
    if (m) {
        double target = m->now() + std::max(0.0, seconds);
        // From 1000, advance(3) runs a call due at 1001 with the clock at 1001. If that call
        // schedules another one second on, it runs at 1002 in this same loop, and the clock then
        // ends at 1003.
        while (runOne(target, true)) {
        }
        if (m->now() < target) m->set(target);
    }
    runUntilIdle();
}

void RunLoop::run() {
    for (;;) {
        while (runOne(clock().now(), false)) {
            std::lock_guard<std::mutex> lock(mutex_);
            if (quit_) break;
        }
        std::unique_lock<std::mutex> lock(mutex_);
        if (quit_) {
            // Cleared so that this quit ends one run() and the next one starts afresh.
            quit_ = false;
            return;
        }
        // Work may have been posted after runOne() found nothing and before the lock was taken.
        // Its notification has already gone, so sleeping now would leave it waiting.
        if (!posted_.empty()) continue;
        double next = nextDueLocked();
        double wait = 3600;
        if (manualClock()) {
            wait = kManualClockPoll;
        } else if (next >= 0) {
            wait = std::max(0.0, next - clock().now());
        }
        if (wait <= 0) continue;
        cv_.wait_for(lock, std::chrono::duration<double>(std::min(wait, 3600.0)));
    }
}

void RunLoop::quit() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        quit_ = true;
    }
    wake();
}

bool RunLoop::runUntil(std::function<bool()> done, double timeoutSeconds) {
    using Steady = std::chrono::steady_clock;
    // Measured in real time, since a manual clock may stand still and the timeout would then never
    // come. A timeout of 0 still runs the work that is ready.
    const auto deadline = Steady::now() + std::chrono::duration_cast<Steady::duration>(
                                              std::chrono::duration<double>(std::max(0.0, timeoutSeconds)));
    for (;;) {
        if (done()) return true;
        bool ran = false;
        while (runOne(clock().now(), false)) {
            ran = true;
            if (done()) return true;
        }
        if (done()) return true;
        if (Steady::now() >= deadline) return false;
        if (ran) continue;
        std::unique_lock<std::mutex> lock(mutex_);
        if (!posted_.empty()) continue;
        // Short waits: done() may turn true through state that other threads change
        // without posting anything.
        double wait = kManualClockPoll;
        double next = nextDueLocked();
        if (!manualClock() && next >= 0) wait = std::min(wait, std::max(0.0, next - clock().now()));
        if (wait <= 0) continue;
        cv_.wait_for(lock, std::chrono::duration<double>(wait));
    }
}

void RunLoop::reset() {
    std::deque<std::function<void()>> posted;
    std::multimap<std::pair<double, uint64_t>, std::function<void()>> delayed;
    std::vector<std::shared_ptr<Timer>> timers;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The queues are swapped out so that callbacks are destroyed and timers invalidated
        // outside the lock, where they may call the loop. The waker stays, and seq_ goes on
        // counting.
        posted.swap(posted_);
        delayed.swap(delayed_);
        timers.swap(timers_);
        quit_ = false;
    }
    for (auto& t : timers) t->invalidate();
}

}  // namespace base
