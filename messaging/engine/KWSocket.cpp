/*
 * Keeps one socket descriptor, sets its options, and records close requests and time-outs for the
 * handler to act on. CreateSocket opens and stores the descriptor; SetCloseAndDelete and
 * SetTimeout then only set state and tell the handler to look at it. The stored descriptor is -1
 * while the socket holds none. The handler must outlive the socket, since the destructor still
 * calls it.
 */
#include "messaging/engine/KWSocket.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include "messaging/engine/EngineUtilities.h"
#include "messaging/engine/ISocketHandler.h"

namespace Kestwin {

namespace {
std::atomic<uint64_t> nextSerial{1};
}

KWSocket::KWSocket(ISocketHandler& handler, base::Clock& clock)
    : handler_(handler), clock_(clock), serial_(nextSerial.fetch_add(1)) {}

time_t KWSocket::Now() const { return NowSeconds(clock_); }

KWSocket::~KWSocket() {
    handler_.Remove(this);
    int fd = fd_.exchange(-1);
    if (fd >= 0) ::close(fd);
}

void KWSocket::SetFd(int fd) {
    MutexLock lock(sendLock_);
    fd_.store(fd);
}

void KWSocket::Close() {
    handler_.Remove(this);
    int fd;
    {
        // Swapping in -1 under the lock waits for a sender that holds it and leaves a later Close
        // or the destructor nothing to close. Closing a number twice could hit a descriptor the
        // system has since reused.
        MutexLock lock(sendLock_);
        fd = fd_.exchange(-1);
    }
    if (fd >= 0) ::close(fd);
}

bool KWSocket::Ready() const { return fd_.load() >= 0 && !closeRequested_.load(); }

int KWSocket::SendBuf(const unsigned char*, size_t) { return -1; }

void KWSocket::OnSocketException() { SetCloseAndDelete(); }

int KWSocket::CreateSocket() {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    // OnOptions runs before SetFd, so an override must use its argument, not Fd().
    OnOptions(fd);
    SetNoSigPipe(fd);
    SetReuseAddr(fd);
    SetKeepAlive(fd);
    SetNoDelay(fd);
    SetFd(fd);
    return fd;
}

void KWSocket::SetCloseAndDelete() {
    // Only the first request stamps the time, so repeated calls do not restart SecondsSinceClose.
    if (!closeRequested_.exchange(true)) closeTime_.store(Now());
    handler_.SetCheckCloses(true);
}

time_t KWSocket::SecondsSinceClose() const { return Now() - closeTime_.load(); }

bool KWSocket::SetNonblocking(int fd, bool on) {
    int flags = fcntl(fd, F_GETFL, 0);
    if (flags < 0) return false;
    flags = on ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
    return fcntl(fd, F_SETFL, flags) == 0;
}

bool KWSocket::SetReuseAddr(int fd) {
    int one = 1;
    return setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) == 0;
}

bool KWSocket::SetKeepAlive(int fd) {
    int one = 1;
    return setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &one, sizeof one) == 0;
}

bool KWSocket::SetNoSigPipe([[maybe_unused]] int fd) {
#ifdef SO_NOSIGPIPE
    int one = 1;
    return setsockopt(fd, SOL_SOCKET, SO_NOSIGPIPE, &one, sizeof one) == 0;
#else
    // Linux has no socket option for it: every send passes MSG_NOSIGNAL instead.
    return true;
#endif
}

bool KWSocket::SetNoDelay(int fd) {
    // Frames are small and written whole; waiting to coalesce them only adds latency.
    int one = 1;
    return setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one) == 0;
}

int KWSocket::SocketError() const {
    int error = 0;
    socklen_t length = sizeof error;
    // Reading SO_ERROR also clears it, so a second call can return 0.
    if (getsockopt(fd_.load(), SOL_SOCKET, SO_ERROR, &error, &length) != 0) return errno;
    return error;
}

void KWSocket::SetTimeout(int seconds) {
    timeoutStart_ = Now();
    timeoutSeconds_ = seconds;
    if (seconds) handler_.SetCheckTimeouts(true);
}

// With 5 seconds armed at 100 this turns true at 105; SetTimeout(0) disarms it.
bool KWSocket::TimeoutPassed() const { return timeoutSeconds_ != 0 && Now() - timeoutStart_ >= timeoutSeconds_; }

}  // namespace Kestwin
