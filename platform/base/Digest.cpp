/*
 * Computes an MD5 digest with nettle and spells it in hexadecimal; the text overload hands its
 * bytes to the pointer form.
 */
#include "platform/base/Digest.h"

#include <nettle/md5.h>

namespace base {

std::string md5Hex(const void* data, size_t length) {
    struct md5_ctx ctx;
    md5_init(&ctx);
    // An empty input may come with a null pointer, so it is not passed on.
    if (length > 0) md5_update(&ctx, length, static_cast<const uint8_t*>(data));
    uint8_t digest[MD5_DIGEST_SIZE];
    md5_digest(&ctx, MD5_DIGEST_SIZE, digest);
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex(2 * MD5_DIGEST_SIZE, '0');
    for (size_t i = 0; i < MD5_DIGEST_SIZE; ++i) {
        // High half first: 0x3F gives "3f".
        hex[2 * i] = kDigits[digest[i] >> 4];
        hex[2 * i + 1] = kDigits[digest[i] & 15];
    }
    return hex;
}

std::string md5Hex(std::string_view text) { return md5Hex(text.data(), text.size()); }

}  // namespace base
