#include "platform/graphics/AttributedString.h"

#include "platform/graphics/Utf16Map.h"

#include <gtest/gtest.h>

namespace gfx {
namespace {

TEST(Utf16Map, IndicesStayRightAcrossSurrogatePairsAndCjk) {
    // "a" (1 unit, 1 byte), "你" (1 unit, 3 bytes), "😀" (2 units, 4 bytes), "b".
    std::u16string text = u"a你😀b";
    Utf16Map map(text);
    ASSERT_EQ(map.utf16Length(), 5u);
    EXPECT_EQ(map.utf8(), "a你😀b");
    const size_t bytes[] = {0, 1, 4, 4, 8, 9};  // index 3 is inside the pair: its start
    for (size_t i = 0; i <= 5; ++i) EXPECT_EQ(map.byteOf(i), bytes[i]) << i;
    EXPECT_EQ(map.unitOf(4), 2u);
    EXPECT_EQ(map.unitOf(6), 2u);  // inside the emoji's bytes
    EXPECT_EQ(map.unitOf(8), 4u);
    EXPECT_EQ(map.unitOf(9), 5u);
    // Lone surrogates are replaced for pango but keep their single unit.
    Utf16Map lone(std::u16string(u"x") + char16_t(0xD800) + u"y");
    EXPECT_EQ(lone.utf8(), "x\xEF\xBF\xBDy");
    EXPECT_EQ(lone.byteOf(2), 4u);
    EXPECT_EQ(Utf16Map::toUtf16("a你😀b"), text);
    EXPECT_EQ(Utf16Map::toUtf16("\xff"
                                "a"),
              u"\uFFFD"
              u"a");
}

TEST(AttributedString, RangeChangesSplitAndMergeRuns) {
    AttributedString s("hello world");
    s.setColor({0, 5}, Color::red());
    ASSERT_EQ(s.runs().size(), 2u);
    EXPECT_EQ(s.runs()[0].range, (TextRange{0, 5}));
    EXPECT_EQ(s.runs()[1].range, (TextRange{5, 6}));
    s.setColor({5, 6}, Color::red());  // now equal: merged back into one run
    ASSERT_EQ(s.runs().size(), 1u);
    s.setCustom({6, 5}, "ImageName", "3");
    TextRange effective;
    EXPECT_EQ(s.attributesAt(7, &effective).custom.at("ImageName"), "3");
    EXPECT_EQ(effective, (TextRange{6, 5}));
    EXPECT_TRUE(s.attributesAt(2).custom.empty());
    // Out-of-range requests are clamped, never past the text.
    s.setUnderline({8, 100}, true);
    EXPECT_EQ(s.runs().back().range.end(), s.length());
}

TEST(AttributedString, ReplaceShiftsRunsAndInheritsAttributes) {
    AttributedString s("ab", TextAttributes{});
    TextAttributes blue;
    blue.color = Color::blue();
    s.append("CD", blue);
    s.append("ef", TextAttributes{});
    // Replace "CD" with three characters: they keep the blue of the replaced text.
    s.replace(TextRange{2, 2}, std::string_view("xyz"));
    EXPECT_EQ(s.string(), "abxyzef");
    ASSERT_EQ(s.runs().size(), 3u);
    EXPECT_EQ(s.runs()[1].range, (TextRange{2, 3}));
    EXPECT_EQ(s.runs()[1].attributes.color, Color::blue());
    EXPECT_EQ(s.runs()[2].range, (TextRange{5, 2}));
    // An insertion takes the attributes of the character before it.
    s.replace(TextRange{5, 0}, std::u16string_view(u"😀"));
    EXPECT_EQ(s.length(), 9u);
    EXPECT_EQ(s.attributesAt(6).color, Color::blue());
    EXPECT_FALSE(s.attributesAt(7).color);
    // Deleting everything leaves no runs.
    s.replace(TextRange{0, 9}, std::u16string_view());
    EXPECT_TRUE(s.empty());
    EXPECT_TRUE(s.runs().empty());
}

}  // namespace
}  // namespace gfx
