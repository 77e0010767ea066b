/*
 * Watches sockets with select on one thread and turns readiness, elapsed time-outs and close
 * requests into calls on them. A socket moves from toAdd_ into sockets_, keyed by descriptor;
 * Release puts its serial in forget_, and ForgetReleased takes it out near the end of the pass.
 * One that AddWaiting turns away for its descriptor goes through toDelete_ instead. Callbacks can
 * change these lists, so the passes walk a Snapshot. Work left by other threads, in toAdd_ under
 * its lock or as atomic flags, is picked up by the next pass, which the eventfd brings forward.
 */
#include "messaging/engine/SocketHandler.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "messaging/engine/KWSocket.h"
#include "messaging/engine/TcpSocket.h"

namespace Kestwin {

// Non-blocking, so that draining an empty counter in Select returns at once instead of stalling
// the loop.
SocketHandler::SocketHandler() { wakeFd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC); }

SocketHandler::~SocketHandler() {
    if (wakeFd_ >= 0) ::close(wakeFd_);
}

void SocketHandler::Add(KWSocket* socket) {
    {
        MutexLock lock(addLock_);
        toAdd_.push_back(socket);
    }
    Wake();
}

// Only toAdd_ is locked here; the other two lists belong to the thread that runs Select. The map
// is searched by pointer, not by key, because Fd() may have changed since the socket was entered.
void SocketHandler::Remove(KWSocket* socket) {
    {
        MutexLock lock(addLock_);
        toAdd_.erase(std::remove(toAdd_.begin(), toAdd_.end(), socket), toAdd_.end());
    }
    toDelete_.erase(std::remove(toDelete_.begin(), toDelete_.end(), socket), toDelete_.end());
    for (auto it = sockets_.begin(); it != sockets_.end();) {
        if (it->second == socket)
            it = sockets_.erase(it);
        else
            ++it;
    }
}

void SocketHandler::Set(KWSocket* socket, bool read, bool write) {
    bool wasWrite = socket->WatchWrite();
    socket->SetWatch(read, write);
    // A pass already waiting would not see new output until its time-out ends.
    if (write && !wasWrite) Wake();
}

void SocketHandler::SetCheckCloses(bool on) {
    checkCloses_.store(on);
    if (on) Wake();
}

void SocketHandler::Wake() {
    if (wakeFd_ < 0) return;
    uint64_t one = 1;
    // A counter that cannot take more wakes the loop already: a failed write loses nothing.
    if (::write(wakeFd_, &one, sizeof one) < 0) return;
}

bool SocketHandler::Valid(KWSocket* socket) const {
    for (const auto& [fd, held] : sockets_)
        if (held == socket) return true;
    return false;
}

size_t SocketHandler::Count() const { return sockets_.size(); }

std::vector<KWSocket*> SocketHandler::Snapshot() const {
    std::vector<KWSocket*> list;
    for (const auto& [fd, socket] : sockets_) list.push_back(socket);
    return list;
}

// The map entry stays until ForgetReleased. The object must outlive OnDelete: its serial is read
// right after, and ForgetReleased still reads through the pointer.
void SocketHandler::Release(KWSocket* socket) {
    socket->SetReleased(true);
    socket->OnDelete();
    forget_.push_back(socket->Serial());
}

