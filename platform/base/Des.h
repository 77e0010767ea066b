// Single DES in ECB mode with PKCS#7 padding over nettle, for the short texts the
// messaging client obfuscates, and the text form of it keyed by the configuration's
// "desKey" (the key is configuration, never a literal in code).
// This is obfuscation for compatibility with stored texts, not protection.
// Free functions; safe from any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace base {

// The key is the first 8 bytes of `keyText`, zero-filled when shorter. nullopt when
// the cipher refuses the key (a weak DES key) or, for decryption, when the input is
// not whole blocks or its padding is wrong.
std::optional<std::string> desEncrypt(std::string_view bytes, std::string_view keyText);
std::optional<std::string> desDecrypt(std::string_view bytes, std::string_view keyText);

// The base64 text of a UTF-8 text encrypted with the configured key, and back.
// "" gives ""; a text that does not decode or decrypt gives "".
std::string encryptTextToBase64(std::string_view text);
std::string decryptTextFromBase64(std::string_view base64Text);

}  // namespace base
