/*
 * Finds a connected socket among the process's own open descriptors by its port pair, and offers
 * small operations on the descriptor found.
 */
#include "standin/appserver/ConnectionSocket.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <cstdlib>

namespace standin {
namespace {

// Converts the port to host order; -1 for other address families equals no real port.
int portOf(const sockaddr_storage& address) {
    if (address.ss_family == AF_INET) {
        return ntohs(reinterpret_cast<const sockaddr_in&>(address).sin_port);
    }
    if (address.ss_family == AF_INET6) {
        return ntohs(reinterpret_cast<const sockaddr_in6&>(address).sin6_port);
    }
    return -1;
}

}  // namespace

// When both ends live in this process, the order of the ports picks the end: swapping them finds
// the other one.
int ConnectionSocket::find(int localPort, int peerPort) {
    DIR* folder = opendir("/proc/self/fd");
    if (!folder) return -1;
    int found = -1;
    while (dirent* entry = readdir(folder)) {
        char* end = nullptr;
        const long fd = std::strtol(entry->d_name, &end, 10);
        // Skips "." and "..", which are not numbers, and the descriptor of this listing itself.
        if (end == entry->d_name || *end != '\0' || fd == dirfd(folder)) continue;
        sockaddr_storage local{};
        sockaddr_storage peer{};
        socklen_t localLength = sizeof local;
        socklen_t peerLength = sizeof peer;
        // Files and pipes fail the first call and listening sockets the second, so only connected
        // sockets get through.
        if (getsockname(static_cast<int>(fd), reinterpret_cast<sockaddr*>(&local), &localLength) != 0 ||
            getpeername(static_cast<int>(fd), reinterpret_cast<sockaddr*>(&peer), &peerLength) != 0) {
            continue;
        }
        if (portOf(local) == localPort && portOf(peer) == peerPort) {
            found = static_cast<int>(fd);
            break;
        }
    }
    closedir(folder);
    return found;
}

bool ConnectionSocket::hasNoDelay(int fd) {
    int value = 0;
    socklen_t length = sizeof value;
    return getsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &value, &length) == 0 && value != 0;
}

void ConnectionSocket::shutdownBoth(int fd) { shutdown(fd, SHUT_RDWR); }

}  // namespace standin
