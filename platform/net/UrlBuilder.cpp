/*
 * Builds and takes apart query strings by percent-encoding. The builder methods append to url_ in
 * call order, with separator choosing the joining character before each item, and return the
 * builder so calls can be chained. The static functions keep no state: encodeComponent escapes a
 * single name or value, escapeAddress repairs a whole address without touching its delimiters, and
 * parseQuery reverses formEncode, except that it skips empty items.
 */
#include "platform/net/UrlBuilder.h"

namespace net {
namespace {

bool isUnreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~';
}

// Characters that may stand in a URL as they are: unreserved, gen-delims and
// sub-delims of RFC 3986. '%' is handled separately.
bool isUrlCharacter(unsigned char c) {
    if (isUnreserved(c)) return true;
    switch (c) {
        case ':':
        case '/':
        case '?':
        case '#':
        case '[':
        case ']':
        case '@':
        case '!':
        case '$':
        case '&':
        case '\'':
        case '(':
        case ')':
        case '*':
        case '+':
        case ',':
        case ';':
        case '=':
            return true;
        default:
            return false;
    }
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

void appendEscaped(std::string& out, unsigned char c) {
    static const char* kHex = "0123456789ABCDEF";
    out += '%';
    out += kHex[c >> 4];
    out += kHex[c & 15];
}

}  // namespace

UrlBuilder::UrlBuilder(std::string base) : url_(std::move(base)) {}

// Looks at what url_ ends with, so any base works: "p" gains "?", "p?a" gains "&", and "p?" or
// "p?a&" gains nothing.
void UrlBuilder::separator() {
    const auto q = url_.find('?');
    if (q == std::string::npos) {
        url_ += '?';
    } else if (q + 1 != url_.size() && url_.back() != '&') {
        url_ += '&';
    }
}

// Adds a bare key without "=", as in "p?key"; parseQuery reads such an item back with an empty
// value.
UrlBuilder& UrlBuilder::command(std::string_view key) {
    separator();
    url_ += encodeComponent(key);
    return *this;
}

UrlBuilder& UrlBuilder::query(std::string_view key, std::string_view value) {
    separator();
    url_ += encodeComponent(key);
    url_ += '=';
    url_ += encodeComponent(value);
    return *this;
}

UrlBuilder& UrlBuilder::query(const Params& params) {
    // Pairs go in as listed; a repeated key is added again, not replaced.
    for (const auto& [key, value] : params) query(key, value);
    return *this;
}

std::string UrlBuilder::encodeComponent(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (unsigned char c : text) {
        // Delimiters such as "&", "=" and "+" are escaped too, so a value cannot split the query.
        // A space becomes "%20", and a multi-byte UTF-8 character is escaped byte by byte.
        if (isUnreserved(c)) {
            out += static_cast<char>(c);
        } else {
            appendEscaped(out, c);
        }
    }
    return out;
}

std::string UrlBuilder::formEncode(const Params& params) {
    std::string out;
    for (const auto& [key, value] : params) {
        if (!out.empty()) out += '&';
        out += encodeComponent(key);
        out += '=';
        out += encodeComponent(value);
    }
    return out;
}

std::string UrlBuilder::escapeAddress(std::string_view address) {
    std::string out;
    out.reserve(address.size());
    for (size_t i = 0; i < address.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(address[i]);
        if (c == '%') {
            // Valid escapes are kept and a stray "%" becomes "%25", so "a b%20c%zz" gives
            // "a%20b%20c%25zz". Running it again on the result changes nothing.
            if (i + 2 < address.size() && hexValue(address[i + 1]) >= 0 && hexValue(address[i + 2]) >= 0) {
                out += '%';  // an escape already: keep it
            } else {
                appendEscaped(out, c);
            }
        } else if (isUrlCharacter(c)) {
            out += static_cast<char>(c);
        } else {
            appendEscaped(out, c);
        }
    }
    return out;
}

std::string UrlBuilder::decodeComponent(std::string_view text, bool plusAsSpace) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 && hexValue(text[i + 2]) >= 0) {
            // The decoded byte is not looked at again, so "%2541" gives "%41", not "A". A "%"
            // without two hex digits is copied as it stands.
            out += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
            i += 2;
        } else if (c == '+' && plusAsSpace) {
            out += ' ';
        } else {
            out += c;
        }
    }
    return out;
}

Params UrlBuilder::parseQuery(std::string_view query) {
    Params out;
    size_t start = 0;
    // The bound includes size() so a final empty item ends the loop normally: end becomes size()
    // and start moves one past it.
    while (start <= query.size()) {
        size_t end = query.find('&', start);
        if (end == std::string_view::npos) end = query.size();
        // Items are cut before decoding, so an escaped "%26" stays inside its value. "a&b=1&&c="
        // gives a with "", b with "1" and c with "".
        std::string_view item = query.substr(start, end - start);
        if (!item.empty()) {
            const size_t eq = item.find('=');
            if (eq == std::string_view::npos) {
                out.emplace_back(decodeComponent(item, true), std::string());
            } else {
                // Only the first "=" divides: "a=b=c" gives a with "b=c".
                out.emplace_back(decodeComponent(item.substr(0, eq), true), decodeComponent(item.substr(eq + 1), true));
            }
        }
        start = end + 1;
    }
    return out;
}

}  // namespace net
