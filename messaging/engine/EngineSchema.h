// EngineSchema: the payload schema the engine carries inside itself, as one
// process-wide text of upper-case hexadecimal digits (a serialized descriptor set
// holding the one file "CSMsg.proto"). The text is generated at build time and is
// constant; any thread may read it.
#pragma once

#include <string_view>

namespace Kestwin {

extern const char kEngineSchemaHex[];

inline constexpr std::string_view kEngineSchemaFile = "CSMsg.proto";
// Payload type names are this package, ".", and the message name.
inline constexpr std::string_view kEngineSchemaPackage = "com.kwin.sdk";

}  // namespace Kestwin
