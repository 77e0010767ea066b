// JSON values and the loose reading rules of server replies.
//
// Replies may give a number where text is expected and the other way round. The
// readers here apply one rule everywhere:
//   - intValue: a text gives its leading decimal integer (leading blanks skipped,
//     optional sign, digits up to the first other character), 0 when there is none;
//     a number gives its value (a fraction is cut towards zero); booleans are 1 and
//     0; anything else is 0. Results saturate at the range of the type.
//   - stringValue: a text is itself; a number is its decimal text (integers as
//     digits, other values in the shortest form that reads back the same, "3.5");
//     booleans are "1" and "0"; null, arrays and objects are absent.
// Free functions; safe from any thread.
//
// This header declares the type and the readers only, so headers can name base::Json
// without compiling the JSON library; code that builds, reads or stores values
// includes platform/base/Json.h.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace base {

using Json = nlohmann::ordered_json;

// nullopt when the text is not well-formed JSON.
std::optional<Json> parseJson(std::string_view text);

long long intValue(const Json& value);
long long intValue(const Json& dict, std::string_view key);
// The same reading saturated to the signed 32-bit range.
int32_t int32Value(const Json& value);
int32_t int32Value(const Json& dict, std::string_view key);
// Leading decimal integer of a text, as intValue reads it.
long long leadingInteger(std::string_view text);

std::optional<std::string> stringValue(const Json& value);
std::optional<std::string> stringValue(const Json& dict, std::string_view key);
// stringValue, or "" when absent.
std::string stringOrEmpty(const Json& dict, std::string_view key);

// A text's leading decimal number ("3.5abc" -> 3.5, none -> 0); numbers as they
// are; booleans 1 and 0; anything else 0.
double doubleValue(const Json& value);
double doubleValue(const Json& dict, std::string_view key);

// The member `key` of an object, or null when `dict` is not an object or lacks it.
const Json* member(const Json& dict, std::string_view key);
// A member that is an array (empty when missing or of another kind), and one that
// is an object.
const Json& arrayMember(const Json& dict, std::string_view key);
const Json& objectMember(const Json& dict, std::string_view key);

// The decimal text of a number as stringValue writes it.
std::string numberText(double value);

// Loose boolean: a boolean as it is; a number is true when not zero; a text is true
// when, after leading blanks, an optional sign and leading zeros, it starts with
// "Y", "y", "T", "t" or a digit 1-9 ("YES", "true", "1", "007"); anything else is false.
bool boolValue(const Json& value);
bool boolValue(const Json& dict, std::string_view key);

// stringValue, except that an object or an array is read as its compact JSON text
// (services send nested objects where a text is expected); null stays absent.
std::optional<std::string> stringOrJsonText(const Json& value);
std::optional<std::string> stringOrJsonText(const Json& dict, std::string_view key);

}  // namespace base
