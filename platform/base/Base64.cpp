/*
 * Turns bytes into Base64 text and back by moving 24 bits at a time through one integer, three
 * bytes on one side and four six-bit values on the other. The decoding table is derived from the
 * encoding alphabet, so the two directions cannot disagree.
 */
#include "platform/base/Base64.h"

#include <array>

namespace base {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
// Both marks lie above 63, so neither can be mistaken for a character's six-bit value.
constexpr unsigned char kSkip = 64;
constexpr unsigned char kInvalid = 127;

// Built at compile time, so no reader ever sees it half made.
constexpr std::array<unsigned char, 256> kValues = [] {
    std::array<unsigned char, 256> t{};
    for (auto& v : t) v = kInvalid;
    for (unsigned char i = 0; i < 64; ++i) t[static_cast<unsigned char>(kAlphabet[i])] = i;
    for (char c : {' ', '\t', '\n', '\r', '\f', '\v', '='}) t[static_cast<unsigned char>(c)] = kSkip;
    return t;
}();

}  // namespace

std::string base64Encode(std::string_view bytes) {
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const unsigned v = static_cast<unsigned char>(bytes[i]) << 16 | static_cast<unsigned char>(bytes[i + 1]) << 8 |
                           static_cast<unsigned char>(bytes[i + 2]);
        out += kAlphabet[v >> 18];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += kAlphabet[v & 63];
    }
    const size_t rest = bytes.size() - i;
    // A lone "a" (0x61) gives the values 24 and 16, written "YQ=="; the bits a missing byte would
    // fill stay zero.
    if (rest) {
        unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
        if (rest == 2) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        out += kAlphabet[v >> 18];
        out += kAlphabet[(v >> 12) & 63];
        out += rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

std::optional<std::string> base64Decode(std::string_view text) {
    std::string out;
    out.reserve(text.size() / 4 * 3);
    unsigned acc = 0;
    int count = 0;
    for (char ch : text) {
        // Where char is signed, a byte above 127 would be a negative index without the cast; with
        // it the byte finds kInvalid.
        const unsigned char v = kValues[static_cast<unsigned char>(ch)];
        if (v == kSkip) continue;
        if (v == kInvalid) return std::nullopt;
        acc = acc << 6 | v;
        if (++count == 4) {
            out += static_cast<char>(acc >> 16);
            out += static_cast<char>(acc >> 8);
            out += static_cast<char>(acc);
            acc = 0;
            count = 0;
        }
    }
    if (count == 1) return std::nullopt;
    // Two characters carry 12 bits and the lowest 4 are dropped, whatever they hold: "YQ" is 24 <<
    // 6 | 16 = 1552, and 1552 >> 4 is 97, "a".
    if (count == 2) out += static_cast<char>(acc >> 4);
    if (count == 3) {
        out += static_cast<char>(acc >> 10);
        out += static_cast<char>(acc >> 2);
    }
    return out;
}

}  // namespace base
