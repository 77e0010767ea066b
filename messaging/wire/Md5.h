// Md5: the MD5 message digest (RFC 1321) written as 32 lower-case hexadecimal digits.
// Used for the frame tag, the query digest, the group hash, the public-service stamps
// and the token digest. Stateless; any thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace Kestwin {

std::string Md5Hex(const void* data, size_t length);
std::string Md5Hex(std::string_view text);

}  // namespace Kestwin
