// PayloadDescriptorSet: the serialized protobuf descriptor set of the payload schema
// "CSMsg.proto" that the wire library carries inside itself, as one process-wide text of
// upper-case hexadecimal digits, with the file and package names it holds. The text is
// generated at build time and is constant; any thread may read it.
#pragma once

#include <string_view>

namespace Kestwin {

extern const char kPayloadDescriptorSetHex[];

inline constexpr std::string_view kPayloadProtoFile = "CSMsg.proto";
// Payload type names are this package, ".", and the message name.
inline constexpr std::string_view kPayloadPackage = "com.kwin.sdk";

}  // namespace Kestwin
