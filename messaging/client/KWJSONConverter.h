// KWJSONConverter: the client library's JSON text functions. Bodies of messages are
// compact UTF-8 JSON; a text is read only when its top level is an object or an
// array, and a document nested deeper than kMaxDepth is refused (it comes from other
// users' clients). Stateless; any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/base/Json.h"

class KWJSONConverter {
public:
    static constexpr int kMaxDepth = 64;

    // The decoded value of a text whose top level is an object or an array; nothing
    // for anything else (other top levels, bad text, too deep).
    static std::optional<base::Json> jsonObject(std::string_view text);
    // Compact JSON text; nothing when the value cannot be written (text that is not
    // UTF-8).
    static std::optional<std::string> createJSONStringFromData(const base::Json& value);
    static std::optional<std::string> jsonStringWithDictionary(const base::Json& value) {
        return createJSONStringFromData(value);
    }
    static std::optional<std::string> jsonStringWithArray(const base::Json& value) {
        return createJSONStringFromData(value);
    }
    static std::optional<base::Json> dictionaryWithJSONString(std::string_view text) { return jsonObject(text); }
};
