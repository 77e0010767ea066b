// EngineClock: where the engine's time and waits come from. The engine keeps whole
// seconds for its protocol time-outs and milliseconds for stamps, and sleeps on its
// own threads; tests install a ManualEngineClock so every time-out is reached by
// moving the clock, never by waiting. Now/NowMs/SleepMs may be called from any thread;
// SetEngineClock is for test set-up, before engine threads run.
#pragma once

#include <atomic>
#include <cstdint>
#include <ctime>
#include <memory>

namespace Kestwin {

class EngineClock {
public:
    virtual ~EngineClock() = default;
    // Seconds since 1970, as time() gives them.
    virtual time_t Now() const = 0;
    // Milliseconds since 1970.
    virtual int64_t NowMs() const = 0;
    // Blocks the calling thread for ms milliseconds (a manual clock moves instead).
    virtual void SleepMs(int ms) = 0;
};

class RealEngineClock : public EngineClock {
public:
    time_t Now() const override;
    int64_t NowMs() const override;
    void SleepMs(int ms) override;
};

// Moves only when told to; SleepMs advances it at once. Thread-safe.
class ManualEngineClock : public EngineClock {
public:
    explicit ManualEngineClock(int64_t startMs = 1'700'000'000'000) : nowMs_(startMs) {}
    time_t Now() const override { return static_cast<time_t>(nowMs_.load() / 1000); }
    int64_t NowMs() const override { return nowMs_.load(); }
    void SleepMs(int ms) override { nowMs_.fetch_add(ms); }
    void Advance(int seconds) { nowMs_.fetch_add(int64_t(seconds) * 1000); }
    void AdvanceMs(int64_t ms) { nowMs_.fetch_add(ms); }

private:
    std::atomic<int64_t> nowMs_;
};

// The engine's clock (a RealEngineClock unless one was installed).
EngineClock& engineClock();
// Installs a clock; null restores the real one.
void SetEngineClock(std::shared_ptr<EngineClock> clock);

}  // namespace Kestwin
