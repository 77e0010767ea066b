// KwMutex: a plain non-recursive mutex without a virtual destructor; the engine's
// chat-room lock, which serialises chat-room pull results (the store has its own
// CStoreMutex). Debug builds catch a thread locking it twice, which would otherwise
// deadlock silently. Any thread may use it.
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
