#include "messaging/engine/DetachedThread.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

namespace Kestwin {

namespace {

struct Running {
    std::mutex mutex;
    std::condition_variable ended;
    int count = 0;
};

Running& Threads() {
    // Never destroyed: a thread may count itself out while the process exits.
    static auto* running = new Running();
    return *running;
}

void CountOut() {
    Running& threads = Threads();
    std::lock_guard<std::mutex> lock(threads.mutex);
    --threads.count;
    threads.ended.notify_all();
}

}  // namespace

bool StartDetachedThread(std::function<void()> body) {
    if (!body) return false;
    {
        std::lock_guard<std::mutex> lock(Threads().mutex);
        ++Threads().count;
    }
    try {
        std::thread([body = std::move(body)]() mutable {
            body();
            // What the body captured goes before the thread counts itself out.
            body = nullptr;
            CountOut();
        }).detach();
        return true;
    } catch (const std::system_error&) {
        // No thread could be created (resources exhausted).
        CountOut();
        return false;
    }
}

int DetachedThreadsRunning() {
    std::lock_guard<std::mutex> lock(Threads().mutex);
    return Threads().count;
}

bool WaitForDetachedThreads(int limitMs) {
    Running& threads = Threads();
    std::unique_lock<std::mutex> lock(threads.mutex);
    return threads.ended.wait_for(lock, std::chrono::milliseconds(limitMs), [&] { return threads.count == 0; });
}

}  // namespace Kestwin
