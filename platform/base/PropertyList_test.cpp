/*
 * Checks the reading of string arrays, first through a file with a full header and then on short
 * texts that must give an empty list or nullopt.
 */
#include "platform/base/PropertyList.h"

#include <gtest/gtest.h>

#include "platform/base/Files.h"
#include "platform/base/testing/TestDir.h"

namespace base {
namespace {

TEST(PropertyListTest, ReadsTheStringsOfARootArray) {
    TestDir dir;
    ASSERT_TRUE(writeFileAtomic(dir.path() / "Emoji.plist", R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<array>
	<string>😀</string>
	<string>👨‍👩‍👧</string>
	<integer>3</integer>
	<string>&lt;3</string>
	<string></string>
</array>
</plist>)"));
    auto list = readPlistStringArray(dir.path() / "Emoji.plist");
    ASSERT_TRUE(list);
    // The integer is skipped, the escaped "<" is decoded, and the empty string keeps its place as
    // an item.
    EXPECT_EQ(*list, (std::vector<std::string>{"😀", "👨‍👩‍👧", "<3", ""}));

    // An empty array is a valid, empty list, unlike the failures below.
    EXPECT_EQ(parsePlistStringArray("<plist><array/></plist>"), std::vector<std::string>{});
    EXPECT_FALSE(parsePlistStringArray("<plist><dict/></plist>"));
    EXPECT_FALSE(parsePlistStringArray("bplist00"));
    EXPECT_FALSE(readPlistStringArray(dir.path() / "missing.plist"));
}

}  // namespace
}  // namespace base
