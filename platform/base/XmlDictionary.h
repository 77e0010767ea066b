// XML read into nested dictionaries, the way server-sent XML (navigation replies) is
// consumed: each element becomes an object under its local name (namespace prefixes
// dropped), holding its attributes as texts, its child elements (several of one
// name become an array of objects, in document order) and its text content, trimmed
// of surrounding white space and line breaks, under kXmlTextKey when not empty.
// No DTD is processed and no external entity is resolved.
// Free functions; safe from any thread.
#pragma once

#include <optional>
#include <string_view>

#include "platform/base/JsonFwd.h"

namespace base {

inline constexpr const char* kXmlTextKey = "text";

// {"<root name>": {...}}; nullopt when the text is not well-formed XML.
std::optional<Json> xmlToDictionary(std::string_view xml);

}  // namespace base
