// SocketHandler: the select loop of one channel. Each Select call is one pass that
// adds waiting sockets, waits for readiness, turns it into event slots (read, then
// write, then exception), then completes connects, fires time-outs, carries out
// close requests, forgets released sockets and finally announces deleted ones. The
// channel owns the handler and calls Select on its thread. Set and the SetCheck...
// flags may come from other threads (a sender queueing output, a close asked for
// elsewhere): they wake a pass that is waiting, through an eventfd.
#pragma once

#include <sys/select.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <vector>

#include "messaging/engine/ISocketHandler.h"
#include "messaging/engine/Mutex.h"

namespace Kestwin {

class SocketHandler : public ISocketHandler {
public:
    SocketHandler();
    ~SocketHandler() override;

    void Add(KWSocket* socket) override;
    void Remove(KWSocket* socket) override;
    int SelectRaw(timeval* timeout) override;
    void Set(KWSocket* socket, bool read, bool write) override;
    int Select(long seconds, long microseconds) override;
    bool Valid(KWSocket* socket) const override;
    size_t Count() const override;
    void SetCheckConnects(bool on) override { checkConnects_.store(on); }
    void SetCheckTimeouts(bool on) override { checkTimeouts_.store(on); }
    void SetCheckCloses(bool on) override;

    // Wakes a pass waiting in select (any thread).
    void Wake();
    // Select with a time-out in milliseconds, as the channel gives it.
    int SelectMs(int ms) { return Select(ms / 1000, (ms % 1000) * 1000L); }

private:
    void AddWaiting();
    void Release(KWSocket* socket);
    void RebuildSets();
    void DropBadDescriptors();
    void CheckConnects();
    void CheckTimeouts();
    void CheckCloses();
    void ForgetReleased();
    void DeleteWaiting();
    std::vector<KWSocket*> Snapshot() const;

    std::map<int, KWSocket*> sockets_;
    std::vector<KWSocket*> toAdd_;
    std::vector<KWSocket*> toDelete_;
    int maxFd_ = -1;
    fd_set readSet_{};
    fd_set writeSet_{};
    fd_set exceptSet_{};
    std::vector<uint64_t> forget_;
    std::atomic<bool> checkConnects_{false};
    std::atomic<bool> checkTimeouts_{false};
    std::atomic<bool> checkCloses_{false};
    int wakeFd_ = -1;
    // Guards toAdd_ (a socket may be added from another thread before the loop runs).
    mutable Mutex addLock_;
};

}  // namespace Kestwin