void SocketHandler::AddWaiting() {
    std::vector<KWSocket*> waiting;
    {
        MutexLock lock(addLock_);
        waiting.swap(toAdd_);
    }
    for (KWSocket* socket : waiting) {
        // At the limit the socket goes back to toAdd_ and is tried again on the next pass; the
        // swapped-out list keeps this loop from meeting it twice.
        if (sockets_.size() >= MaxSockets()) {
            MutexLock lock(addLock_);
            toAdd_.push_back(socket);
            continue;
        }
        int fd = socket->Fd();
        if (fd < 0) {
            toDelete_.push_back(socket);
            continue;
        }
        auto held = sockets_.find(fd);
        if (held != sockets_.end() && held->second != socket) {
            // A descriptor number reused by a newer socket: the newer one wins.
            if (socket->Serial() > held->second->Serial()) {
                // With serial 7 held under descriptor 12 and serial 9 arriving, 7 is released and
                // 9 takes the key. forget_ holds 7, not 12, so ForgetReleased later leaves the new
                // entry alone.
                Release(held->second);
            } else {
                toDelete_.push_back(socket);
                continue;
            }
        }
        sockets_[fd] = socket;
        if (socket->CloseRequested()) {
            Release(socket);
            socket->Close();
            continue;
        }
        socket->ApplyWatch();
        // Open may have raised the connect flag before the socket was in the map, where a pass
        // would clear it without finding the socket; raising it again here makes up for that.
        if (socket->ConnectReady()) checkConnects_.store(true);
        if (socket->TimeoutArmed()) checkTimeouts_.store(true);
    }
}

// Must run before each select, which overwrites the sets with its results. Descriptors from
// FD_SETSIZE up are passed over, since FD_SET would write outside the fixed-size set.
void SocketHandler::RebuildSets() {
    FD_ZERO(&readSet_);
    FD_ZERO(&writeSet_);
    FD_ZERO(&exceptSet_);
    maxFd_ = -1;
    for (const auto& [fd, socket] : sockets_) {
        if (fd < 0 || fd >= FD_SETSIZE) continue;
        if (socket->WatchRead()) FD_SET(fd, &readSet_);
        if (socket->WatchWrite()) FD_SET(fd, &writeSet_);
        if (socket->WatchRead() || socket->WatchWrite()) FD_SET(fd, &exceptSet_);
        maxFd_ = std::max(maxFd_, fd);
    }
    if (wakeFd_ >= 0) {
        FD_SET(wakeFd_, &readSet_);
        maxFd_ = std::max(maxFd_, wakeFd_);
    }
}

int SocketHandler::SelectRaw(timeval* timeout) {
    return ::select(maxFd_ + 1, &readSet_, &writeSet_, &exceptSet_, timeout);
}

// The EBADF from select does not say which descriptor is bad, so each is probed alone with a zero
// time-out. Remove takes the socket out at once, because the caller rebuilds the sets before
// ForgetReleased runs.
void SocketHandler::DropBadDescriptors() {
    for (KWSocket* socket : Snapshot()) {
        int fd = socket->Fd();
        fd_set probe;
        FD_ZERO(&probe);
        bool bad = fd < 0 || fd >= FD_SETSIZE;
        if (!bad) {
            FD_SET(fd, &probe);
            timeval zero{0, 0};
            bad = ::select(fd + 1, &probe, nullptr, nullptr, &zero) < 0 && errno == EBADF;
        }
        if (bad) {
            Release(socket);
            Remove(socket);
        }
    }
}

void SocketHandler::CheckConnects() {
    // Cleared before the walk, so a request raised by a callback stays up for the next pass.
    if (!checkConnects_.exchange(false)) return;
    for (KWSocket* socket : Snapshot()) {
        if (!Valid(socket) || !socket->ConnectReady()) continue;
        socket->SetConnected(true);
        // Output queued while connecting is flushed before OnConnect, so what the callback sends
        // goes behind it.
        if (socket->OutputQueued()) socket->OnWrite();
        if (Valid(socket)) socket->OnConnect();
        socket->SetConnectReady(false);
    }
}

void SocketHandler::CheckTimeouts() {
    if (!checkTimeouts_.load()) return;
    bool anyArmed = false;
    for (KWSocket* socket : Snapshot()) {
        if (!Valid(socket) || !socket->TimeoutArmed()) continue;
        if (!socket->TimeoutPassed()) {
            anyArmed = true;
            continue;
        }
        // Disarmed before the callback, which may arm a new time-out; the check after it then
        // keeps the flag up.
        socket->SetTimeout(0);
        if (socket->IsTcp() && socket->Connecting())
            socket->OnConnectTimeout();
        else
            socket->OnTimeout();
        if (Valid(socket) && socket->TimeoutArmed()) anyArmed = true;
    }
    if (!anyArmed) checkTimeouts_.store(false);
}

