/*
 * Text is screened for nesting before the parser sees it, then parsed and kept only when its top
 * level is an object or an array; writing dumps a value and turns an exception into an empty
 * result.
 */
#include "messaging/client/KWJSONConverter.h"

#include "platform/base/Json.h"

namespace {

// Deepest bracket nesting outside strings, so a hostile body is refused before the
// parser recurses into it.
bool withinDepth(std::string_view text, int limit) {
    int depth = 0;
    // Brackets inside strings do not count; a backslash there skips the next character, so an
    // escaped quote does not end the string.
    bool inString = false;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (inString) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '{' || c == '[') {
            // With a limit of 64, the 65th bracket open at once refuses the text.
            if (++depth > limit) return false;
        } else if (c == '}' || c == ']') {
            --depth;
        }
    }
    return true;
}

}  // namespace

std::optional<base::Json> KWJSONConverter::jsonObject(std::string_view text) {
    if (!withinDepth(text, kMaxDepth)) return std::nullopt;
    auto value = base::parseJson(text);
    if (!value || !(value->is_object() || value->is_array())) return std::nullopt;
    return value;
}

std::optional<std::string> KWJSONConverter::createJSONStringFromData(const base::Json& value) {
    try {
        return value.dump();
    } catch (const base::Json::exception&) {
        return std::nullopt;
    }
}
