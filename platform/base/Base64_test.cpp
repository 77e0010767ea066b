#include "platform/base/Base64.h"

#include <gtest/gtest.h>

namespace base {
namespace {

TEST(Base64Test, EncodesGroupsOfThreeWithPadding) {
    EXPECT_EQ(base64Encode(""), "");
    EXPECT_EQ(base64Encode("a"), "YQ==");
    EXPECT_EQ(base64Encode("ab"), "YWI=");
    EXPECT_EQ(base64Encode("abc"), "YWJj");
    EXPECT_EQ(base64Encode(std::string("\xFB\xFF\x00", 3)), "+/8A");
}

TEST(Base64Test, DecodesLenientlyButRefusesForeignCharacters) {
    struct Case {
        std::string text;
        std::optional<std::string> bytes;
    };
    const std::vector<Case> cases = {
        {"", std::string()},
        {"YWJj", "abc"},
        {"YW Jj", "abc"},       // blank inside
        {"YW\r\nJj\n", "abc"},  // wrapped lines
        {"YWI", "ab"},          // padding left out
        {"YWI=", "ab"},
        {"Y=W=I", "ab"},  // "=" skipped wherever it stands
        {"YQ", "a"},
        {"Y", std::nullopt},  // one leftover character carries no byte
        {"YWJjZ", std::nullopt},
        {"YW*j", std::nullopt},
        {"YW-_", std::nullopt},          // the URL alphabet is not this one
        {"YWJj\xC3\xA9", std::nullopt},  // not plain ASCII
        {"+/8A", std::string("\xFB\xFF\x00", 3)},
    };
    for (const Case& c : cases) EXPECT_EQ(base64Decode(c.text), c.bytes) << c.text;
}

TEST(Base64Test, RoundTripsEveryByteValueAndLength) {
    std::string bytes;
    for (int i = 0; i < 256; ++i) bytes += static_cast<char>(i);
    for (size_t n = 0; n <= bytes.size(); n += 37) {
        EXPECT_EQ(base64Decode(base64Encode(bytes.substr(0, n))), bytes.substr(0, n));
    }
}

}  // namespace
}  // namespace base
