// KwMutex: the engine's chat-room lock, a plain non-recursive mutex under which a
// chat-room pull's reply is parsed, stored and delivered (the store has its own
// CStoreMutex). A thread that locks it twice deadlocks. Only builds without NDEBUG
// assert on that instead; the project's builds (RelWithDebInfo, the sanitizer builds
// too) define NDEBUG, so there nothing checks it. Any thread may use it.
#pragma once

#include <atomic>
#include <cassert>
#include <mutex>
#include <thread>

class KwMutex {
public:
    KwMutex() = default;
    KwMutex(const KwMutex&) = delete;
    KwMutex& operator=(const KwMutex&) = delete;

    void Lock() {
#ifndef NDEBUG
        assert(owner_.load(std::memory_order_relaxed) != std::this_thread::get_id() &&
               "KwMutex locked twice by one thread");
#endif
        mutex_.lock();
#ifndef NDEBUG
        owner_.store(std::this_thread::get_id(), std::memory_order_relaxed);
#endif
    }
    void Unlock() {
#ifndef NDEBUG
        owner_.store(std::thread::id(), std::memory_order_relaxed);
#endif
        mutex_.unlock();
    }

private:
    std::mutex mutex_;
#ifndef NDEBUG
    std::atomic<std::thread::id> owner_{};
#endif
};