void SocketHandler::CheckCloses() {
    if (!checkCloses_.exchange(false)) return;
    bool again = false;
    for (KWSocket* socket : Snapshot()) {
        if (!Valid(socket) || !socket->CloseRequested()) continue;
        auto* tcp = socket->IsTcp() ? static_cast<TcpSocket*>(socket) : nullptr;
        // A send that failed on another thread is reported here, on the loop's thread.
        if (tcp && tcp->TakeSendFailure()) tcp->OnDisconnect();
        if (socket->Released()) {
            Release(socket);
            continue;
        }
        if (tcp && tcp->Connected()) {
            // Takes one step per pass: wait for the queue to empty, shut the write side, then
            // close and release. Setting again raises the flag once more after the walk, so the
            // next pass carries on.
            if (tcp->FlushBeforeClose() && tcp->SecondsSinceClose() < 5) {
                again = true;
                if (tcp->OutputQueued()) continue;
                if (!tcp->WriteShut()) {
                    tcp->ShutWrite();
                    continue;
                }
                socket->SetWatch(false, false);
                socket->Close();
                Release(socket);
            }
            // Outside the grace window a connected socket is left to its channel.
            continue;
        }
        socket->SetWatch(false, false);
        socket->Close();
        Release(socket);
    }
    if (again) checkCloses_.store(true);
}

void SocketHandler::ForgetReleased() {
    for (uint64_t serial : forget_) {
        for (auto it = sockets_.begin(); it != sockets_.end();) {
            if (it->second->Serial() == serial)
                it = sockets_.erase(it);
            else
                ++it;
        }
    }
    forget_.clear();
    maxFd_ = sockets_.empty() ? -1 : sockets_.rbegin()->first;
}

void SocketHandler::DeleteWaiting() {
    std::vector<KWSocket*> list;
    // Swapped out first, so a socket queued during an OnDelete waits for the next pass.
    list.swap(toDelete_);
    for (KWSocket* socket : list) socket->OnDelete();
}

int SocketHandler::Select(long seconds, long microseconds) {
    // 1. Sockets waiting to be watched.
    AddWaiting();

    // 2. Wait for readiness and dispatch it.
    RebuildSets();
    timeval timeout{seconds, microseconds};
    int ready = SelectRaw(&timeout);
    if (ready < 0 && errno == EBADF) {
        DropBadDescriptors();
        RebuildSets();
        timeval zero{0, 0};
        ready = SelectRaw(&zero);
    }
    if (ready > 0) {
        if (wakeFd_ >= 0 && FD_ISSET(wakeFd_, &readSet_)) {
            uint64_t count;
            if (::read(wakeFd_, &count, sizeof count) < 0) count = 0;  // emptied, or empty already
        }
        for (KWSocket* socket : Snapshot()) {
            int fd = socket->Fd();
            if (fd < 0 || fd >= FD_SETSIZE) continue;
            if (FD_ISSET(fd, &readSet_) && Valid(socket)) socket->OnRead();
            // OnRead may have closed the socket, and Fd() then differs from the number select
            // reported on.
            if (FD_ISSET(fd, &writeSet_) && Valid(socket) && socket->Fd() == fd) socket->OnWrite();
            if (FD_ISSET(fd, &exceptSet_) && Valid(socket) && socket->Fd() == fd) socket->OnSocketException();
        }
    }

    // 3.-5. Connects, time-outs, closes.
    CheckConnects();
    CheckTimeouts();
    CheckCloses();

    // 6.-7. Forget released sockets, then announce deleted ones.
    ForgetReleased();
    DeleteWaiting();
    return ready;
}

}  // namespace Kestwin
