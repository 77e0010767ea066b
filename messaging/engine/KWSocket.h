// KWSocket: the base of the engine's sockets. It owns one descriptor and turns the
// select loop's readiness reports into event slots that subclasses fill in. The
// channel owns the socket and its handler; the event slots and Close run on the
// channel thread only. Ready, CloseRequested and SetCloseAndDelete may be called from
// any thread: a close asked for elsewhere is carried out by the channel thread's next
// select pass, so a descriptor is never closed under a running select or recv.
// Its time-outs are measured on the clock it was made with (the channel's).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <ctime>

#include "messaging/engine/Mutex.h"

namespace base {
class Clock;
}

namespace Kestwin {

class ISocketHandler;

class KWSocket {
public:
    KWSocket(ISocketHandler& handler, base::Clock& clock);
    virtual ~KWSocket();
    KWSocket(const KWSocket&) = delete;
    KWSocket& operator=(const KWSocket&) = delete;

    virtual void Close();
    virtual bool Ready() const;
    virtual int SendBuf(const unsigned char* data, size_t length);
    virtual void OnRead() {}
    virtual void OnWrite() {}
    virtual void OnSocketException();
    virtual void OnDelete() {}
    virtual void OnConnect() {}
    virtual void OnConnectFailed() {}
    virtual void OnOptions(int /*fd*/) {}
    virtual void OnDisconnect() {}
    virtual void OnTimeout() {}
    virtual void OnConnectTimeout() {}

    // What the select loop needs to know beyond the slots above.
    virtual bool Connecting() const { return false; }
    virtual bool OutputQueued() const { return false; }
    virtual bool IsTcp() const { return false; }
    // Watch for writing while connecting, else for reading (and for writing while
    // output is queued).
    virtual void ApplyWatch() {
        bool connecting = Connecting();
        SetWatch(!connecting, connecting || OutputQueued());
    }

    int Fd() const { return fd_.load(); }
    uint64_t Serial() const { return serial_; }
    ISocketHandler& Handler() const { return handler_; }

    // Creates a stream descriptor (OnOptions is called with it) and keeps it; -1 on
    // failure.
    int CreateSocket();
    // Asks for the socket to be closed by the handler's next pass.
    void SetCloseAndDelete();
    bool CloseRequested() const { return closeRequested_.load(); }
    time_t SecondsSinceClose() const;

    static bool SetNonblocking(int fd, bool on);
    static bool SetReuseAddr(int fd);
    static bool SetKeepAlive(int fd);
    static bool SetNoSigPipe(int fd);
    static bool SetNoDelay(int fd);
    int SocketError() const;

    void SetTimeout(int seconds);
    bool TimeoutArmed() const { return timeoutSeconds_ != 0; }
    bool TimeoutPassed() const;

    bool Connected() const { return connected_.load(); }
    void SetConnected(bool on) { connected_.store(on); }
    bool Released() const { return released_.load(); }
    void SetReleased(bool on) { released_.store(on); }
    bool ConnectReady() const { return connectReady_.load(); }
    void SetConnectReady(bool on) { connectReady_.store(on); }

    // Which readiness the handler watches for; kept here so any thread can change it
    // under the socket's lock.
    bool WatchRead() const { return watchRead_.load(); }
    bool WatchWrite() const { return watchWrite_.load(); }
    void SetWatch(bool read, bool write) {
        watchRead_.store(read);
        watchWrite_.store(write);
    }

protected:
    // Replaces the descriptor (under the socket lock, so a sender on another thread
    // never sees one that is being closed).
    void SetFd(int fd);
    // Whole seconds since 1970 on the socket's clock.
    time_t Now() const;
    // Guards the descriptor against concurrent senders, and subclasses' output state.
    mutable Mutex sendLock_;

private:
    ISocketHandler& handler_;
    base::Clock& clock_;
    std::atomic<int> fd_{-1};
    std::atomic<bool> closeRequested_{false};
    std::atomic<time_t> closeTime_{0};
    std::atomic<bool> connected_{false};
    time_t timeoutStart_ = 0;
    int timeoutSeconds_ = 0;
    std::atomic<bool> released_{false};
    uint64_t serial_;
    std::atomic<bool> connectReady_{false};
    std::atomic<bool> watchRead_{false};
    std::atomic<bool> watchWrite_{false};
};

}  // namespace Kestwin
