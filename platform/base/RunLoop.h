// RunLoop: the main thread's loop. It runs posted work in order, fires timers and
// delayed calls when base::clock() reaches their time, and lets tests pump it by
// hand (runUntilIdle, runUntil, advance) instead of waiting for real time.
//
// There is one loop, RunLoop::main(), owned by the process. post() and postAfter()
// may be called from any thread; run(), the pumping calls and every callback run on
// the main thread (the thread that first touched the loop, normally main()).
// checkMainThread() guards what only the main thread may touch.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "platform/base/SourcePlace.h"

namespace base {

class Timer;

class RunLoop {
public:
    static RunLoop& main();

    // Queues work to run on the main thread after the work already queued.
    void post(std::function<void()> work);
    // Queues work to run once base::clock() has moved on by `seconds`.
    void postAfter(double seconds, std::function<void()> work);

    // Runs until quit() is called. A quit() that comes before run() makes the next
    // run() return once the queued work is done, so a quit from another thread is
    // never lost.
    void run();
    void quit();

    bool isMainThread() const;

    // Called, from the posting thread, whenever work is posted, delayed or a timer is
    // added, so a loop that waits elsewhere (a window's events) wakes to run it; null
    // for none. It runs in the loop's lock: it must not touch the loop. Once
    // setWaker(nullptr) returns, no thread runs the old one.
    void setWaker(std::function<void()> waker);
    // Waits until work is ready (posted, or a timer or delayed call due) or
    // `maxSeconds` of real time pass, whichever comes first, then runs what is ready;
    // how many callbacks ran. What an idle main loop does in place of polling.
    size_t waitAndRun(double maxSeconds);

    // --- for tests -----------------------------------------------------------
    // Runs queued work and due timers until nothing is left to do now; returns how
    // many callbacks ran.
    size_t runUntilIdle();
    // Pumps the loop until done() is true or `timeoutSeconds` of real time passed.
    bool runUntil(std::function<bool()> done, double timeoutSeconds);
    // With a ManualClock installed: moves the clock by `seconds`, firing every timer
    // and delayed call that falls due on the way, in time order, with the clock set
    // to each one's time while it runs. Without one it only pumps the due work.
    void advance(double seconds);
    // Drops all queued work, delayed calls and timers (timers are invalidated).
    void reset();
    // Queued work plus delayed calls plus scheduled timers.
    size_t pendingCount() const;
    // The earliest time a timer or delayed call falls due, or a negative value.
    double nextFireDate() const;

private:
    friend class Timer;
    RunLoop();

    struct Delayed {
        double when;
        uint64_t seq;
        std::function<void()> work;
    };

    void addTimer(std::shared_ptr<Timer> timer);
    void removeTimer(const Timer* timer);
    void wake();
    // Runs one unit of ready work (a posted item first, else the earliest due
    // timer or delayed call at or before `now`). False when nothing was ready.
    bool runOne(double now, bool setClockToDue);
    double nextDueLocked() const;

    mutable std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<std::function<void()>> posted_;
    std::multimap<std::pair<double, uint64_t>, std::function<void()>> delayed_;
    std::vector<std::shared_ptr<Timer>> timers_;
    uint64_t seq_ = 0;
    bool quit_ = false;
    std::function<void()> waker_;
    std::thread::id mainThread_;
};

// Stops the process with a line naming the caller when it runs off the main thread:
// the first line of what only the main thread may do (change the view tree, end a
// session, count the window's title, touch a screen's rows). A race there does its
// harm later and elsewhere, so the check stops at the fault, in every build: it costs
// one comparison of thread ids.
void checkMainThread(SourcePlace caller = SourcePlace::current());

}  // namespace base
