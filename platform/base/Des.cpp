/*
 * Encrypts and decrypts byte strings with DES and wraps them as base64 text under the configured
 * key. Both directions set up the key alike; encryption pads up to whole blocks, and decryption
 * checks and strips that padding. The text functions turn a failure into an empty string.
 */
#include "platform/base/Des.h"

#include <nettle/des.h>

#include <cstring>

#include "platform/base/Base64.h"
#include "platform/base/Config.h"

namespace base {

namespace {

bool setKey(des_ctx& ctx, std::string_view keyText) {
    uint8_t key[DES_KEY_SIZE] = {};
    std::memcpy(key, keyText.data(), std::min<size_t>(keyText.size(), DES_KEY_SIZE));
    // nettle returns 1 for an accepted key and 0 for a weak one.
    return des_set_key(&ctx, key) == 1;
}

}  // namespace

std::optional<std::string> desEncrypt(std::string_view bytes, std::string_view keyText) {
    des_ctx ctx;
    if (!setKey(ctx, keyText)) return std::nullopt;
    // Always 1 to 8: five bytes get 3, eight get a full block of 8, so decryption has padding to
    // remove in every case.
    const size_t pad = DES_BLOCK_SIZE - bytes.size() % DES_BLOCK_SIZE;
    std::string in(bytes);
    in.append(pad, static_cast<char>(pad));
    std::string out(in.size(), '\0');
    // nettle's des_encrypt handles each block alone: ECB.
    des_encrypt(&ctx, in.size(), reinterpret_cast<uint8_t*>(out.data()), reinterpret_cast<const uint8_t*>(in.data()));
    return out;
}

std::optional<std::string> desDecrypt(std::string_view bytes, std::string_view keyText) {
    if (bytes.empty() || bytes.size() % DES_BLOCK_SIZE != 0) return std::nullopt;
    des_ctx ctx;
    if (!setKey(ctx, keyText)) return std::nullopt;
    std::string out(bytes.size(), '\0');
    des_decrypt(&ctx, bytes.size(), reinterpret_cast<uint8_t*>(out.data()),
                reinterpret_cast<const uint8_t*>(bytes.data()));
    const unsigned char pad = static_cast<unsigned char>(out.back());
    // Checked before the loop, since a larger value could take the start index below zero and wrap
    // it.
    if (pad == 0 || pad > DES_BLOCK_SIZE) return std::nullopt;
    for (size_t i = out.size() - pad; i < out.size(); ++i) {
        if (static_cast<unsigned char>(out[i]) != pad) return std::nullopt;
    }
    out.erase(out.end() - pad, out.end());
    return out;
}

std::string encryptTextToBase64(std::string_view text) {
    if (text.empty()) return {};
    auto sealed = desEncrypt(text, Config::shared().get("desKey"));
    return sealed ? base64Encode(*sealed) : std::string();
}

std::string decryptTextFromBase64(std::string_view base64Text) {
    if (base64Text.empty()) return {};
    auto bytes = base64Decode(base64Text);
    if (!bytes) return {};
    return desDecrypt(*bytes, Config::shared().get("desKey")).value_or(std::string());
}

}  // namespace base
