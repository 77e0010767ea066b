#include "platform/graphics/Typesetter.h"

#include <gtest/gtest.h>

namespace gfx {
namespace {

const Font kTypesetFont = Font::named("Helvetica", 15);

AttributedString styled(std::string_view text) {
    TextAttributes a;
    a.font = kTypesetFont;
    return AttributedString(text, a);
}

// Breaks the whole text into lines of `width` the way a view placing its own lines does.
std::vector<TextRange> breakAll(const Typesetter& t, double width) {
    std::vector<TextRange> lines;
    for (size_t start = 0; start < t.text().length();) {
        size_t n = t.suggestClusterBreak(start, width);
        EXPECT_GT(n, 0u);
        if (n == 0) break;
        lines.push_back({start, n});
        start += n;
    }
    return lines;
}

TEST(Typesetter, ClusterBreaksFitTheWidthAndAlwaysProgress) {
    AttributedString s = styled("班级圈 today 😀👍🏽 fine");
    Typesetter t(s, kTypesetFont);
    double width = 40;
    auto lines = breakAll(t, width);
    ASSERT_GT(lines.size(), 2u);
    size_t covered = 0;
    for (const TextRange& r : lines) {
        EXPECT_EQ(r.location, covered);
        covered = r.end();
        TypesetLine line = t.line(r);
        EXPECT_LE(line.width(), width + 1e-6) << r.location;
        // Never ends between the halves of a surrogate pair.
        char16_t last = s.utf16()[r.end() - 1];
        EXPECT_FALSE(last >= 0xD800 && last <= 0xDBFF) << r.location;
    }
    EXPECT_EQ(covered, s.length());
    // A width smaller than any cluster still takes one whole cluster: the emoji pair.
    EXPECT_EQ(t.suggestClusterBreak(0, 1), 1u);
    size_t emoji = s.utf16().find(u"😀");
    EXPECT_EQ(t.suggestClusterBreak(emoji, 1), 2u);
    EXPECT_EQ(t.suggestClusterBreak(emoji + 2, 1), 4u);  // thumb with skin tone: one cluster
    EXPECT_EQ(t.suggestClusterBreak(s.length(), 100), 0u);
}

TEST(Typesetter, HardLineBreakEndsALineAndIsNotShown) {
    Typesetter t(styled("ab\ncd\r\nef"), kTypesetFont);
    EXPECT_EQ(t.suggestClusterBreak(0, 1000), 3u);  // "ab\n"
    EXPECT_EQ(t.suggestClusterBreak(3, 1000), 4u);  // "cd\r\n"
    EXPECT_EQ(t.suggestClusterBreak(7, 1000), 2u);  // "ef"
    TypesetLine first = t.line({0, 3});
    EXPECT_NEAR(first.width(), TextLayout::lineSize("ab", kTypesetFont).width, 1e-6);
    EXPECT_EQ(first.indexForPosition(1000), 2u);  // the caret stops before the break
    TypesetLine empty = t.line({2, 1});
    EXPECT_EQ(empty.width(), 0);
    EXPECT_NEAR(empty.ascent() + empty.descent(), kTypesetFont.lineHeight(), 1e-6);
}

TEST(Typesetter, LineOffsetsIndicesAndRunsUseTheWholeTextsIndices) {
    // A slot of width 19 stands for a picture between two words.
    AttributedString s = styled("hi x there");
    s.setSlot({3, 1}, InlineSlot{19, 15, 0, nullptr});
    s.setCustom({3, 1}, "ImageName", "7");
    Typesetter t(s, kTypesetFont);
    TypesetLine line = t.line({3, 7});  // "x there": starts with the slot
    EXPECT_EQ(line.offsetForIndex(3), 0);
    EXPECT_NEAR(line.offsetForIndex(4), 19, 1e-6);
    EXPECT_EQ(line.indexForPosition(0), 3u);
    EXPECT_EQ(line.indexForPosition(18), 4u);  // nearer the slot's end
    EXPECT_EQ(line.indexForPosition(5), 3u);
    EXPECT_EQ(line.indexForPosition(1000), 10u);
    EXPECT_NEAR(line.ascent(), std::max(15.0, kTypesetFont.ascender()), 1e-6);
    auto runs = line.runs();
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].range, (TextRange{3, 1}));
    EXPECT_EQ(runs[0].attributes->custom.at("ImageName"), "7");
    EXPECT_NEAR(runs[1].x, 19, 1e-6);
}

// The counted lines are the breaker's, capped at the limit; asked again, the count
// comes from the shared cache, and a text whose slots are wider is not given it.
TEST(Typesetter, LineCountIsTheBreakersAndIsKeptInTheSharedCache) {
    auto withSlots = [](double slotWidth) {
        AttributedString s = styled("ab\uFFFC\uFFFC cd \uFFFC\uFFFC\uFFFC ef gh");
        s.setSlot({2, 2}, InlineSlot{slotWidth, 15, 0, nullptr});
        s.setSlot({8, 3}, InlineSlot{slotWidth, 15, 0, nullptr});
        return s;
    };
    TextLayout::resetCache();
    const AttributedString narrow = withSlots(19), wide = withSlots(40);
    const size_t lines = breakAll(Typesetter(narrow, kTypesetFont), 50).size();
    ASSERT_GT(lines, 2u);
    EXPECT_EQ(Typesetter::lineCount(narrow, kTypesetFont, 50), lines);
    EXPECT_EQ(Typesetter::lineCount(narrow, kTypesetFont, 50, 2), 2u);
    const auto before = TextLayout::cacheStats();
    EXPECT_EQ(Typesetter::lineCount(narrow, kTypesetFont, 50), lines);
    EXPECT_EQ(TextLayout::cacheStats().hits, before.hits + 1);
    EXPECT_EQ(TextLayout::cacheStats().misses, before.misses);
    const size_t wideLines = breakAll(Typesetter(wide, kTypesetFont), 50).size();
    ASSERT_NE(wideLines, lines);
    EXPECT_EQ(Typesetter::lineCount(wide, kTypesetFont, 50), wideLines);
    EXPECT_EQ(Typesetter::lineCount(AttributedString(), kTypesetFont, 50), 0u);
    TextLayout::resetCache();
}

}  // namespace
}  // namespace gfx
