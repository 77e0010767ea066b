/*
 * Checks the strings-file parser on one text that mixes the accepted forms, then on texts it must
 * refuse.
 */
#include "platform/base/StringsTable.h"

#include <gtest/gtest.h>

namespace base {
namespace {

TEST(StringsTableTest, LooksUpTextsAndGivesTheKeyWhenMissing) {
    // One input covers the byte order mark, both comment styles, '=' without blanks and a blank
    // before ';'.
    auto table = StringsTable::parse(
        "\xEF\xBB\xBF/* kit texts */\n"
        "\"Cancel\" = \"取消\";\n"
        "// a line comment\n"
        "\"PublicNum\"=\"公众号：%@\" ;\n"
        "\"Quote\" = \"say \\\"hi\\\"\\n\\U4E2D\";\n"
        "\"KW:TxtMsg\" = \"[文字]\";\n");
    ASSERT_TRUE(table);
    EXPECT_EQ(table->size(), 4u);
    EXPECT_EQ(table->localizedString("Cancel"), "取消");
    EXPECT_EQ(table->localizedString("PublicNum"), "公众号：%@");
    EXPECT_EQ(table->localizedString("Quote"), "say \"hi\"\n中");
    EXPECT_EQ(table->localizedString("KW:TxtMsg"), "[文字]");
    EXPECT_EQ(table->localizedString("NoSuchKey"), "NoSuchKey");
    EXPECT_EQ(StringsTable().localizedString("Send"), "Send");
}

TEST(StringsTableTest, MalformedFilesAreRefused) {
    // In turn these lack the ';', the '=', the closing quote, the comment's end and the quotes
    // around key and value.
    for (const char* bad : {"\"a\" = \"b\"", "\"a\" \"b\";", "\"a\" = \"b;", "/* open", "a = b;"}) {
        EXPECT_FALSE(StringsTable::parse(bad)) << bad;
    }
    EXPECT_TRUE(StringsTable::parse(""));
    EXPECT_FALSE(StringsTable::load("/nonexistent/KestwinKit.strings"));
}

}  // namespace
}  // namespace base
