#include "messaging/engine/SocketAddress.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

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
    freeaddrinfo(found);
    return std::string(text);
}

}  // namespace Kestwin
