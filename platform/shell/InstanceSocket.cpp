/*
 * Lets a second start ask the running one to show its window, over a Unix stream socket with
 * one-line messages. On the listening side, answerWaiting() accepts callers, gathers their bytes
 * through readSent() without blocking, and answers and closes those whose line is whole.
 * Unfinished callers stay in callers_ for the next call, so it has to be called regularly.
 * askToFront() is the other end: it connects, sends kAsk and compares the line it gets back.
 */
#include "platform/shell/InstanceSocket.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/base/Log.h"

namespace shell {
namespace {

constexpr std::string_view kAsk = "front\n";
constexpr std::string_view kRaised = "raised\n";
constexpr std::string_view kNoWindow = "no window\n";
// A request's line is no longer than this.
constexpr size_t kLineBound = 64;

bool addressOf(const std::filesystem::path& home, sockaddr_un* address) {
    const std::string path = (home / kSocketFile).string();
    std::memset(address, 0, sizeof(*address));
    address->sun_family = AF_UNIX;
    // A path that exactly fills sun_path is refused too: the zero left by memset must remain as
    // its terminator, since unlink() reads it as a C string.
    if (path.size() >= sizeof(address->sun_path)) return false;
    std::memcpy(address->sun_path, path.c_str(), path.size());
    return true;
}

bool writeAll(int fd, std::string_view text) {
    while (!text.empty()) {
        // MSG_NOSIGNAL turns a write to a closed peer into an error return; without it SIGPIPE
        // would end the process by default. A short send goes round again with the rest.
        const ssize_t n = ::send(fd, text.data(), text.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        text.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

// One line, waiting at most `timeoutMs` in all.
std::string readLine(int fd, int timeoutMs) {
    std::string line;
    char c = 0;
    while (line.size() < kLineBound) {
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, timeoutMs);
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) break;
        if (::recv(fd, &c, 1, 0) != 1) break;
        line += c;
        if (c == '\n') break;
    }
    return line;
}

}  // namespace

// The order matters: bind() fails on a path that exists, so the old socket goes first, and that is
// right only while the caller holds the home's lock.
std::unique_ptr<InstanceSocket> InstanceSocket::listen(const std::filesystem::path& home) {
    sockaddr_un address;
    if (!addressOf(home, &address)) {
        LOG_WARN("shell: the home's path is too long for its socket; a second start cannot raise this window");
        return nullptr;
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return nullptr;
    // The home is locked by this process: a socket there was left by one that ended.
    ::unlink(address.sun_path);
    // Made 0600 from the start: the umask applies to the socket bind() makes.
    const mode_t mask = ::umask(0177);
    const bool bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
    ::umask(mask);
    if (!bound || ::listen(fd, static_cast<int>(2 * kCallersKept)) != 0) {
        LOG_WARN("shell: cannot listen in the home for a second start: " << std::strerror(errno));
        ::close(fd);
        return nullptr;
    }
    return std::unique_ptr<InstanceSocket>(new InstanceSocket(fd, address.sun_path));
}

// Callers still waiting see their connection close without a line, which askToFront() reports as
// NoAnswer.
InstanceSocket::~InstanceSocket() {
    for (const Caller& caller : callers_) ::close(caller.fd);
    ::close(fd_);
    ::unlink(path_.c_str());
}

void InstanceSocket::acceptWaiting() {
    for (;;) {
        const int caller = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (caller < 0) {
            if (errno == EINTR) continue;
            return;  // none waiting (EAGAIN), or a caller that left at once
        }
        ucred peer{};
        socklen_t size = sizeof(peer);
        const bool sameUser =
            ::getsockopt(caller, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == ::geteuid();
        // Over the limit the newcomer is closed and those already waiting keep their places. A
        // caller of another user is closed without a log line.
        if (!sameUser || callers_.size() >= kCallersKept) {
            if (sameUser) LOG_WARN("shell: " << kCallersKept << " callers wait on the home's socket; one more dropped");
            ::close(caller);
            continue;
        }
        callers_.push_back(
            {caller, std::chrono::steady_clock::now() + std::chrono::milliseconds(kRequestWithinMs), {}});
    }
}

bool InstanceSocket::readSent(Caller& caller) {
    char bytes[kLineBound];
    while (caller.line.size() < kLineBound && caller.line.find('\n') == std::string::npos) {
        // Asks only for the room left, so the line cannot pass kLineBound. A request may come in
        // pieces: "fro" returns false on EAGAIN, and "nt\n" completes it in a later call.
        const ssize_t n = ::recv(caller.fd, bytes, kLineBound - caller.line.size(), MSG_DONTWAIT);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return false;
        if (n <= 0) return true;  // closed, or failed
        caller.line.append(bytes, static_cast<size_t>(n));
    }
    return true;
}

// raise() runs in the middle of the walk over callers_, so it must not call back into this method.
int InstanceSocket::answerWaiting(const std::function<bool()>& raise) {
    acceptWaiting();
    int answered = 0;
    const auto now = std::chrono::steady_clock::now();
    std::vector<Caller> waiting;
    for (Caller& caller : callers_) {
        // Reading comes before the deadline check, so a request that is whole is answered even if
        // its time has passed.
        if (!readSent(caller)) {
            if (now < caller.deadline) {
                waiting.push_back(std::move(caller));
                continue;
            }
            LOG_WARN("shell: a caller on the home's socket sent no request within " << kRequestWithinMs
                                                                                    << " ms; dropped");
        } else if (caller.line == kAsk) {
            const bool raised = raise();
            LOG_INFO("shell: a second start asked for the window; " << (raised ? "brought to the front" : "none"));
            (void)writeAll(caller.fd, raised ? kRaised : kNoWindow);
            ++answered;
        }
        ::close(caller.fd);
    }
    // Kept callers were moved into waiting and the others closed, so this swap leaves only open
    // descriptors in the list.
    callers_ = std::move(waiting);
    return answered;
}

InstanceSocket::Answer InstanceSocket::askToFront(const std::filesystem::path& home, double timeoutSeconds) {
    sockaddr_un address;
    if (!addressOf(home, &address)) return Answer::NoAnswer;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return Answer::NoAnswer;
    Answer answer = Answer::NoAnswer;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0 && writeAll(fd, kAsk)) {
        // Seconds become whole milliseconds for poll(): 0.25 gives 250.
        const std::string line = readLine(fd, static_cast<int>(std::lround(timeoutSeconds * 1000)));
        // The constants include the newline, so a reply cut short matches neither and stays
        // NoAnswer.
        if (line == kRaised) answer = Answer::Raised;
        if (line == kNoWindow) answer = Answer::NoWindow;
    }
    ::close(fd);
    return answer;
}

}  // namespace shell
