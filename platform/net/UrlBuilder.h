// UrlBuilder: the one place request addresses are put together.
//
// Every query value is percent-encoded as a value (UTF-8; only the RFC 3986
// unreserved characters "A-Z a-z 0-9 - . _ ~" stay as they are), so a token or id
// holding "&", "=", "+", "#" or Chinese text arrives as data and cannot add or
// change fields. Plain values (hex tokens, numeric ids) give the same bytes as
// plain concatenation.
//
//   std::string url = net::UrlBuilder(base + "/pallido/mobile/Common.action")
//                         .command("getChatToken")          // bare key
//                         .query("tokenId", token)          // key=encoded value
//                         .str();
//
// escapeAddress() makes an address that came from a server usable as a URL without
// changing one that already is: characters a URL may hold (including valid "%XX"
// sequences) stay, everything else is percent-encoded as UTF-8. Applying it twice
// gives the same text as applying it once.
//
// A value type: any thread, no shared state.
#pragma once
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace net {

using Params = std::vector<std::pair<std::string, std::string>>;

class UrlBuilder {
public:
    // `base` is an address with or without a query ("...Common.action" or
    // "...StudentLogin.action?iosLogin=&tokenId="); it is taken as given.
    explicit UrlBuilder(std::string base);

    // Appends a bare key ("getChatToken"): the command of a request.
    UrlBuilder& command(std::string_view key);
    // Appends key=value with the value percent-encoded; an empty value gives "key=".
    UrlBuilder& query(std::string_view key, std::string_view value);
    UrlBuilder& query(const Params& params);

    const std::string& str() const { return url_; }

    // Percent-encodes everything but the unreserved characters.
    static std::string encodeComponent(std::string_view text);
    // "a=1&b=%E4%BD%A0" from ordered pairs (application/x-www-form-urlencoded).
    static std::string formEncode(const Params& params);
    // Idempotent escaping of a whole address (see above).
    static std::string escapeAddress(std::string_view address);
    // Undoes percent-encoding; invalid "%" sequences are kept as they are. With
    // plusAsSpace (form bodies and queries) "+" reads as a space.
    static std::string decodeComponent(std::string_view text, bool plusAsSpace);
    // Splits "a=1&b&c=" into decoded pairs in order; empty items ("&&") are skipped;
    // a bare key gives an empty value.
    static Params parseQuery(std::string_view query);

private:
    void separator();
    std::string url_;
};

}  // namespace net
