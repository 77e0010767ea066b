// Base64 text of bytes (the standard alphabet with "+" and "/", "=" padding, no line
// breaks) and its lenient reading: white space and "=" are skipped wherever they
// stand, so texts wrapped or padded by other programs still read.
// Free functions; safe from any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace base {

std::string base64Encode(std::string_view bytes);

// nullopt when the text holds a character outside the alphabet other than white
// space and "=", a byte outside ASCII, or a single character left over at the end
// (which cannot carry a byte). "" gives empty bytes.
std::optional<std::string> base64Decode(std::string_view text);

}  // namespace base
