/*
 * Turns JSON text into values and reads them loosely, so a number sent as text, or a text sent as
 * a number, still gives a usable result. parseJson counts the nesting before it parses and reports
 * failure as nullopt, not as an exception. The readers of a single value switch on its stored
 * kind. The dictionary forms find the key through member and fall back to a default when it is
 * missing. Only constants are kept between calls, and no call depends on an earlier one.
 */
#include "platform/base/Json.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace base {

namespace {
// Outside documents (server replies, settings, configuration, sample data) nest a few
// levels; a deeper one is refused as malformed rather than risking the stack.
constexpr int kMaxJsonDepth = 256;

// Arrays and objects open deeper than the limit anywhere outside a string. Counted
// on the text before parsing, since copying or printing a parsed value recurses
// once per level.
bool nestsDeeperThan(std::string_view text, int limit) {
    int depth = 0;
    bool inString = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\') {
                // Skips the escaped character, so \" does not end the string, while in \\" the two
                // backslashes go together and the quote does end it.
                ++i;
            } else if (c == '"') {
                inString = false;
            }
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            // The count goes up before the comparison: with a limit of 256, the 256th open bracket
            // passes and the 257th stops the scan.
            if (++depth > limit) return true;
        } else if (c == ']' || c == '}') {
            // Kinds of bracket are not matched here, and a stray closer can take the depth below
            // zero; the parser refuses such text anyway.
            --depth;
        }
    }
    return false;
}
}  // namespace

std::optional<Json> parseJson(std::string_view text) {
    if (nestsDeeperThan(text, kMaxJsonDepth)) return std::nullopt;
    Json value = Json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
    // With exceptions off, malformed text comes back as a discarded value. The text null is valid
    // and gives a null value, not nullopt.
    if (value.is_discarded()) return std::nullopt;
    return std::optional<Json>(std::move(value));
}

