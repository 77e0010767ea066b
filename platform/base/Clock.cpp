#include "platform/base/Clock.h"

#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace base {

double SystemClock::now() const {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

namespace {
std::mutex gClockMutex;
std::shared_ptr<Clock> gClock;              // keeps the installed clock alive
std::atomic<Clock*> gClockPtr{nullptr};     // read without the lock
std::atomic<ManualClock*> gManual{nullptr};

SystemClock& systemClock() {
    static SystemClock c;
    return c;
}
}  // namespace

Clock& clock() {
    Clock* c = gClockPtr.load(std::memory_order_acquire);
    return c ? *c : systemClock();
}

void setClock(std::shared_ptr<Clock> c) {
    std::lock_guard<std::mutex> lock(gClockMutex);
    // The previous clock is kept alive until the process ends: another thread may
    // still be reading it through a reference taken from clock().
    static std::vector<std::shared_ptr<Clock>> retired;
    if (gClock) retired.push_back(gClock);
    gClock = std::move(c);
    gClockPtr.store(gClock.get(), std::memory_order_release);
    gManual.store(dynamic_cast<ManualClock*>(gClock.get()), std::memory_order_release);
}

ManualClock* manualClock() { return gManual.load(std::memory_order_acquire); }

void sleepFor(double seconds) {
    if (seconds <= 0) return;
    if (ManualClock* m = manualClock()) {
        m->advance(seconds);
        return;
    }
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

}  // namespace base
