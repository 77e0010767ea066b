/*
 * Carries a byte stream over a non-blocking TCP descriptor, with a queue of blocks for what the
 * kernel does not take. Open starts a connect that ends in OnWrite or in the time-out. Send writes
 * at once or appends, and the loop's OnWrite drains the queue through Flush. sendLock_ covers the
 * queue, its counts and the write watch, so that interest in writing follows whether bytes are
 * queued. LinkLost reports a loss found by the loop, while a failing Send leaves a flag and a
 * close request for the handler's next pass.
 */
#include "messaging/engine/TcpSocket.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstring>

#include "messaging/engine/ISocketHandler.h"

namespace Kestwin {

TcpSocket::TcpSocket(ISocketHandler& handler, base::Clock& clock)
    : KWSocket(handler, clock), chunk_(new unsigned char[kChunkSize + 1]) {}

TcpSocket::~TcpSocket() = default;

bool TcpSocket::Open(const std::string& host, uint16_t port) { return Open(SocketAddress(host, port)); }

// True means the connect is done or under way but not yet announced: OnConnect comes later, from
// the handler's CheckConnects. On false a close has been requested. An address that is not valid
// or a full handler is refused before a descriptor is made.
bool TcpSocket::Open(const SocketAddress& server, const SocketAddress& bind) {
    if (!server.Valid() || Handler().Count() >= Handler().MaxSockets()) {
        SetCloseAndDelete();
        return false;
    }
    if (connecting_.exchange(false)) SetTimeout(0);
    int fd = CreateSocket();
    if (fd < 0) {
        SetCloseAndDelete();
        return false;
    }
    SetNonblocking(fd, true);
    if (bind.Port() != 0) {
        const sockaddr_in& raw = bind.Raw();
        if (::bind(fd, reinterpret_cast<const sockaddr*>(&raw), sizeof raw) != 0) {
            SetCloseAndDelete();
            KWSocket::Close();
            return false;
        }
    }
    const sockaddr_in& raw = server.Raw();
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&raw), sizeof raw) == 0) {
        SetConnectReady(true);
        Handler().SetCheckConnects(true);
        return true;
    }
    if (errno == EINPROGRESS) {
        connecting_.store(true);
        SetTimeout(kConnectTimeoutSeconds);
        return true;
    }
    SetCloseAndDelete();
    KWSocket::Close();
    return false;
}

bool TcpSocket::Ready() const { return KWSocket::Ready() && !connecting_.load(); }

bool TcpSocket::OutputQueued() const {
    MutexLock lock(sendLock_);
    return outputBytes_ > 0;
}

void TcpSocket::ApplyWatch() {
    // Under the lock: a sender on another thread updates the same flags.
    MutexLock lock(sendLock_);
    bool connecting = connecting_.load();
    // While connecting, write readiness tells that the connect has ended. Afterwards write is
    // watched only with bytes queued, since an idle socket is usually writable and select would
    // return at once.
    SetWatch(!connecting, connecting || outputBytes_ > 0);
}

size_t TcpSocket::QueuedBytes() const {
    MutexLock lock(sendLock_);
    return outputBytes_;
}

std::list<size_t> TcpSocket::QueuedBlocks() const {
    MutexLock lock(sendLock_);
    std::list<size_t> sizes;
    for (const auto& block : output_) sizes.push_back(block->written - block->read);
    return sizes;
}

// The caller holds sendLock_. With 10 bytes free in the last block and 25 to add, 10 fill that
// block and 15 open the next, given blocks larger than that. Zero bytes add no block.
void TcpSocket::AppendLocked(const unsigned char* data, size_t length) {
    outputBytes_ += length;
    queuedTotal_ += length;
    while (length > 0) {
        if (output_.empty() || output_.back()->written == kBlockSize) output_.push_back(std::make_unique<Block>());
        Block& block = *output_.back();
        size_t room = std::min(length, kBlockSize - block.written);
        std::memcpy(block.data + block.written, data, room);
        block.written += room;
        data += room;
        length -= room;
    }
}

// Sends outside the lock so that senders are not held up. outputBytes_ keeps counting the blocks
// taken out, so a concurrent Send sees a non-empty queue and appends instead of overtaking. Two
// flushes at once would break the order, so this belongs on the loop's thread.
bool TcpSocket::Flush() {
    std::list<std::unique_ptr<Block>> sending;
    {
        MutexLock lock(sendLock_);
        sending.swap(output_);
    }
    bool ok = true;
    size_t sentBytes = 0;
    while (!sending.empty()) {
        Block& block = *sending.front();
        size_t left = block.written - block.read;
        ssize_t sent = ::send(Fd(), block.data + block.read, left, MSG_NOSIGNAL);
        if (sent < 0) {
            ok = errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
            break;
        }
        block.read += size_t(sent);
        sentBytes += size_t(sent);
        if (size_t(sent) < left) break;
        sending.pop_front();
    }
    {
        MutexLock lock(sendLock_);
        outputBytes_ -= sentBytes;
        // What did not go out stays ahead of what was queued meanwhile.
        output_.splice(output_.begin(), sending);
        if (ok) Handler().Set(this, true, outputBytes_ > 0);
    }
    if (sentBytes > 0) {
        // Counts bytes that went through the queue, as queuedTotal_ does, so it can be compared
        // with a queuedEnd given by Send. The callback runs without the lock, so it can call Send.
        queueWritten_.fetch_add(sentBytes);
        OnQueueWritten();
    }
    return ok;
}

