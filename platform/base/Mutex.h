// Mutex: a non-recursive std::mutex that clang's thread-safety analysis knows as a lock
// (see ThreadAnnotations.h), and MutexLock, which holds one for a scope and may let go
// of it and take it again inside the scope, or wait on a condition variable with it.
// Members guarded by a Mutex are declared GUARDED_BY(it). A condition is waited for in
// a loop in the function that holds the lock (`while (!ready) lock.Wait(cv);`), not in
// a predicate, so the analysis sees the guarded reads under the lock. Any thread may
// use them; a thread never locks a Mutex it holds.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "platform/base/ThreadAnnotations.h"

namespace base {

class CAPABILITY("mutex") Mutex {
public:
    Mutex() = default;
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

    void lock() ACQUIRE() { mutex_.lock(); }
    void unlock() RELEASE() { mutex_.unlock(); }

private:
    friend class MutexLock;
    std::mutex mutex_;
};

class SCOPED_CAPABILITY MutexLock {
public:
    explicit MutexLock(Mutex& mutex) ACQUIRE(mutex) : lock_(mutex.mutex_) {}
    ~MutexLock() RELEASE() {}
    MutexLock(const MutexLock&) = delete;
    MutexLock& operator=(const MutexLock&) = delete;

    // Lets go of the mutex and takes it again, within the scope.
    void Unlock() RELEASE() { lock_.unlock(); }
    void Lock() ACQUIRE() { lock_.lock(); }
    // Lets go of the mutex until `cv` is notified (or spuriously), then takes it again.
    void Wait(std::condition_variable& cv) { cv.wait(lock_); }
    // The same, for at most `seconds`.
    void WaitFor(std::condition_variable& cv, double seconds) {
        cv.wait_for(lock_, std::chrono::duration<double>(seconds));
    }

private:
    std::unique_lock<std::mutex> lock_;
};

}  // namespace base
