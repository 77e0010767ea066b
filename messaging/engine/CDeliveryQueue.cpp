/*
 * Runs queued batches on one thread, with a single mutex guarding the batches, both flags and the
 * thread handle. Push appends and starts Run if no thread is held. Run moves a batch out and calls
 * its callbacks with the mutex released, so they may Push or ask Idle.
 */
#include "messaging/engine/CDeliveryQueue.h"

#include <pthread.h>

#include <utility>

#include "messaging/engine/EngineUtilities.h"

CDeliveryQueue::CDeliveryQueue(base::Clock& clock, Deliver deliver) : clock_(clock), deliver_(std::move(deliver)) {}

CDeliveryQueue::~CDeliveryQueue() { Stop(); }

void CDeliveryQueue::Push(Batch batch) {
    base::MutexLock guard(mutex_);
    batches_.push_back(std::move(batch));
    if (!thread_.joinable()) {
        stop_ = false;
        thread_ = std::thread([this] { Run(); });
    }
    changed_.notify_all();
}

void CDeliveryQueue::Stop() {
    std::thread thread;
    {
        base::MutexLock guard(mutex_);
        stop_ = true;
        batches_.clear();
        thread.swap(thread_);
        changed_.notify_all();
    }
    // Joined outside the lock, because Run needs the mutex to see stop_ and return.
    if (thread.joinable()) thread.join();
    base::MutexLock guard(mutex_);
    // A Run stopped inside a batch returns with busy_ still set.
    busy_ = false;
}

bool CDeliveryQueue::Idle() {
    base::MutexLock guard(mutex_);
    return batches_.empty() && !busy_;
}

void CDeliveryQueue::Run() {
    pthread_setname_np(pthread_self(), kThreadName);
    base::MutexLock guard(mutex_);
    for (;;) {
        while (!stop_ && batches_.empty()) guard.Wait(changed_);
        if (stop_) return;
        Batch batch = std::move(batches_.front());
        batches_.pop_front();
        busy_ = true;
        guard.Unlock();
        const int count = static_cast<int>(batch.records.size());
        bool stopped = false;
        for (int k = 0; k < count && !stopped; ++k) {
            // Leaves `stopped` false, so `done` still runs for a dropped batch, unlike one cut
            // short by Stop.
            if (batch.wanted && !batch.wanted()) break;
            deliver_(batch.records[size_t(k)], count - 1 - k);
            Kestwin::SleepMs(clock_, batch.pauseMs);
            guard.Lock();
            stopped = stop_;
            guard.Unlock();
        }
        if (stopped) {
            guard.Lock();
            return;
        }
        if (batch.done) batch.done();
        guard.Lock();
        busy_ = false;
    }
}
