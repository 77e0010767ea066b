// ScriptLiteral: text made safe to paste into a script as a string literal. A
// result handed back into a page (the script bridge) goes through it, so that no
// character of the result can end the literal or the script around it: quotes,
// the backslash, line breaks, U+2028 and U+2029 (line terminators to a script
// parser), and "<" / ">" (so "</script>" never appears) are all written as escapes.
// Stateless; any thread.
#pragma once

#include <string>
#include <string_view>

namespace web {

class ScriptLiteral {
public:
    // 'text' as a single-quoted script string literal; "''" for empty text.
    // Invalid UTF-8 bytes are written as \u escapes of their byte value, so the
    // literal is always valid.
    static std::string quoted(std::string_view utf8);
};

}  // namespace web