namespace {
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

long long saturate(double v) {
    if (std::isnan(v)) return 0;
    // The bound is 2^63, one above the largest long long, which a double cannot hold exactly.
    // Casting a value outside the range is undefined, so both ends are caught before the cast.
    if (v >= 9.2233720368547758e18) return std::numeric_limits<long long>::max();
    if (v <= -9.2233720368547758e18) return std::numeric_limits<long long>::min();
    return static_cast<long long>(v);  // cuts towards zero
}

int32_t to32(long long v) {
    if (v > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    if (v < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(v);
}

const Json& nullJson() {
    static const Json n;
    return n;
}
}  // namespace

long long leadingInteger(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && isBlank(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    // Accumulate as a negative number so the minimum value fits.
    const long long min = std::numeric_limits<long long>::min();
    long long acc = 0;
    bool overflow = false;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        int d = text[i] - '0';
        if (!overflow) {
            // Tests whether acc * 10 - d would fall below min without computing it. With acc at
            // -922337203685477580, digit 8 gives exactly min and is taken; for digit 9 the bound
            // becomes -922337203685477579, acc is below it, and overflow is set.
            if (acc < (min + d) / 10) {
                overflow = true;
            } else {
                acc = acc * 10 - d;
            }
        }
    }
    if (overflow) return negative ? min : std::numeric_limits<long long>::max();
    if (negative) return acc;
    // min has no positive counterpart, so 9223372036854775808 without a minus saturates here and
    // not through the overflow flag.
    return acc == min ? std::numeric_limits<long long>::max() : -acc;
}

long long intValue(const Json& value) {
    switch (value.type()) {
        case Json::value_t::string:
            return leadingInteger(value.get_ref<const std::string&>());
        case Json::value_t::number_integer:
            return value.get<long long>();
        case Json::value_t::number_unsigned: {
            auto u = value.get<unsigned long long>();
            // Compared in the unsigned type: casting first would turn values above the signed
            // range negative.
            return u > static_cast<unsigned long long>(std::numeric_limits<long long>::max())
                       ? std::numeric_limits<long long>::max()
                       : static_cast<long long>(u);
        }
        case Json::value_t::number_float:
            return saturate(value.get<double>());
        case Json::value_t::boolean:
            return value.get<bool>() ? 1 : 0;
        default:
            return 0;
    }
}

int32_t int32Value(const Json& value) { return to32(intValue(value)); }

std::string numberText(double value) {
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    if (value == 0) return "0";  // also -0
    // Whole values under 1e15 fit a long long exactly and are written as digits; to_chars picks
    // the shorter form and would write 100000 as 1e+05.
    if (std::trunc(value) == value && std::fabs(value) < 1e15) {
        return std::to_string(static_cast<long long>(value));
    }
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, res.ptr);
}

std::optional<std::string> stringValue(const Json& value) {
    switch (value.type()) {
        case Json::value_t::string:
            return value.get<std::string>();
        case Json::value_t::number_integer:
            return std::to_string(value.get<long long>());
        case Json::value_t::number_unsigned:
            return std::to_string(value.get<unsigned long long>());
        case Json::value_t::number_float:
            return numberText(value.get<double>());
        case Json::value_t::boolean:
            return std::string(value.get<bool>() ? "1" : "0");
        default:
            return std::nullopt;
    }
}

double doubleValue(const Json& value) {
    switch (value.type()) {
        case Json::value_t::string: {
            const std::string& s = value.get_ref<const std::string&>();
            size_t i = 0;
            while (i < s.size() && isBlank(s[i])) ++i;
            size_t start = i;
            // from_chars accepts a minus but neither a plus nor leading blanks, so both are
            // stepped over first.
            if (i < s.size() && s[i] == '+') ++i, ++start;
            double out = 0;
            auto res = std::from_chars(s.data() + start, s.data() + s.size(), out);
            // ec is also set when the number is out of range for a double, so such a text reads as
            // 0.
            return res.ec == std::errc() ? out : 0.0;
        }
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned:
        case Json::value_t::number_float:
            return value.get<double>();
        case Json::value_t::boolean:
            return value.get<bool>() ? 1.0 : 0.0;
        default:
            return 0;
    }
}

const Json* member(const Json& dict, std::string_view key) {
    if (!dict.is_object()) return nullptr;
    auto it = dict.find(key);
    // The pointer leads into dict, so it lasts only while dict lives and is not changed. A key
    // holding null gives a pointer to that null value, not nullptr.
    return it == dict.end() ? nullptr : &*it;
}

const Json& arrayMember(const Json& dict, std::string_view key) {
    // One constant serves every miss, so that reference stays valid after the call; a member that
    // was found still belongs to dict.
    static const Json empty = Json::array();
    const Json* m = member(dict, key);
    return m && m->is_array() ? *m : empty;
}

const Json& objectMember(const Json& dict, std::string_view key) {
    static const Json empty = Json::object();
    const Json* m = member(dict, key);
    return m && m->is_object() ? *m : empty;
}

long long intValue(const Json& dict, std::string_view key) {
    const Json* m = member(dict, key);
    return intValue(m ? *m : nullJson());
}

int32_t int32Value(const Json& dict, std::string_view key) { return to32(intValue(dict, key)); }

std::optional<std::string> stringValue(const Json& dict, std::string_view key) {
    const Json* m = member(dict, key);
    return m ? stringValue(*m) : std::nullopt;
}

std::string stringOrEmpty(const Json& dict, std::string_view key) {
    return stringValue(dict, key).value_or(std::string());
}

double doubleValue(const Json& dict, std::string_view key) {
    const Json* m = member(dict, key);
    return m ? doubleValue(*m) : 0.0;
}

bool boolValue(const Json& value) {
    switch (value.type()) {
        case Json::value_t::boolean:
            return value.get<bool>();
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned:
        case Json::value_t::number_float:
            return value.get<double>() != 0;
        case Json::value_t::string: {
            const std::string& s = value.get_ref<const std::string&>();
            size_t i = 0;
            while (i < s.size() && isBlank(s[i])) ++i;
            if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
            while (i < s.size() && s[i] == '0') ++i;
            // Nothing is left of an empty text, of blanks, or of zeros alone such as "000". The
            // check also keeps s[i] below in range.
            if (i == s.size()) return false;
            const char c = s[i];
            return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
        }
        default:
            return false;
    }
}

bool boolValue(const Json& dict, std::string_view key) {
    const Json* m = member(dict, key);
    return m && boolValue(*m);
}

std::optional<std::string> stringOrJsonText(const Json& value) {
    // Keys are written in their stored order, since Json is the ordered type. dump throws on a
    // text that is not valid UTF-8.
    if (value.is_object() || value.is_array()) return value.dump();
    return stringValue(value);
}

std::optional<std::string> stringOrJsonText(const Json& dict, std::string_view key) {
    const Json* m = member(dict, key);
    return m ? stringOrJsonText(*m) : std::nullopt;
}

}  // namespace base
