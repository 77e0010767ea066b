// CStoreMutex: the message store's one non-recursive mutex, with an owner check, and
// CStoreMutex::Hold, which holds it for a scope. The store's transaction engine
// (CStoreTransactions) owns it; the store and its statements take it through the
// engine. The store's multi-step operations hold it across all their statements and
// build their inner statements without locking; a slip in that discipline would
// deadlock the thread on itself. The owner check turns such a slip into an immediate
// abort with a message instead of a silent hang, and lets inner statements assert
// that the lock is held. It is a lock to clang's thread-safety analysis
// (platform/base/ThreadAnnotations.h). Any thread may use it.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/base/Mutex.h"
#include "platform/base/ThreadAnnotations.h"

class CAPABILITY("store mutex") CStoreMutex {
public:
    class Hold;

    // Taking the mutex runs the deferred work first; letting go of it runs the work
    // deferred meanwhile.
    void lock() ACQUIRE();
    void unlock() RELEASE();
    // Takes the mutex, running the deferred work as lock() does, when no thread holds
    // it; false at once when one does.
    bool TryLock() TRY_ACQUIRE(true);
    // Leaves `work` to be run under the mutex by the next thread to take it with lock()
    // (or by the holder, before it lets go) and returns at once: whoever takes the mutex
    // after the call returns finds the work done. The caller never waits for the mutex
    // and never runs the work itself; it sees to it that someone takes the mutex soon.
    // The work must not take the mutex itself. Returns how many pieces of work wait.
    size_t Defer(std::function<void()> work) EXCLUDES(deferredMutex_);
    // Takes and lets go of the mutex leaving deferred work for the next holder, for
    // writes whose statements read nothing the work changes.
    void LockLeavingDeferred() ACQUIRE();
    void UnlockLeavingDeferred() RELEASE();
    // Runs `hook(argument)` on the releasing thread after each release, with the mutex
    // free (the transaction engine syncs there the commits the holder made). Set before
    // any thread uses the mutex.
    void SetReleaseHook(void (*hook)(void*), void* argument) {
        releaseHook_ = hook;
        releaseArgument_ = argument;
    }
    bool HeldByCurrentThread() const { return owner_.load(std::memory_order_relaxed) == std::this_thread::get_id(); }
    // Aborts when the calling thread does not hold the mutex.
    void AssertHeld(const char* what) const ASSERT_CAPABILITY(this);

private:
    void RunDeferred() REQUIRES(this) EXCLUDES(deferredMutex_);
    // Aborts when the calling thread holds the mutex already (it would wait on itself).
    void AssertNotHeld() const;

    std::mutex mutex_;
    std::atomic<std::thread::id> owner_{};
    // Taken under the store mutex or alone, and nothing is taken under it.
    base::Mutex deferredMutex_ ACQUIRED_AFTER(this);
    std::vector<std::function<void()>> deferred_ GUARDED_BY(deferredMutex_);
    std::atomic<bool> deferredWaiting_{false};
    void (*releaseHook_)(void*) = nullptr;
    void* releaseArgument_ = nullptr;
};

// Holds the store mutex for a scope (deferred work runs as it is taken and let go).
class SCOPED_CAPABILITY CStoreMutex::Hold {
public:
    explicit Hold(CStoreMutex& mutex) ACQUIRE(mutex) : mutex_(mutex) { mutex_.lock(); }
    ~Hold() RELEASE() { mutex_.unlock(); }
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;

private:
    CStoreMutex& mutex_;
};
