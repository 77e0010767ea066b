// Loopback TCP for the socket tests and the benches: a listening socket on a free
// port of 127.0.0.1, and a pair of sockets connected to each other over it. Test
// code only; any thread.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>

namespace loopback {

// A blocking socket listening on 127.0.0.1 with that backlog; `port` gets its port.
// -1 when the system refuses.
inline int Listen(int backlog, uint16_t& port) {
    int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    if (listener < 0) return -1;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof addr;
    if (::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listener, backlog) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &length) != 0) {
        ::close(listener);
        return -1;
    }
    port = ntohs(addr.sin_port);
    return listener;
}

// The loopback address with that port.
inline sockaddr_in Address(uint16_t port) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(port);
    return addr;
}

// Two blocking sockets connected to each other, both without Nagle's delay; both
// closed when the pair goes. -1 each when the system refused.
class Pair {
public:
    Pair() {
        uint16_t port = 0;
        int listener = Listen(1, port);
        if (listener < 0) return;
        sockaddr_in addr = Address(port);
        client = ::socket(AF_INET, SOCK_STREAM, 0);
        if (client >= 0 && ::connect(client, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0)
            server = ::accept(listener, nullptr, nullptr);
        ::close(listener);
        int one = 1;
        for (int fd : {client, server})
            if (fd >= 0) ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    }
    ~Pair() {
        for (int fd : {client, server})
            if (fd >= 0) ::close(fd);
    }
    Pair(const Pair&) = delete;
    Pair& operator=(const Pair&) = delete;

    int client = -1;
    int server = -1;
};

}  // namespace loopback
