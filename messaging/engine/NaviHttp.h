// NaviHttp: the navigation request of the channel, written by hand over a plain TCP
// socket (one request per connection), and the pieces that read its reply: the status
// line, the refusal code of a 401/403 reply, de-chunking, and the span of the
// navigation text. Also the IPv4 name resolution the channel uses for the navigation
// host, replaceable by tests.
//
// Free functions without shared state apart from the resolver slot; any thread may
// call them (the channel thread does). Sizes that come from the network are bounded:
// a reply stops at kNaviMaxReplyBytes and no chunk is read past the bytes received.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace Kestwin {

// The version text the navigation body carries.
inline constexpr const char* kNaviClientVersion = "2.3.3";
// A reply longer than this is a receive error (30006): a navigation document is a
// few hundred bytes.
inline constexpr size_t kNaviMaxReplyBytes = 256 * 1024;
// Send and receive time-out of the navigation socket.
inline constexpr int kNaviSocketTimeoutSeconds = 30;

// Keeps ASCII letters, digits and "-_.!~*'()"; every other byte becomes "%" and two
// upper-case hexadecimal digits.
std::string NaviPercentEncode(std::string_view text);

// The request head and body, byte for byte as the navigation server expects them.
std::string NaviBuildRequest(std::string_view hostName, std::string_view path, std::string_view body,
                             std::string_view appKey);
// "token=<percent-encoded token>&v=2.3.3"
std::string NaviBuildBody(std::string_view token);

// Sends the request to address:port and reads the reply (until the peer closes or
// "</navi>" has arrived). `address` is the dotted IPv4 address of `hostName`; when
// `mayResolve` is set (the address came from the host cache file) and the connect
// fails, the host name is resolved once, `address` replaced and the connect retried.
// Returns 0, or 30010 (no socket), 30009 (no resolution), 30005 (connect refused),
// 30004 (nothing sent), 30006 (receive error or a reply over the size bound).
int NaviHttpPost(const std::string& hostName, std::string& address, int port, const std::string& path,
                 const std::string& body, const std::string& appKey, std::string& reply, bool mayResolve);

// The status after the first space of a status line that begins with "HTTP/"; 0 when
// the reply has none.
int NaviReplyStatus(std::string_view reply);
// The integer between "<code>" and "</code>"; 0 when absent.
int NaviReplyCode(std::string_view reply);
// The navigation text of a 200 reply: the de-chunked body when the head says
// "Transfer-Encoding: chunked", else the span from "<navi>" up to and including
// "</navi>" (to the end when "</navi>" is missing; empty without "<navi>").
std::string NaviReplyText(std::string_view reply);
// De-chunks a body: hexadecimal size lines of at most 9 characters, each followed by
// CR LF, that many bytes and CR LF, until a size of 0 or a line that is not such a
// size. A chunk is never read past the end of `body`.
std::string NaviDechunk(std::string_view body);

// The text between the first `open` and the next `close` after it; empty when either
// is missing.
std::string NaviElementText(std::string_view text, std::string_view open, std::string_view close);

// True for a host made only of digits and dots (used as an address as is).
bool NaviIsDottedHost(std::string_view host);

// Splits "http://host[:port]/path"; the port is 80 unless given, the path "/" when the
// URL has none. False when the URL has no host or a port that is not a number 1-65535.
bool NaviSplitUrl(std::string_view url, std::string& host, int& port, std::string& path);

// Resolves a host name to a dotted IPv4 address. The default uses getaddrinfo.
using NaviResolver = std::function<bool(const std::string& host, std::string& address)>;
bool NaviResolve(const std::string& host, std::string& address);
// Replaces the resolver (tests); an empty function restores the default.
void SetNaviResolver(NaviResolver resolver);

}  // namespace Kestwin
