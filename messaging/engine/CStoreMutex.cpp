/*
 * Pairs each change of mutex_ with a write to owner_ made while it is held, so relaxed order is
 * enough for a thread looking for its own id.
 */
#include "messaging/engine/CStoreMutex.h"

#include <cstdio>
#include <cstdlib>

void CStoreMutex::lock() {
    if (HeldByCurrentThread()) {
        std::fprintf(stderr, "message store: self-deadlock: the store mutex is already held by this thread\n");
        std::abort();
    }
    mutex_.lock();
    owner_.store(std::this_thread::get_id(), std::memory_order_relaxed);
}

void CStoreMutex::unlock() {
    // Cleared before the unlock; afterwards it could wipe the next holder's id.
    owner_.store(std::thread::id(), std::memory_order_relaxed);
    mutex_.unlock();
}

void CStoreMutex::AssertHeld(const char* what) const {
    if (!HeldByCurrentThread()) {
        std::fprintf(stderr, "message store: %s runs without holding the store mutex\n", what);
        std::abort();
    }
}
