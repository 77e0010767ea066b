/*
 * Splits an address into its parts and puts it together again. parse refuses unfit characters,
 * cuts the text with split, then checks and normalises the authority and path into a Url. For an
 * address with a hierarchy, resolve takes each part from the reference or from this address, joins
 * them with compose and sends the text back through parse, so the result meets the same rules as
 * an address parsed directly. fromFilePath also ends in parse, and filePath undoes its escaping.
 */
#include "platform/net/Url.h"

#include <cctype>
#include <vector>

#include "platform/net/UrlBuilder.h"

namespace net {
namespace {

bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isHex(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

std::string lower(std::string s) {
    // The cast matters: std::tolower is undefined for a negative char other than EOF.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Characters no address may hold as they are: spaces, controls, bytes outside
// ASCII, and the ones that end an attribute or a script string in a page. A "%"
// must start a valid escape.
bool plainAddressText(std::string_view s) {
    for (size_t i = 0; i < s.size(); ++i) {
        auto c = static_cast<unsigned char>(s[i]);
        if (c <= 0x20 || c >= 0x7f || c == '\\' || c == '"' || c == '<' || c == '>') return false;
        // The length test runs first, so "%4" at the end of the text is refused without reading
        // past it.
        if (c == '%' && (i + 2 >= s.size() || !isHex(s[i + 1]) || !isHex(s[i + 2]))) return false;
    }
    return true;
}

// A reference split as RFC 3986 appendix B does, without judging the parts.
struct Parts {
    std::optional<std::string> scheme;
    std::optional<std::string> authority;
    std::string path;
    std::optional<std::string> query;
    std::optional<std::string> fragment;
};

std::optional<std::string> schemeOf(std::string_view s) {
    size_t colon = s.find(':');
    if (colon == std::string_view::npos || colon == 0) return std::nullopt;
    // A colon after the first "/", "?" or "#" belongs to a later part: "a/b:c" has no scheme and
    // is a relative reference.
    if (s.find_first_of("/?#") < colon) return std::nullopt;
    if (!isAlpha(s[0])) return std::nullopt;
    for (size_t i = 1; i < colon; ++i) {
        char c = s[i];
        if (!isAlpha(c) && !isDigit(c) && c != '+' && c != '-' && c != '.') return std::nullopt;
    }
    return lower(std::string(s.substr(0, colon)));
}

Parts split(std::string_view s) {
    Parts p;
    if (auto scheme = schemeOf(s)) {
        p.scheme = scheme;
        s.remove_prefix(scheme->size() + 1);
    }
    // The fragment is cut before the query because a "?" after "#" is part of the fragment:
    // "p#a?b" has the fragment "a?b" and no query.
    if (size_t hash = s.find('#'); hash != std::string_view::npos) {
        p.fragment = std::string(s.substr(hash + 1));
        s = s.substr(0, hash);
    }
    if (size_t q = s.find('?'); q != std::string_view::npos) {
        p.query = std::string(s.substr(q + 1));
        s = s.substr(0, q);
    }
    if (s.substr(0, 2) == "//") {
        s.remove_prefix(2);
        size_t slash = s.find('/');
        // Without a slash the authority takes all that remains and the path is empty, as in
        // "//host".
        p.authority = std::string(s.substr(0, slash));
        s = slash == std::string_view::npos ? std::string_view() : s.substr(slash);
    }
    p.path = std::string(s);
    return p;
}

// RFC 3986 5.2.4.
std::string removeDotSegments(std::string_view in) {
    // Keeps the surviving segments as a stack: a plain segment is pushed, "." is skipped and ".."
    // pops one, or does nothing at the root. "/a/b/../c" pushes a and b, pops b, pushes c and
    // gives "/a/c". Empty segments are pushed like others, so the double slash in "//pallido/page"
    // survives. The views point into the input, which must outlive the loop and the join.
    std::vector<std::string_view> out;
    bool absolute = !in.empty() && in[0] == '/';
    std::string_view rest = absolute ? in.substr(1) : in;
    bool trailingSlash = false;
    while (true) {
        size_t slash = rest.find('/');
        std::string_view seg = rest.substr(0, slash);
        bool last = slash == std::string_view::npos;
        if (seg == ".") {
            trailingSlash = last;
        } else if (seg == "..") {
            if (!out.empty()) out.pop_back();
            // A closing ".." names a directory, so the result ends in a slash: "/a/b/.." gives
            // "/a/".
            trailingSlash = last;
        } else {
            out.push_back(seg);
            trailingSlash = false;
        }
        if (last) break;
        rest = rest.substr(slash + 1);
    }
    std::string result = absolute ? "/" : "";
    for (size_t i = 0; i < out.size(); ++i) {
        if (i) result += '/';
        result += out[i];
    }
    if (trailingSlash && !out.empty() && !out.back().empty()) result += '/';
    return result;
}

std::string compose(const Parts& p) {
    std::string s;
    // Each mark is written when its part is present, even if empty, so "p?" keeps its "?" and
    // stays distinct from "p".
    if (p.scheme) s += *p.scheme + ":";
    if (p.authority) s += "//" + *p.authority;
    s += p.path;
    if (p.query) s += "?" + *p.query;
    if (p.fragment) s += "#" + *p.fragment;
    return s;
}

bool hostChar(char c) {
    // "%" is allowed since plainAddressText has already checked the escapes. ":" is left out, so a
    // host with a stray colon fails.
    return isAlpha(c) || isDigit(c) || std::string_view("-._~!$&'()*+,;=%").find(c) != std::string_view::npos;
}

// Keeps "/" so the path's segments stay apart, and escapes "?", "#" and "%" so that a file name
// holding them is not cut or decoded as something else: "/a?50%" becomes "/a%3F50%25".
std::string escapePath(std::string_view path) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (char ch : path) {
        auto c = static_cast<unsigned char>(ch);
        if (isAlpha(ch) || isDigit(ch) || std::string_view("-._~/!$&'()*+,;=:@").find(ch) != std::string_view::npos) {
            out += ch;
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

}  // namespace

std::optional<Url> Url::parse(std::string_view text) {
    if (!plainAddressText(text)) return std::nullopt;
    Parts p = split(text);
    if (!p.scheme) return std::nullopt;
    Url url;
    url.scheme_ = *p.scheme;
    // For these schemes the host is lowered and an empty path becomes "/"; other schemes keep both
    // as written.
    bool special = url.isHttp() || url.isFile();
    if (p.authority) {
        url.hasAuthority_ = true;
        std::string_view auth = *p.authority;
        // The last "@" ends the user info, so an earlier one stays inside it and the host is what
        // follows the last.
        if (size_t at = auth.rfind('@'); at != std::string_view::npos) {
            url.userInfo_ = std::string(auth.substr(0, at));
            auth.remove_prefix(at + 1);
        }
        std::string_view host = auth;
        std::string_view port;
        if (!auth.empty() && auth[0] == '[') {
            // A bracketed IPv6 address holds colons of its own, so the port is looked for only
            // after the "]"; the brackets stay in host_.
            size_t close = auth.find(']');
            if (close == std::string_view::npos) return std::nullopt;
            host = auth.substr(0, close + 1);
            for (char c : host.substr(1, host.size() - 2))
                if (!isHex(c) && c != ':' && c != '.') return std::nullopt;
            std::string_view after = auth.substr(close + 1);
            if (!after.empty()) {
                if (after[0] != ':') return std::nullopt;
                port = after.substr(1);
            }
        } else if (size_t colon = auth.rfind(':'); colon != std::string_view::npos) {
            // Splitting at the last colon leaves any earlier one in the host, where hostChar
            // refuses it: "a:b:80" gives the host "a:b" and no Url.
            host = auth.substr(0, colon);
            port = auth.substr(colon + 1);
            for (char c : host)
                if (!hostChar(c)) return std::nullopt;
        } else {
            for (char c : host)
                if (!hostChar(c)) return std::nullopt;
        }
        if (!port.empty()) {
            // At most five digits keeps value at 99999 or below, so the sum cannot overflow before
            // the range check.
            if (port.size() > 5) return std::nullopt;
            int value = 0;
            for (char c : port) {
                if (!isDigit(c)) return std::nullopt;
                value = value * 10 + (c - '0');
            }
            if (value > 65535) return std::nullopt;
            url.port_ = value;
        }
        url.host_ = special ? lower(std::string(host)) : std::string(host);
    }
    if (url.isHttp() && (!url.hasAuthority_ || url.host_.empty())) return std::nullopt;
    if (url.isFile() && !url.hasAuthority_) return std::nullopt;
    url.path_ = p.path;
    if (url.hasAuthority_ && !url.path_.empty() && url.path_[0] != '/') return std::nullopt;
    if (special && url.path_.empty()) url.path_ = "/";
    // An opaque path, such as "blank" in "about:blank", has no segments to resolve and is left
    // alone.
    if (url.hasAuthority_ || (!url.path_.empty() && url.path_[0] == '/')) url.path_ = removeDotSegments(url.path_);
    url.query_ = p.query;
    url.fragment_ = p.fragment;
    return url;
}

std::optional<Url> Url::resolve(std::string_view reference) const {
    if (!plainAddressText(reference)) return std::nullopt;
    Parts r = split(reference);
    if (r.scheme) return parse(reference);
    bool hierarchical = hasAuthority_ || (!path_.empty() && path_[0] == '/');
    Parts t;
    t.scheme = scheme_;
    // The fragment comes from the reference alone; this address's own is dropped even when the
    // reference is empty.
    t.fragment = r.fragment;
    if (!hierarchical) {
        // An opaque address ("about:blank") only takes a new fragment.
        if (!r.authority && r.path.empty() && !r.query) {
            Url u = *this;
            u.fragment_ = r.fragment;
            return u;
        }
        return std::nullopt;
    }
    std::optional<std::string> baseAuthority;
    if (hasAuthority_) {
        std::string a = userInfo_ ? *userInfo_ + "@" : "";
        a += host_;
        if (port_) a += ":" + std::to_string(*port_);
        baseAuthority = a;
    }
    if (r.authority) {
        t.authority = r.authority;
        t.path = removeDotSegments(r.path);
        t.query = r.query;
    } else {
        t.authority = baseAuthority;
        if (r.path.empty()) {
            t.path = path_;
            // With an empty path, "?q" replaces the query, while "#f" or an empty reference keeps
            // the one this address has.
            t.query = r.query ? r.query : query_;
        } else {
            if (r.path[0] == '/') {
                t.path = removeDotSegments(r.path);
            } else {
                std::string merged;
                if (hasAuthority_ && path_.empty()) {
                    merged = "/" + r.path;
                } else {
                    size_t slash = path_.rfind('/');
                    // The reference replaces what follows the last slash: "//pallido/page" with
                    // "x.html" gives "//pallido/x.html".
                    merged = (slash == std::string::npos ? std::string() : path_.substr(0, slash + 1)) + r.path;
                }
                t.path = removeDotSegments(merged);
            }
            t.query = r.query;
        }
    }
    // Parsing again checks and normalises an authority the reference brought: "//h:99999" fails
    // here.
    return parse(compose(t));
}

int Url::effectivePort() const {
    if (port_) return *port_;
    if (scheme_ == "http") return 80;
    if (scheme_ == "https") return 443;
    return -1;
}

std::string Url::str() const {
    std::string s = withoutFragment();
    if (fragment_) s += "#" + *fragment_;
    return s;
}

std::string Url::withoutFragment() const {
    std::string s = scheme_ + ":";
    if (hasAuthority_) {
        s += "//";
        if (userInfo_) s += *userInfo_ + "@";
        s += host_;
        if (port_) s += ":" + std::to_string(*port_);
    }
    s += path_;
    if (query_) s += "?" + *query_;
    return s;
}

std::string Url::filePath() const {
    if (!isFile()) return {};
    // false keeps a "+" as it is: in a path it is an ordinary character, not a space.
    return UrlBuilder::decodeComponent(path_, false);
}

std::optional<Url> Url::fromFilePath(std::string_view absolutePath) {
    if (absolutePath.empty() || absolutePath[0] != '/') return std::nullopt;
    // The path's own leading slash follows the "//", which leaves the host empty. parse then
    // removes dot segments, so "/a/../b" comes back from filePath as "/b".
    return parse("file://" + escapePath(absolutePath));
}

}  // namespace net
