// Mutex: the engine's non-recursive mutex behind a small interface (IMutex), and
// MutexLock, which holds one for the lifetime of a scope. A thread must never lock a
// Mutex it already holds. Any thread may use them. The sender's and the connection's
// threads take the same ones at every request (its waiting requests, the send queue),
// briefly: a Mutex spins a moment before it sleeps (base::AdaptiveMutex).
#pragma once

#include "platform/base/AdaptiveMutex.h"

namespace Kestwin {

class IMutex {
public:
    virtual ~IMutex() = default;
    virtual void Lock() = 0;
    virtual void Unlock() = 0;
};

class Mutex : public IMutex {
public:
    Mutex() = default;
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;
    void Lock() override { mutex_.lock(); }
    void Unlock() override { mutex_.unlock(); }

private:
    base::AdaptiveMutex mutex_;
};

class MutexLock {
public:
    explicit MutexLock(IMutex& mutex) : mutex_(mutex) { mutex_.Lock(); }
    ~MutexLock() { mutex_.Unlock(); }
    MutexLock(const MutexLock&) = delete;
    MutexLock& operator=(const MutexLock&) = delete;

private:
    IMutex& mutex_;
};

}  // namespace Kestwin
