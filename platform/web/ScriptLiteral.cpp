/*
 * Turns text into a single-quoted script literal in one pass over its bytes. ASCII is copied or
 * escaped byte by byte; anything higher is first checked as a UTF-8 sequence and copied whole when
 * valid. A byte that starts no valid sequence is escaped alone, and the pass resumes at the very
 * next byte.
 */
#include "platform/web/ScriptLiteral.h"

#include <cstdint>
#include <cstdio>

namespace web {
namespace {

void escapeUnit(std::string& out, uint32_t unit) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "\\u%04X", static_cast<unsigned>(unit));
    out += buf;
}

// Length of the valid UTF-8 sequence at `s[i]`, or 0.
size_t sequenceLength(std::string_view s, size_t i, uint32_t* code) {
    auto b = static_cast<unsigned char>(s[i]);
    // 0x80 to 0xC1 cannot start a sequence: they are continuation bytes or leads of overlong
    // two-byte forms.
    size_t n = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC2 ? 2 : 0;
    if (n == 0 || b > 0xF4 || i + n > s.size()) return 0;
    // Keeps the lead byte's payload: five bits for n = 2, four for 3, three for 4.
    uint32_t c = b & (0x3F >> (n - 1));
    for (size_t k = 1; k < n; ++k) {
        auto t = static_cast<unsigned char>(s[i + k]);
        if ((t & 0xC0) != 0x80) return 0;
        c = (c << 6) | (t & 0x3F);
    }
    // Refuses overlong forms (E0 80 80 would decode to 0), surrogates and values past U+10FFFF.
    if ((n == 3 && c < 0x800) || (n == 4 && (c < 0x10000 || c > 0x10FFFF)) || (c >= 0xD800 && c <= 0xDFFF)) return 0;
    *code = c;
    return n;
}

}  // namespace

std::string ScriptLiteral::quoted(std::string_view s) {
    std::string out = "'";
    for (size_t i = 0; i < s.size();) {
        auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            switch (c) {
                case '\'':
                    out += "\\'";
                    break;
                case '"':
                    out += "\\\"";
                    break;
                case '\\':
                    out += "\\\\";
                    break;
                case '\n':
                    out += "\\n";
                    break;
                case '\r':
                    out += "\\r";
                    break;
                case '\t':
                    out += "\\t";
                    break;
                case '<':
                case '>':
                    escapeUnit(out, c);
                    break;
                default:
                    if (c < 0x20 || c == 0x7F)
                        escapeUnit(out, c);
                    else
                        out += static_cast<char>(c);
            }
            ++i;
            continue;
        }
        uint32_t code = 0;
        size_t n = sequenceLength(s, i, &code);
        if (n == 0) {
            escapeUnit(out, c);
            ++i;
            continue;
        }
        if (code == 0x2028 || code == 0x2029)
            escapeUnit(out, code);
        else
            out.append(s.substr(i, n));
        i += n;
    }
    out += "'";
    return out;
}

}  // namespace web