int TcpSocket::SendBuf(const unsigned char* data, size_t length) { return Send(data, length, false); }

int TcpSocket::SendBehind(const unsigned char* data, size_t length) { return Send(data, length, true); }

int TcpSocket::SendTracked(const unsigned char* data, size_t length, bool behind, uint64_t* queuedEnd) {
    return Send(data, length, behind, queuedEnd);
}

// Returns 0 when sent or queued, -1 when the link fails in this call, -2 when not ready, and -3
// when queued during a connect. If queuedTotal_ is 100 and the kernel takes 10 of 30 bytes, 20 are
// appended and *queuedEnd becomes 120; it stays 0 when nothing was queued.
int TcpSocket::Send(const unsigned char* data, size_t length, bool behind, uint64_t* queuedEnd) {
    bool failed = false;
    if (queuedEnd) *queuedEnd = 0;
    {
        MutexLock lock(sendLock_);
        const uint64_t queuedBefore = queuedTotal_;
        // Bytes of this frame left in the queue: where they end in the queue's count.
        auto noteQueued = [&] {
            if (queuedEnd && queuedTotal_ != queuedBefore) *queuedEnd = queuedTotal_;
        };
        if (connecting_.load()) {
            AppendLocked(data, length);
            noteQueued();
            return -3;
        }
        if (!Ready()) return -2;
        if (!behind && outputBytes_ == 0) {
            ssize_t sent = ::send(Fd(), data, length, MSG_NOSIGNAL);
            if (sent < 0) {
                if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
                    sent = 0;
                else
                    failed = true;
            }
            if (!failed && size_t(sent) < length) AppendLocked(data + sent, length - size_t(sent));
        } else {
            AppendLocked(data, length);
        }
        if (!failed) {
            noteQueued();
            bool queued = outputBytes_ > 0;
            if (queued != WatchWrite()) Handler().Set(this, true, queued);
            return 0;
        }
    }
    // The link is gone. The loss is reported on the channel thread by the handler's
    // next pass (a sender on another thread must not run the channel's callbacks).
    flushBeforeClose_ = false;
    SetReleased(true);
    // Stored before the close request, so the pass that acts on the request finds the failure to
    // report.
    sendFailed_.store(true);
    SetCloseAndDelete();
    return -1;
}

void TcpSocket::LinkLost(bool peerEnded) {
    OnDisconnect();
    SetCloseAndDelete();
    flushBeforeClose_ = false;
    // Makes CheckCloses release the socket without the flush and shut-down steps, as there is no
    // link left to finish.
    SetReleased(true);
    if (peerEnded) writeShut_ = true;
}

void TcpSocket::OnRead() {
    ssize_t count = ::recv(Fd(), chunk_.get(), kChunkSize, 0);
    if (count > 0) {
        OnReceive(chunk_.get(), size_t(count));
        return;
    }
    // Readiness without data: a spurious wake-up, not a loss.
    if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return;
    LinkLost(count == 0);
}

void TcpSocket::OnWrite() {
    if (connecting_.load()) {
        // A connect that failed also makes the descriptor writable, so the pending error decides
        // between the two outcomes.
        int error = SocketError();
        connecting_.store(false);
        SetTimeout(0);
        if (error == 0) {
            {
                // Under the lock, so a sender queueing meanwhile cannot lose its
                // write interest to this update.
                MutexLock lock(sendLock_);
                Handler().Set(this, true, outputBytes_ > 0);
            }
            SetConnectReady(true);
            Handler().SetCheckConnects(true);
        } else {
            Handler().Set(this, false, false);
            SetCloseAndDelete();
            OnConnectFailed();
        }
        return;
    }
    if (!Flush()) LinkLost(false);
}

void TcpSocket::ShutWrite() {
    if (writeShut_ || Fd() < 0) return;
    ::shutdown(Fd(), SHUT_WR);
    writeShut_ = true;
}

void TcpSocket::Close() {
    if (Fd() >= 0) {
        SetNonblocking(Fd(), true);
        if (!Released()) {
            if (Connected() && !writeShut_) {
                ShutWrite();
                // Takes in what has already arrived, once and without waiting: closing with unread
                // bytes can make the kernel send a reset instead of an orderly end.
                unsigned char drain[kCloseDrainBytes];
                (void)::recv(Fd(), drain, sizeof drain, 0);
            }
        }
    }
    KWSocket::Close();
}

// Blocks the caller until the peer ends its side, an error comes or boundMs has passed, discarding
// what arrives. The time left is worked out anew each round: with boundMs 200 and bytes arriving
// after 50 ms, the next poll waits at most 150.
void TcpSocket::CloseAfterPeer(int boundMs) {
    const int fd = Fd();
    if (fd >= 0 && !Released() && Connected()) {
        SetNonblocking(fd, true);
        ShutWrite();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(boundMs);
        unsigned char drain[kCloseDrainBytes];
        for (;;) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) break;
            const ssize_t got = ::recv(fd, drain, sizeof drain, 0);
            if (got == 0) break;  // the peer has closed
            if (got > 0) continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) break;
            pollfd watch{fd, POLLIN, 0};
            if (::poll(&watch, 1, static_cast<int>(left.count())) == 0) break;
        }
    }
    KWSocket::Close();
}

void TcpSocket::OnConnectTimeout() {
    SetCloseAndDelete();
    OnConnectFailed();
    connecting_.store(false);
    SetTimeout(0);
}

}  // namespace Kestwin
