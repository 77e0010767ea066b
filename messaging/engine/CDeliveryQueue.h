// CDeliveryQueue: hands received messages to the client library on a thread of its
// own, batch after batch in the order they were queued, each record with the number
// still to come in its batch, pausing after each record where the batch asks for it
// (a pulled backlog is spread out so the library's per-message work is too). The
// connection's thread only stores a batch and queues it, so it goes on reading
// meanwhile: a send's acknowledgement that arrives during a long catch-up is matched
// when it arrives, not after the last message of the backlog.
//
// Owned by the engine. Push and Stop may be called from any thread; the records, the
// `wanted` test and `done` are used on the queue's thread only. The thread starts with
// the first batch and runs until Stop (or the queue's end).
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <thread>
#include <vector>

#include "messaging/store/CMessageRecord.h"
#include "platform/base/Clock.h"
#include "platform/base/Mutex.h"
#include "platform/base/ThreadAnnotations.h"

class CDeliveryQueue {
public:
    struct Batch {
        std::vector<CMessageRecord> records;
        // Waited after each delivered record, on the queue's clock.
        int pauseMs = 0;
        // Asked before each record (null: always); false drops the rest of the batch
        // (the user who received it signed out, the chat room was left).
        std::function<bool()> wanted;
        // Run after the batch, delivered or dropped (null: nothing). Not run for a
        // batch that Stop finds waiting.
        std::function<void()> done;
    };
    using Deliver = std::function<void(const CMessageRecord& record, int left)>;
    // The name the queue's thread carries, for debuggers, sanitizer reports and tests
    // that ask where a delivery ran.
    static constexpr const char* kThreadName = "kw-delivery";

    // The clock must outlive the queue.
    CDeliveryQueue(base::Clock& clock, Deliver deliver);
    ~CDeliveryQueue();
    CDeliveryQueue(const CDeliveryQueue&) = delete;
    CDeliveryQueue& operator=(const CDeliveryQueue&) = delete;

    void Push(Batch batch);
    // Ends the thread after the record being delivered; the batches still waiting are
    // dropped. A later Push starts the thread again.
    void Stop();
    // Nothing waits and nothing is being delivered.
    bool Idle();

private:
    void Run() EXCLUDES(mutex_);

    base::Clock& clock_;
    const Deliver deliver_;
    base::Mutex mutex_;
    std::condition_variable changed_;
    std::deque<Batch> batches_ GUARDED_BY(mutex_);
    bool busy_ GUARDED_BY(mutex_) = false;
    bool stop_ GUARDED_BY(mutex_) = false;
    std::thread thread_ GUARDED_BY(mutex_);
};
