/*
 * Both overloads hand their input unchanged to the base digest and return its text.
 */
#include "messaging/wire/Md5.h"

#include "platform/base/Digest.h"

namespace Kestwin {

std::string Md5Hex(const void* data, size_t length) { return base::md5Hex(data, length); }

std::string Md5Hex(std::string_view text) { return base::md5Hex(text); }

}  // namespace Kestwin
