// CCountingThread: counts a store file opened without its per-conversation counts (made
// before the store kept them) on a thread of its own, through a connection of its own,
// in one statement and one read transaction of the file, while the store goes on
// writing (the log keeps readers apart from the writer). It hands the counts over; the
// store writes them into the file (see CMessageStoreCountsFill.cpp).
//
// Threads: the store calls Start, Take and Stop under its own mutex; Wait is called
// without it. The counting thread never takes the store's mutex, so the store may wait
// for it. The thread's mutex is taken after the store's or alone; nothing is taken
// under it.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/Mutex.h"
#include "platform/base/ThreadAnnotations.h"

struct sqlite3;

class CCountingThread {
public:
    // One conversation's counts.
    struct Count {
        std::string targetId;
        int32_t type = 0;
        int64_t unread = 0, unseen = 0;
        std::optional<int64_t> latestId;
    };
    using Counts = std::vector<Count>;

    CCountingThread() = default;
    ~CCountingThread() { Stop(); }
    CCountingThread(const CCountingThread&) = delete;
    CCountingThread& operator=(const CCountingThread&) = delete;

    // Run on the counting thread with false before the file is read and with true before
    // its counts are handed over (tests hold it). Set while no file is counted.
    void SetGate(std::function<void(bool read)> gate) { gate_ = std::move(gate); }
    bool HasGate() const { return static_cast<bool>(gate_); }

    // Starts counting the file at `path`; none is being counted.
    void Start(std::string path) EXCLUDES(mutex_);
    // Whether the counts are handed over and not yet taken.
    bool HandedOver() const EXCLUDES(mutex_);
    // Once the counts are handed over: true, the thread ended and `counts` set to them
    // (null when the file could not be read); the hand-over is then taken, and a later
    // call answers false. False before.
    bool Take(std::unique_ptr<Counts>* counts) EXCLUDES(mutex_);
    // Stops the counting (interrupting its statement), joins the thread and drops what
    // it handed over.
    void Stop() EXCLUDES(mutex_);
    // Returns once the counts are handed over or the counting is stopped.
    void Wait() EXCLUDES(mutex_);

private:
    void CountFile(std::string path) EXCLUDES(mutex_);

    std::function<void(bool)> gate_;
    std::thread thread_;
    mutable base::Mutex mutex_;
    std::condition_variable handed_;
    // The thread's connection, for interrupting it.
    sqlite3* db_ GUARDED_BY(mutex_) = nullptr;
    bool stop_ GUARDED_BY(mutex_) = false;
    bool handedOver_ GUARDED_BY(mutex_) = false;
    std::unique_ptr<Counts> counts_ GUARDED_BY(mutex_);
};
