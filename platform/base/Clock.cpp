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

void SystemClock::sleep(double seconds) {
    if (seconds > 0) std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

void ManualClock::sleepUntil(double t) {
    for (double seen = now_.load(); seen < t; seen = now_.load()) now_.wait(seen);
}

namespace {
// Clocks are read from threads that may outlive static destruction at exit, so what
// they point into is never destroyed: the installed clock and every one it replaced
// (another thread may still hold a reference taken from clock()).
struct Installed {
    std::mutex mutex;
    std::vector<std::shared_ptr<Clock>> kept;
};
Installed& installed() {
    static Installed* i = new Installed();
    return *i;
}
std::atomic<Clock*> gClockPtr{nullptr};  // read without the lock
std::atomic<ManualClock*> gManual{nullptr};
}  // namespace

Clock& systemClock() {
    static SystemClock* c = new SystemClock();
    return *c;
}

Clock& clock() {
    Clock* c = gClockPtr.load(std::memory_order_acquire);
    return c ? *c : systemClock();
}

void setClock(std::shared_ptr<Clock> c) {
    Installed& i = installed();
    std::lock_guard<std::mutex> lock(i.mutex);
    if (c) i.kept.push_back(c);
    gClockPtr.store(c.get(), std::memory_order_release);
    gManual.store(dynamic_cast<ManualClock*>(c.get()), std::memory_order_release);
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
