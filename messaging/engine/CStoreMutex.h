// CStoreMutex: the message store's one non-recursive mutex, with an owner check.
// The store's multi-step operations hold it across all their statements and build
// their inner statements without locking; a slip in that discipline would deadlock
// the thread on itself. The owner check turns such a slip into an immediate abort
// with a message instead of a silent hang, and lets inner statements assert that the
// lock is held. Any thread may use it.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class CStoreMutex {
public:
    // Taking the mutex runs the deferred work first; letting go of it runs the work
    // deferred meanwhile.
    void lock();
    void unlock();
    // Leaves `work` to be run under the mutex by the next thread to take it with lock()
    // (or by the holder, before it lets go) and returns at once: whoever takes the mutex
    // after the call returns finds the work done. The caller never waits for the mutex
    // and never runs the work itself; it sees to it that someone takes the mutex soon.
    // The work must not take the mutex itself. Returns how many pieces of work wait.
    size_t Defer(std::function<void()> work);
    // Takes and lets go of the mutex leaving deferred work for the next holder, for
    // writes whose statements read nothing the work changes.
    void LockLeavingDeferred();
    void UnlockLeavingDeferred();
    bool HeldByCurrentThread() const { return owner_.load(std::memory_order_relaxed) == std::this_thread::get_id(); }
    // Aborts when the calling thread does not hold the mutex.
    void AssertHeld(const char* what) const;

private:
    void RunDeferred();

    std::mutex mutex_;
    std::atomic<std::thread::id> owner_{};
    std::mutex deferredMutex_;  // guards deferred_; taken under mutex_ or alone
    std::vector<std::function<void()>> deferred_;
    std::atomic<bool> deferredWaiting_{false};
};
