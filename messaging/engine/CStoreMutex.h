// CStoreMutex: the message store's one non-recursive mutex, with an owner check.
// The store's multi-step operations hold it across all their statements and build
// their inner statements without locking; a slip in that discipline would deadlock
// the thread on itself. The owner check turns such a slip into an immediate abort
// with a message instead of a silent hang, and lets inner statements assert that the
// lock is held. Any thread may use it.
#pragma once

#include <atomic>
#include <mutex>
#include <thread>

class CStoreMutex {
public:
    void lock();
    void unlock();
    bool HeldByCurrentThread() const { return owner_.load(std::memory_order_relaxed) == std::this_thread::get_id(); }
    // Aborts when the calling thread does not hold the mutex.
    void AssertHeld(const char* what) const;

private:
    std::mutex mutex_;
    std::atomic<std::thread::id> owner_{};
};
