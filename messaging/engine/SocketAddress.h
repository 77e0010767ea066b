// SocketAddress: an IPv4 address and port. Built from a dotted text only: a host name
// is not resolved here (ResolveIPv4 does that, for callers that may resolve). A value
// type; any thread. Beside it, ConnectBlocking: the engine's one blocking connect, for
// the requests that run on threads of their own (navigation, file transfers).
#pragma once

#include <netinet/in.h>

#include <cstdint>
#include <optional>
#include <string>

namespace Kestwin {

class SocketAddress {
public:
    // The any-address with port 0 (valid; binding is skipped without a port).
    SocketAddress();
    // From a dotted IPv4 text; an empty text, a host name or anything else that is not
    // a dotted address gives an invalid value.
    SocketAddress(const std::string& dotted, uint16_t port);

    bool Valid() const { return valid_; }
    uint16_t Port() const { return ntohs(addr_.sin_port); }
    const sockaddr_in& Raw() const { return addr_; }
    std::string Text() const;

    // Resolves a host name to a dotted IPv4 text (getaddrinfo, thread-safe); a dotted
    // text comes back as is. Empty optional and the system's text in *error on failure.
    static std::optional<std::string> ResolveIPv4(const std::string& host, std::string* error = nullptr);

private:
    sockaddr_in addr_{};
    bool valid_ = false;
};

// Opens a blocking IPv4 stream socket without send delay whose connect, sends and
// receives each give up after `timeoutSeconds`, and connects it to `to`. The socket,
// or -1 with errno set (EINVAL for an invalid address); *created tells whether a
// socket was made at all, for callers that report that failure apart.
int ConnectBlocking(const SocketAddress& to, int timeoutSeconds, bool* created = nullptr);

}  // namespace Kestwin
