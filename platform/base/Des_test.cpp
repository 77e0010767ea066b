/*
 * Tests the DES functions from the raw cipher up to the base64 text form. A known key, input and
 * output pin the cipher itself, and round trips pin the padding. The last test swaps the key in
 * the shared Config, so it restores the defaults at its start and again after the swap.
 */
#include "platform/base/Des.h"

#include <gtest/gtest.h>

#include "platform/base/Base64.h"
#include "platform/base/Config.h"

namespace base {
namespace {

std::string hex(std::string_view bytes) {
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

TEST(DesTest, MatchesTheStandardTestVectorAndPadsWithPkcs7) {
    const std::string key("\x13\x34\x57\x79\x9B\xBC\xDF\xF1", 8);
    const std::string plain("\x01\x23\x45\x67\x89\xAB\xCD\xEF", 8);
    auto sealed = desEncrypt(plain, key);
    ASSERT_TRUE(sealed);
    ASSERT_EQ(sealed->size(), 16u);  // a whole block of padding follows a whole block
    EXPECT_EQ(hex(sealed->substr(0, 8)), "85E813540F0AB405");
    EXPECT_EQ(desDecrypt(*sealed, key), plain);

    // Only the first 8 key bytes count; a short key is zero-filled.
    EXPECT_EQ(desEncrypt("hello", key + "ignored"), desEncrypt("hello", key));
    // The explicit length keeps the zero bytes, which would otherwise end the literal at "abc".
    EXPECT_EQ(desEncrypt("hello", "abc"), desEncrypt("hello", std::string("abc\0\0\0\0\0", 8)));
    // Five bytes and 3 of padding make one block.
    EXPECT_EQ(desEncrypt("hello", "abc")->size(), 8u);
}

TEST(DesTest, RefusesWeakKeysTornBlocksAndBadPadding) {
    EXPECT_FALSE(desEncrypt("x", std::string("\x01\x01\x01\x01\x01\x01\x01\x01", 8)));
    const std::string key = "k3y-text";
    auto sealed = *desEncrypt("some text", key);
    // Seven bytes are no whole block.
    EXPECT_FALSE(desDecrypt(sealed.substr(0, 7), key));
    EXPECT_FALSE(desDecrypt("", key));
    EXPECT_FALSE(desDecrypt(sealed, "another"));  // the padding does not survive a wrong key
}

TEST(DesTest, TextFormUsesTheConfiguredKey) {
    Config::shared().resetToDefaults();
    const std::string sealed = encryptTextToBase64("家长 parent");
    ASSERT_FALSE(sealed.empty());
    EXPECT_EQ(decryptTextFromBase64(sealed), "家长 parent");
    // Takes the two layers apart by hand: base64 outside, DES inside.
    EXPECT_EQ(desDecrypt(*base64Decode(sealed), Config::shared().get("desKey")), "家长 parent");

    Config::shared().set("desKey", "otherkey");
    EXPECT_NE(encryptTextToBase64("家长 parent"), sealed);
    // The old text still decodes, but decryption under the new key fails, which gives an empty
    // string.
    EXPECT_EQ(decryptTextFromBase64(sealed), "");
    Config::shared().resetToDefaults();

    EXPECT_EQ(encryptTextToBase64(""), "");
    EXPECT_EQ(decryptTextFromBase64(""), "");
    // The asterisk is outside the base64 alphabet, so this fails before any decryption.
    EXPECT_EQ(decryptTextFromBase64("not*base64"), "");
}

}  // namespace
}  // namespace base
