// AdaptiveMutex: a non-recursive mutex for a lock taken at every message by threads
// that run side by side and hold it for a few statements (a connection's send queue
// and its waiting requests, the store's journal). A thread that finds it held spins
// for a moment before it sleeps, as the holder is about to let go: then neither thread
// sleeps, nor has the other to be woken, which costs more than the work under the lock.
// It is the system's adaptive mutex, which bounds the spinning and adapts it to how
// long the lock was waited for before. BasicLockable; any thread; a thread never locks
// one it holds.
#pragma once

#include <pthread.h>

namespace base {

class AdaptiveMutex {
public:
    AdaptiveMutex() {
        pthread_mutexattr_t attr;
        pthread_mutexattr_init(&attr);
        pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_ADAPTIVE_NP);
        pthread_mutex_init(&mutex_, &attr);
        pthread_mutexattr_destroy(&attr);
    }
    ~AdaptiveMutex() { pthread_mutex_destroy(&mutex_); }
    AdaptiveMutex(const AdaptiveMutex&) = delete;
    AdaptiveMutex& operator=(const AdaptiveMutex&) = delete;

    void lock() { pthread_mutex_lock(&mutex_); }
    void unlock() { pthread_mutex_unlock(&mutex_); }
    bool try_lock() { return pthread_mutex_trylock(&mutex_) == 0; }

private:
    pthread_mutex_t mutex_;
};

}  // namespace base
