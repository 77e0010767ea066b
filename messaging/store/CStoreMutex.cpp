/*
 * Pairs a mutex with its owner's id and a queue of deferred work. Defer only queues; lock, TryLock
 * and unlock drain the queue while the mutex is held, and the LeavingDeferred pair skips that.
 */
#include "messaging/store/CStoreMutex.h"

#include <cstdio>
#include <cstdlib>

void CStoreMutex::lock() {
    LockLeavingDeferred();
    RunDeferred();
}

void CStoreMutex::unlock() {
    RunDeferred();
    UnlockLeavingDeferred();
}

void CStoreMutex::LockLeavingDeferred() {
    AssertNotHeld();
    mutex_.lock();
    owner_.store(std::this_thread::get_id(), std::memory_order_relaxed);
}

bool CStoreMutex::TryLock() {
    // Must precede try_lock, which is undefined on a std::mutex the thread already holds.
    AssertNotHeld();
    if (!mutex_.try_lock()) return false;
    owner_.store(std::this_thread::get_id(), std::memory_order_relaxed);
    RunDeferred();
    return true;
}

void CStoreMutex::AssertNotHeld() const {
    if (HeldByCurrentThread()) {
        std::fprintf(stderr, "message store: self-deadlock: the store mutex is already held by this thread\n");
        std::abort();
    }
}

void CStoreMutex::UnlockLeavingDeferred() {
    // Cleared while still locked; afterwards it could wipe out the next owner's id.
    owner_.store(std::thread::id(), std::memory_order_relaxed);
    mutex_.unlock();
    if (releaseHook_) releaseHook_(releaseArgument_);
}

size_t CStoreMutex::Defer(std::function<void()> work) {
    size_t waiting;
    {
        base::MutexLock guard(deferredMutex_);
        deferred_.push_back(std::move(work));
        waiting = deferred_.size();
        deferredWaiting_.store(true, std::memory_order_relaxed);
    }
    std::atomic_thread_fence(std::memory_order_seq_cst);
    return waiting;
}

void CStoreMutex::RunDeferred() {
    // Pairs with the fence in Defer: when that one comes first, the load below sees the flag.
    std::atomic_thread_fence(std::memory_order_seq_cst);
    if (!deferredWaiting_.load(std::memory_order_relaxed)) return;
    std::vector<std::function<void()>> work;
    {
        base::MutexLock guard(deferredMutex_);
        // Swapped out so the work runs without deferredMutex_ and may itself call Defer; what it
        // adds waits for the next drain.
        work.swap(deferred_);
        deferredWaiting_.store(false, std::memory_order_relaxed);
    }
    for (auto& each : work) each();
}

void CStoreMutex::AssertHeld(const char* what) const {
    if (!HeldByCurrentThread()) {
        std::fprintf(stderr, "message store: %s runs without holding the store mutex\n", what);
        std::abort();
    }
}
