/*
 * Wraps an IPv4 address and port for the socket calls, and opens blocking connections to it. Text
 * becomes an address only through inet_pton; a host name has to go through ResolveIPv4 first,
 * whose result the constructor accepts. ConnectBlocking checks Valid before it uses the raw
 * address.
 */
#include "messaging/engine/SocketAddress.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace Kestwin {

SocketAddress::SocketAddress() {
    addr_.sin_family = AF_INET;
    addr_.sin_addr.s_addr = htonl(INADDR_ANY);
    addr_.sin_port = 0;
    valid_ = true;
}

SocketAddress::SocketAddress(const std::string& dotted, uint16_t port) {
    addr_.sin_family = AF_INET;
    addr_.sin_port = htons(port);
    valid_ = !dotted.empty() && inet_pton(AF_INET, dotted.c_str(), &addr_.sin_addr) == 1;
}

std::string SocketAddress::Text() const {
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &addr_.sin_addr, text, sizeof text);
    return text;
}

std::optional<std::string> SocketAddress::ResolveIPv4(const std::string& host, std::string* error) {
    in_addr probe{};
    if (inet_pton(AF_INET, host.c_str(), &probe) == 1) return host;
    addrinfo hints{};
    // Limits the results to IPv4, which the cast to sockaddr_in below depends on.
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    int rc = getaddrinfo(host.c_str(), nullptr, &hints, &found);
    if (rc != 0 || !found) {
        if (error) *error = gai_strerror(rc);
        return std::nullopt;
    }
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr, text, sizeof text);
    // The text is copied out first, since found owns the address it is made from.
    freeaddrinfo(found);
    return std::string(text);
}

int ConnectBlocking(const SocketAddress& to, int timeoutSeconds, bool* created) {
    if (created) *created = false;
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return -1;
    if (created) *created = true;
    timeval limit{timeoutSeconds, 0};
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);  // also bounds connect
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    // Checked after the socket is made, so created is true for an invalid address and the caller
    // sees a failed connection, not a failed socket.
    if (!to.Valid()) {
        close(fd);
        errno = EINVAL;
        return -1;
    }
    int rc;
    do {
        rc = connect(fd, reinterpret_cast<const sockaddr*>(&to.Raw()), sizeof(sockaddr_in));
    } while (rc < 0 && errno == EINTR);
    if (rc < 0) {
        // close may change errno, and the caller is to see the reason connect failed.
        int saved = errno;
        close(fd);
        errno = saved;
        return -1;
    }
    return fd;
}

}  // namespace Kestwin
