// TcpSocket: a non-blocking TCP client socket with a receive ring buffer and an
// output queue. The channel owns it; its event slots run on the channel thread.
// SendBuf may be called from any thread: the output queue and the watch flags it
// touches are guarded by the socket's lock, held only while they change, and each
// frame handed to SendBuf goes to the kernel in one write (or is queued whole).
// SendBehind always queues; the channel thread writes the queue, outside the lock, so
// senders keep queueing while it writes.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <string>

#include "messaging/engine/KWSocket.h"
#include "messaging/engine/SocketAddress.h"
#include "messaging/wire/KwRingBuffer.h"

namespace Kestwin {

class TcpSocket : public KWSocket {
public:
    static constexpr size_t kBlockSize = 20480;
    static constexpr int kConnectTimeoutSeconds = 5;
    static constexpr size_t kCloseDrainBytes = 1000;

    TcpSocket(ISocketHandler& handler, base::Clock& clock);
    ~TcpSocket() override;

    // Connects to a dotted IPv4 address (a host name fails); true when the connect is
    // complete or under way.
    bool Open(const std::string& host, uint16_t port);
    bool Open(const SocketAddress& server, const SocketAddress& bind = SocketAddress());

    void Close() override;
    // The close at the end of a connection: the write side is shut, and the socket is
    // closed once the peer has closed its side too (it has then read all that was
    // sent) or after `boundMs`, whichever comes first.
    void CloseAfterPeer(int boundMs);
    bool Ready() const override;
    // 0: sent or queued; -2: not ready; -3: still connecting (queued, goes out after
    // the connect); -1: the send failed (the link is lost).
    int SendBuf(const unsigned char* data, size_t length) override;
    // As SendBuf, but the frame is queued and written by the channel thread's next
    // pass together with whatever is queued by then: for a sender whose earlier frames
    // are still being answered, whose frames then share writes.
    int SendBehind(const unsigned char* data, size_t length);
    // SendBuf (behind false) or SendBehind (true) that tells where the bytes went:
    // `queuedEnd` is 0 when they went to the kernel whole at once, else their end in
    // the count of queued bytes, which QueueWritten reaches once they are written.
    int SendTracked(const unsigned char* data, size_t length, bool behind, uint64_t* queuedEnd);
    // How many queued bytes the channel thread has written so far.
    uint64_t QueueWritten() const { return queueWritten_.load(); }
    void OnRead() override;
    void OnWrite() override;
    void OnConnectTimeout() override;
    virtual void OnReceive(const unsigned char* /*data*/, size_t /*length*/) {}

    bool Connecting() const override { return connecting_.load(); }
    bool OutputQueued() const override;
    bool IsTcp() const override { return true; }
    void ApplyWatch() override;

    size_t QueuedBytes() const;
    // Block sizes of the output queue, front first (for tests of the queueing).
    std::list<size_t> QueuedBlocks() const;
    bool FlushBeforeClose() const { return flushBeforeClose_.load(); }
    void SetFlushBeforeClose(bool on) { flushBeforeClose_.store(on); }
    bool WriteShut() const { return writeShut_; }
    // Shuts the write side (once) for a graceful close.
    void ShutWrite();
    // A send on another thread failed; the handler's next pass reports it here.
    bool TakeSendFailure() { return sendFailed_.exchange(false); }

    // Bytes one receive call may bring.
    static constexpr size_t kChunkSize = KwRingBuffer::kChunkSize;

protected:
    // The link is gone: OnDisconnect, then the socket is given up (peerEnded: the peer
    // closed its side).
    void LinkLost(bool peerEnded);
    // Queued bytes were written; QueueWritten() has moved on. Channel thread, no lock held.
    virtual void OnQueueWritten() {}

private:
    struct Block {
        unsigned char data[kBlockSize];
        size_t written = 0;  // bytes put into the block
        size_t read = 0;     // bytes already sent from it
    };
    int Send(const unsigned char* data, size_t length, bool behind, uint64_t* queuedEnd = nullptr);
    void AppendLocked(const unsigned char* data, size_t length);
    // Sends queued blocks until one does not go out whole, without holding the lock
    // while the kernel takes them; false on a send error. Channel thread only.
    bool Flush();

    std::unique_ptr<unsigned char[]> chunk_;
    std::list<std::unique_ptr<Block>> output_;
    // Queued bytes, including those of blocks the channel thread is writing (taken off
    // the queue meanwhile): a sender writes at once only when this is 0.
    size_t outputBytes_ = 0;
    // Bytes ever queued (under the lock), and ever written from the queue.
    uint64_t queuedTotal_ = 0;
    std::atomic<uint64_t> queueWritten_{0};
    std::atomic<bool> connecting_{false};
    std::atomic<bool> flushBeforeClose_{true};
    bool writeShut_ = false;
    std::atomic<bool> sendFailed_{false};
};

}  // namespace Kestwin
