// Digest: the MD5 message digest (RFC 1321) written as 32 lower-case hexadecimal
// digits, for names and tags made from outside text (cache file names, frame tags,
// token digests). Stateless; any thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace base {

std::string md5Hex(const void* data, size_t length);
std::string md5Hex(std::string_view text);

}  // namespace base
