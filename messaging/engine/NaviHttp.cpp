/*
 * Fetches the navigation text with one HTTP POST over a blocking socket and takes the reply apart.
 * The body comes from NaviBuildBody; NaviHttpPost connects, sends what NaviBuildRequest assembles
 * and collects the raw reply, head included. NaviReplyStatus, NaviReplyCode and NaviReplyText each
 * read that raw reply on their own, and NaviElementText cuts a single element out of a text. The
 * one state that outlives a call is the resolver slot, which NaviResolve reads and SetNaviResolver
 * replaces under ResolverLock.
 */
#include "messaging/engine/NaviHttp.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <optional>

#include "messaging/wire/ResultCodes.h"
#include "messaging/engine/SocketAddress.h"

namespace Kestwin {

namespace {

// Explicit ranges keep the answer independent of the locale. strchr also finds the terminating
// zero of its string, so a zero byte has to be excluded or it would pass unencoded.
bool IsUnreserved(unsigned char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    return std::strchr("-_.!~*'()", c) != nullptr && c != '\0';
}

std::mutex& ResolverLock() {
    static std::mutex lock;
    return lock;
}
NaviResolver& InstalledResolver() {
    // Never destroyed: the engine's threads may still reach it while the process exits.
    static auto* resolver = new NaviResolver();
    return *resolver;
}

bool DefaultResolve(const std::string& host, std::string& address) {
    std::optional<std::string> found = SocketAddress::ResolveIPv4(host);
    if (!found) return false;
    address = *found;
    return true;
}

// The navigation socket connected to address:port: the socket, or -1 and
// kSocketCreateFailed (no socket) or kNaviConnectFailed (no connection) in *failure.
int Connect(const std::string& address, int port, int* failure) {
    bool created = false;
    int fd = ConnectBlocking(SocketAddress(address, static_cast<uint16_t>(port)), kNaviSocketTimeoutSeconds, &created);
    // Both failures come back as -1; only created tells them apart. An address that is not dotted
    // IPv4 counts as a failed connection, because ConnectBlocking makes the socket before it
    // checks the address, so NaviHttpPost may resolve the name afresh for it.
    if (fd < 0) *failure = created ? ResultCode::kNaviConnectFailed : ResultCode::kSocketCreateFailed;
    return fd;
}

}  // namespace

std::string NaviPercentEncode(std::string_view text) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size() * 3);
    // The bytes must be unsigned: as a negative char, 0xE4 would index outside kHex. Here it gives
    // kHex[14] and kHex[4], so "%E4".
    for (unsigned char c : text) {
        if (IsUnreserved(c)) {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 0x0F]);
        }
    }
    return out;
}

std::string NaviBuildBody(std::string_view token) {
    return "token=" + NaviPercentEncode(token) + "&v=" + kNaviClientVersion;
}

std::string NaviBuildRequest(std::string_view hostName, std::string_view path, std::string_view body,
                             std::string_view appKey) {
    std::string head;
    head += "POST ";
    head += path;
    head += " HTTP/1.1\r\nHost: ";
    head += hostName;
    head +=
        "\r\nConnection: close\r\nAccept: text/html, text/xml, */*;\r\nUser-Agent: Kestwin\r\n"
        "Content-Length: ";
    head += std::to_string(body.size());
    head += "\r\nContent-type: application/x-www-form-urlencoded\r\nappId: ";
    head += appKey;
    head += "\r\n\r\n";
    head += body;
    return head;
}

int NaviHttpPost(const std::string& hostName, std::string& address, int port, const std::string& path,
                 const std::string& body, const std::string& appKey, std::string& reply, bool mayResolve) {
    int failure = 0;
    int fd = Connect(address, port, &failure);
    // Only a failed connection is worth a new address; without a socket, another address would not
    // help.
    if (fd < 0) {
        // A cached address may be stale: one fresh resolution, one more try.
        if (failure != ResultCode::kNaviConnectFailed || !mayResolve) return failure;
        std::string fresh;
        if (!NaviResolve(hostName, fresh)) return ResultCode::kNaviResolveFailed;
        // Handed back to the caller even if the second connect fails, so the caller's address is
        // then the fresh one.
        address = fresh;
        fd = Connect(address, port, &failure);
        if (fd < 0) return failure;
    }

    const std::string request = NaviBuildRequest(hostName, path, body, appKey);
    ssize_t sent;
    do {
        // MSG_NOSIGNAL turns a write to a closed connection into an error return; otherwise
        // SIGPIPE would by default end the process.
        sent = send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    } while (sent < 0 && errno == EINTR);
    if (sent <= 0) {
        close(fd);
        return ResultCode::kNaviSendFailed;
    }

    reply.clear();
    char piece[1024];
    for (;;) {
        ssize_t got = recv(fd, piece, sizeof piece, 0);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            close(fd);
            return ResultCode::kNaviReceiveFailed;
        }
        if (got == 0) break;
        // Checked before appending, so reply never grows past the bound. On this error, as on a
        // failed recv, the bytes collected so far stay in reply.
        if (reply.size() + static_cast<size_t>(got) > kNaviMaxReplyBytes) {
            close(fd);
            return ResultCode::kNaviReceiveFailed;
        }
        // Only the tail can newly complete the closing tag.
        size_t from = reply.size() >= 6 ? reply.size() - 6 : 0;
        reply.append(piece, static_cast<size_t>(got));
        // The tag has 7 bytes, so at most 6 of them arrived earlier: with 1000 bytes held, the
        // search starts at 994. A tag split by a chunk boundary is not found here; reading then
        // goes on until the peer closes, which the request's "Connection: close" asks for.
        if (reply.find("</navi>", from) != std::string::npos) break;
    }
    close(fd);
    return 0;
}

