#include "messaging/engine/EngineClock.h"

#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace Kestwin {

time_t RealEngineClock::Now() const { return time(nullptr); }

int64_t RealEngineClock::NowMs() const {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

void RealEngineClock::SleepMs(int ms) {
    if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

namespace {
// The installed clock is kept alive by a shared pointer; readers take the raw pointer
// through an atomic so engine threads never lock to read the time. The engine's
// threads may still be reading it while statics are destroyed at exit, so the holders
// are never destroyed.
std::shared_ptr<EngineClock>& installedClock() {
    static auto* clock = new std::shared_ptr<EngineClock>(std::make_shared<RealEngineClock>());
    return *clock;
}
std::atomic<EngineClock*>& currentClock() {
    static auto* current = new std::atomic<EngineClock*>{installedClock().get()};
    return *current;
}
std::mutex& installLock() {
    static auto* lock = new std::mutex;
    return *lock;
}
}  // namespace

EngineClock& engineClock() { return *currentClock().load(std::memory_order_acquire); }

void SetEngineClock(std::shared_ptr<EngineClock> clock) {
    std::lock_guard<std::mutex> guard(installLock());
    if (!clock) clock = std::make_shared<RealEngineClock>();
    // The previous clock is kept alive until process end so a thread still reading it
    // never sees it freed.
    static auto* retired = new std::vector<std::shared_ptr<EngineClock>>;
    retired->push_back(installedClock());
    installedClock() = std::move(clock);
    currentClock().store(installedClock().get(), std::memory_order_release);
}

}  // namespace Kestwin
