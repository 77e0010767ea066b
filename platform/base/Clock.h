// Clock: where "now" comes from, and what deliberate waits wait on. The process has
// one installed clock (the system clock by default); tests install a ManualClock and
// move time by hand so no test waits for real time to pass, including the waits of
// the messaging engine's threads. now() and sleep() may be called from any thread;
// setClock() is meant for test set-up, before other threads use the clock.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

namespace base {

class Clock {
public:
    virtual ~Clock() = default;
    // Seconds since the Unix epoch.
    virtual double now() const = 0;
    // Blocks the calling thread for `seconds`; a manual clock moves by them instead.
    virtual void sleep(double seconds) = 0;
};

class SystemClock : public Clock {
public:
    double now() const override;
    void sleep(double seconds) override;
};

// A clock that moves only when told to; a wait moves it at once. Thread-safe. Tests
// may override sleep() to hold a thread's waits.
class ManualClock : public Clock {
public:
    explicit ManualClock(double start = 1'700'000'000.0) : now_(start) {}
    double now() const override { return now_.load(); }
    void set(double t) { now_.store(t); }
    void advance(double seconds) { now_.fetch_add(seconds); }
    void sleep(double seconds) override { advance(seconds); }

private:
    std::atomic<double> now_;
};

// The process clock.
Clock& clock();
// Installs a clock (null restores the system clock).
void setClock(std::shared_ptr<Clock> clock);
// The installed clock if it is a ManualClock, otherwise null.
ManualClock* manualClock();

// Blocks the calling thread for `seconds` on the installed clock (nothing for zero or
// less); under a ManualClock it moves the clock instead, so code that deliberately
// pauses stays instant in tests.
void sleepFor(double seconds);

// The clock in whole milliseconds since the epoch, rounded, so a manual clock moved by
// whole milliseconds reads back exactly; and in whole seconds, cut from those.
int64_t nowMs();
int64_t nowSeconds();

}  // namespace base