int NaviReplyStatus(std::string_view reply) {
    if (reply.substr(0, 5) != "HTTP/") return 0;
    size_t space = reply.find(' ');
    if (space == std::string_view::npos) return 0;
    int status = 0;
    // At most three digits are read. In "HTTP/1.1 200 OK" the space is at 8, so i runs from 9 to
    // 11 and status goes 2, 20, 200.
    for (size_t i = space + 1; i < reply.size() && i < space + 4; ++i) {
        char c = reply[i];
        if (c < '0' || c > '9') break;
        status = status * 10 + (c - '0');
    }
    return status;
}

int NaviReplyCode(std::string_view reply) {
    std::string text = NaviElementText(reply, "<code>", "</code>");
    size_t i = text.find_first_not_of(" \t\r\n");
    // A missing element and a blank one both end here, as NaviElementText returns an empty text
    // for the first.
    if (i == std::string::npos) return 0;
    bool negative = false;
    if (text[i] == '-' || text[i] == '+') negative = text[i++] == '-';
    long long value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        if (value > 1'000'000'000) break;  // no refusal code is that long
    }
    return static_cast<int>(negative ? -value : value);
}

std::string NaviDechunk(std::string_view body) {
    std::string out;
    size_t pos = 0;
    for (;;) {
        size_t eol = body.find("\r\n", pos);
        if (eol == std::string_view::npos) break;
        std::string_view line = body.substr(pos, eol - pos);
        // Nine hexadecimal digits are 36 bits, which a 64-bit size_t holds without overflow.
        if (line.empty() || line.size() > 9) break;
        size_t size = 0;
        for (char c : line) {
            int digit;
            if (c >= '0' && c <= '9')
                digit = c - '0';
            else if (c >= 'a' && c <= 'f')
                digit = c - 'a' + 10;
            else if (c >= 'A' && c <= 'F')
                digit = c - 'A' + 10;
            else
                return out;
            // "1A" gives 1, then 1 * 16 + 10 = 26.
            size = size * 16 + static_cast<size_t>(digit);
        }
        if (size == 0) break;
        pos = eol + 2;
        // A size beyond what arrived takes only what arrived.
        size_t take = std::min(size, body.size() - pos);
        out.append(body.substr(pos, take));
        if (take < size) break;
        pos += size;
        // Without CR LF right after the data the next size line cannot be located; the chunk just
        // appended is kept.
        if (body.substr(pos, 2) != "\r\n") break;
        pos += 2;
    }
    return out;
}

std::string NaviReplyText(std::string_view reply) {
    size_t headEnd = reply.find("\r\n\r\n");
    std::string_view head = headEnd == std::string_view::npos ? reply : reply.substr(0, headEnd);
    // Chunk size lines lie between the pieces of the text, so cutting out the span directly would
    // leave them inside it. This branch returns the whole joined body, not trimmed to the span.
    if (head.find("Transfer-Encoding: chunked") != std::string_view::npos) {
        if (headEnd == std::string_view::npos) return {};
        return NaviDechunk(reply.substr(headEnd + 4));
    }
    size_t open = reply.find("<navi>");
    if (open == std::string_view::npos) return {};
    size_t close = reply.find("</navi>", open);
    if (close == std::string_view::npos) return std::string(reply.substr(open));
    return std::string(reply.substr(open, close + 7 - open));
}

std::string NaviElementText(std::string_view text, std::string_view open, std::string_view close) {
    size_t begin = text.find(open);
    if (begin == std::string_view::npos) return {};
    begin += open.size();
    size_t end = text.find(close, begin);
    if (end == std::string_view::npos) return {};
    return std::string(text.substr(begin, end - begin));
}

bool NaviIsDottedHost(std::string_view host) {
    if (host.empty()) return false;
    for (char c : host)
        if (!(c == '.' || (c >= '0' && c <= '9'))) return false;
    return true;
}

bool NaviSplitUrl(std::string_view url, std::string& host, int& port, std::string& path) {
    size_t scheme = url.find("://");
    std::string_view rest = scheme == std::string_view::npos ? url : url.substr(scheme + 3);
    size_t slash = rest.find('/');
    // Without a slash the count is npos and substr takes all of rest; the host below relies on the
    // same when there is no colon.
    std::string_view authority = rest.substr(0, slash);
    path = slash == std::string_view::npos ? "/" : std::string(rest.substr(slash));
    size_t colon = authority.find(':');
    host = std::string(authority.substr(0, colon));
    port = 80;
    if (colon != std::string_view::npos) {
        std::string_view digits = authority.substr(colon + 1);
        // Five digits reach at most 99999, so value cannot overflow before the range check. On a
        // false return host and path are already overwritten and port is 80.
        if (digits.empty() || digits.size() > 5) return false;
        int value = 0;
        for (char c : digits) {
            if (c < '0' || c > '9') return false;
            value = value * 10 + (c - '0');
        }
        if (value < 1 || value > 65535) return false;
        port = value;
    }
    return !host.empty();
}

bool NaviResolve(const std::string& host, std::string& address) {
    NaviResolver resolver;
    {
        // The resolver is copied under the lock and run after its release, so a slow lookup does
        // not hold up SetNaviResolver. A lookup already under way keeps using the old resolver
        // after a replacement.
        std::lock_guard<std::mutex> guard(ResolverLock());
        resolver = InstalledResolver();
    }
    return resolver ? resolver(host, address) : DefaultResolve(host, address);
}

void SetNaviResolver(NaviResolver resolver) {
    std::lock_guard<std::mutex> guard(ResolverLock());
    InstalledResolver() = std::move(resolver);
}

}  // namespace Kestwin
