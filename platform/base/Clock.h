// Clock: where "now" comes from. The process has one installed clock (the system
// clock by default); tests install a ManualClock and move time by hand so no test
// waits for real time to pass. now() and sleep() may be called from any thread;
// setClock() is meant for test set-up, before other threads use the clock.
#pragma once

#include <atomic>
#include <memory>

namespace base {

class Clock {
public:
    virtual ~Clock() = default;
    // Seconds since the Unix epoch.
    virtual double now() const = 0;
    // Blocks the calling thread until `seconds` have passed on this clock.
    virtual void sleep(double seconds) = 0;
};

class SystemClock : public Clock {
public:
    double now() const override;
    void sleep(double seconds) override;
};

// A clock that moves only when told to. Thread-safe.
class ManualClock : public Clock {
public:
    explicit ManualClock(double start = 1'700'000'000.0) : now_(start) {}
    double now() const override { return now_.load(); }
    void set(double t) {
        now_.store(t);
        now_.notify_all();
    }
    // One read-modify-write, so advances from several threads all count.
    void advance(double seconds) {
        now_.fetch_add(seconds);
        now_.notify_all();
    }
    // Waits until the clock has been moved `seconds` on (by the test, or by the run loop
    // reaching a timer); it never moves the clock itself, so a background thread's pause
    // cannot make time pass for everyone else.
    void sleep(double seconds) override { sleepUntil(now_.load() + seconds); }
    void sleepUntil(double t);

private:
    std::atomic<double> now_;
};

// The process clock.
Clock& clock();
// The system clock, whatever clock is installed: for parts that keep real time while
// tests move the process clock (never destroyed).
Clock& systemClock();
// Installs a clock (null restores the system clock).
void setClock(std::shared_ptr<Clock> clock);
// The installed clock if it is a ManualClock, otherwise null.
ManualClock* manualClock();

// Pauses the thread that drives time (the main thread) for `seconds`; under a
// ManualClock it moves the clock instead, so a deliberate pause stays instant in tests.
// Other threads pause with clock().sleep().
void sleepFor(double seconds);

}  // namespace base
