#include "platform/graphics/TextLayout.h"

#include "platform/graphics/Emoji.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/Utf16Map.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cfloat>
#include <cmath>
#include <thread>
#include <vector>

namespace gfx {
namespace {

const Font kFont = Font::systemFont(16);

TextAttributes withFont(const Font& font) {
    TextAttributes a;
    a.font = font;
    return a;
}

TEST(TextMeasure, EmptyTextMeasuresZero) {
    EXPECT_EQ(TextLayout::lineSize("", kFont), (Size{0, 0}));
    EXPECT_EQ(TextLayout::boundingSize("", kFont, {200, 2000}), (Size{0, 0}));
    EXPECT_EQ(TextLayout::lineCount("", kFont, 100), 0);
    // Degenerate font sizes measure as nothing rather than falling back to a default.
    for (double size : {0.0, -5.0}) {
        EXPECT_EQ(TextLayout::lineSize("abc", Font::systemFont(size)), (Size{0, 0})) << size;
        EXPECT_EQ(Font::systemFont(size).lineHeight(), 0) << size;
    }
}

TEST(TextMeasure, OneLineOfSixteenPointsFitsTwentyPoints) {
    Size s = TextLayout::lineSize("Hello 你好", kFont);
    EXPECT_GT(s.width, 0);
    EXPECT_DOUBLE_EQ(s.height, kFont.lineHeight());
    EXPECT_LE(std::ceil(float(s.height)), 20);
    // Metrics scale with the point size (no hinting).
    EXPECT_NEAR(Font::systemFont(32).lineHeight(), 2 * kFont.lineHeight(), 0.01);
    EXPECT_NEAR(TextLayout::lineSize("Hello 你好", Font::systemFont(32)).width, 2 * s.width, 0.05);
    EXPECT_GT(kFont.xHeight(), 0);
    EXPECT_LT(kFont.xHeight(), kFont.capHeight());
    EXPECT_LT(kFont.capHeight(), kFont.ascender());
}

TEST(TextMeasure, WidthOfZeroOrLessMeasuresOneLine) {
    std::string text = "a long sentence that would wrap at any ordinary width 一段很长的中文";
    Size line = TextLayout::lineSize(text, kFont);
    for (double w : {0.0, -1.0, -100.0}) {
        EXPECT_EQ(TextLayout::boundingSize(text, kFont, {w, 2000}), line) << w;
        EXPECT_EQ(TextLayout::lineCount(text, kFont, w), 1) << w;
    }
    // The largest float as a limit means no limit, in both directions.
    EXPECT_EQ(TextLayout::boundingSize(text, kFont, {FLT_MAX, FLT_MAX}), line);
    // Without the line-fragment option the text is one line whatever the width.
    EXPECT_EQ(TextLayout::boundingSize(text, kFont, {50, 2000}, 0), line);
}

TEST(TextMeasure, WrappingGrowsHeightByWholeLines) {
    std::string text = "一二三四五六七八九十一二三四五六七八九十";
    Size line = TextLayout::lineSize(text, kFont);
    Size wrapped = TextLayout::boundingSize(text, kFont, {line.width / 2 + 1, 2000});
    EXPECT_EQ(TextLayout::lineCount(text, kFont, line.width / 2 + 1), 2);
    EXPECT_NEAR(wrapped.height, 2 * kFont.lineHeight(), 0.01);
    EXPECT_LE(wrapped.width, line.width / 2 + 1);
    // Words stay whole when they can; a word longer than the line breaks inside.
    std::string words = "alpha beta gamma";
    double alphaBeta = TextLayout::lineSize("alpha beta", kFont).width;
    TextLayout layout(words, kFont, alphaBeta + 2);
    ASSERT_EQ(layout.lines().size(), 2u);
    EXPECT_EQ(layout.lines()[1].range, (TextRange{11, 5}));
    // The space where a line wraps takes no width.
    EXPECT_NEAR(layout.lines()[0].width, alphaBeta, 0.01);
    EXPECT_LE(TextLayout::boundingSize(words, kFont, {alphaBeta + 2, 2000}).width, alphaBeta + 2);
    double longWord = TextLayout::lineSize("abcdefghijklmnopqrstuvwxyz", kFont).width;
    EXPECT_GE(TextLayout::lineCount("abcdefghijklmnopqrstuvwxyz", kFont, longWord / 3), 3);
    // Character wrapping fills lines irrespective of words.
    double wider = TextLayout::lineSize("alpha beta ga", kFont).width + 1;
    EXPECT_EQ(TextLayout(words, kFont, wider).lines()[0].range.length, 11u);
    TextLayout chars(words, kFont, wider, 0, LineBreakMode::CharWrap);
    EXPECT_EQ(chars.lines()[0].range.length, 13u);
}

TEST(TextMeasure, HeightLimitKeepsTheLinesThatFit) {
    std::string text = "一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十";
    double width = TextLayout::lineSize("一二三四五", kFont).width + 1;
    ASSERT_EQ(TextLayout::lineCount(text, kFont, width), 6);
    double lh = kFont.lineHeight();
    Size two = TextLayout::boundingSize(text, kFont, {width, lh * 2.5});
    EXPECT_NEAR(two.height, 2 * lh, 0.01);
    // Even a height below one line counts the first line.
    EXPECT_NEAR(TextLayout::boundingSize(text, kFont, {width, 3}).height, lh, 0.01);
    // Truncating the last visible line does not change the height.
    Size truncated =
        TextLayout::boundingSize(text, kFont, {width, lh * 2.5}, kUsesLineFragmentOrigin | kTruncatesLastVisibleLine);
    EXPECT_NEAR(truncated.height, 2 * lh, 0.01);
    // A label's line limit.
    EXPECT_NEAR(TextLayout::fittingSize(text, kFont, width, 3).height, 3 * lh, 0.01);
    EXPECT_NEAR(TextLayout::fittingSize(text, kFont, width, 0).height, 6 * lh, 0.01);
}

TEST(TextMeasure, SecondMeasureIsACacheHitAndTheCacheIsBounded) {
    TextLayout::resetCache(3);
    TextLayout::boundingSize("cache me", kFont, {100, 100});
    EXPECT_EQ(TextLayout::cacheStats().misses, 1u);
    EXPECT_EQ(TextLayout::cacheStats().hits, 0u);
    Size again = TextLayout::boundingSize("cache me", kFont, {100, 100});
    EXPECT_EQ(TextLayout::cacheStats().hits, 1u);
    EXPECT_EQ(again, TextLayout::boundingSize("cache me", kFont, {100, 100}));
    // A different font, width or text is a different entry.
    TextLayout::boundingSize("cache me", Font::boldSystemFont(16), {100, 100});
    TextLayout::boundingSize("cache me", kFont, {50, 100});
    TextLayout::boundingSize("cache you", kFont, {100, 100});
    EXPECT_EQ(TextLayout::cacheStats().misses, 4u);
    EXPECT_EQ(TextLayout::cacheStats().entries, 3u);  // the oldest was dropped
    TextLayout::boundingSize("cache me", kFont, {100, 100});
    EXPECT_EQ(TextLayout::cacheStats().misses, 5u);
    TextLayout::resetCache();
}

TEST(TextMeasure, TruncationFitsTheWidthAndMarksTheCut) {
    std::string text = "The quick brown fox jumps over the lazy dog";
    double width = TextLayout::lineSize(text, kFont).width / 2;
    struct Case {
        LineBreakMode mode;
        bool startsWithText, endsWithText;
    } cases[] = {{LineBreakMode::TruncateTail, true, false},
                 {LineBreakMode::TruncateHead, false, true},
                 {LineBreakMode::TruncateMiddle, true, true},
                 {LineBreakMode::Clip, true, false}};
    for (const Case& c : cases) {
        std::string out = TextLayout::truncated(text, kFont, width, c.mode);
        EXPECT_LE(TextLayout::lineSize(out, kFont).width, width) << out;
        bool hasEllipsis = out.find("\u2026") != std::string::npos;
        EXPECT_EQ(hasEllipsis, c.mode != LineBreakMode::Clip) << out;
        EXPECT_EQ(out.rfind("The", 0) == 0, c.startsWithText) << out;
        EXPECT_EQ(out.size() >= 3 && out.compare(out.size() - 3, 3, "dog") == 0, c.endsWithText) << out;
    }
    EXPECT_EQ(TextLayout::truncated("short", kFont, 1000, LineBreakMode::TruncateTail), "short");
    // Emoji are never cut in half.
    std::string emoji = "😀😀😀😀😀😀😀😀";
    std::string cut =
        TextLayout::truncated(emoji, kFont, TextLayout::lineSize(emoji, kFont).width / 2, LineBreakMode::TruncateTail);
    EXPECT_EQ(Utf16Map::toUtf8(Utf16Map::toUtf16(cut)), cut);
    EXPECT_EQ(Utf16Map::toUtf16(cut).size() % 2, 1u);  // pairs plus the one-unit ellipsis
}

TEST(TextLayoutHitTest, IndicesAreUtf16AcrossEmojiAndSurrogatePairs) {
    // Units: a=0, 😀=1..2, b=3, 你=4, 👍🏽=5..8 (two pairs, one grapheme), c=9.
    std::string text = "a😀b你👍🏽c";
    TextLayout layout(text, kFont, 0);
    ASSERT_EQ(layout.lines().size(), 1u);
    EXPECT_EQ(layout.lines()[0].range, (TextRange{0, 10}));
    // Caret x grows along the boundaries, and every boundary maps back to itself.
    const size_t boundaries[] = {0, 1, 3, 4, 5, 9, 10};
    double lastX = -1;
    for (size_t i : boundaries) {
        Rect caret = layout.caretRect(i);
        EXPECT_GT(caret.minX(), lastX) << i;
        lastX = caret.minX();
        EXPECT_EQ(layout.caretIndexAt({caret.minX() + 0.01, caret.midY()}), i) << i;
    }
    // An index inside a pair is the caret before the pair.
    EXPECT_EQ(layout.caretRect(2).minX(), layout.caretRect(1).minX());
    // The character under a point is the start of its cluster.
    double mid = (layout.caretRect(1).minX() + layout.caretRect(3).minX()) / 2;
    EXPECT_EQ(layout.characterIndexAt({mid, 5}), 1u);
    double thumb = (layout.caretRect(5).minX() + layout.caretRect(9).minX()) / 2;
    EXPECT_EQ(layout.characterIndexAt({thumb, 5}), 5u);
    EXPECT_EQ(layout.caretRect(10).minX(), layout.size().width);
    // Outside the text there is no character; the caret clamps.
    EXPECT_FALSE(layout.characterIndexAt({layout.size().width + 5, 5}));
    EXPECT_FALSE(layout.characterIndexAt({5, layout.size().height + 5}));
    EXPECT_EQ(layout.caretIndexAt({-10, 5}), 0u);
    EXPECT_EQ(layout.caretIndexAt({1000, 1000}), 10u);
}

TEST(TextLayoutHitTest, LinesStackAndNewlinesEndLines) {
    TextLayout layout("first\nsecond 第二\n", kFont, 0);
    ASSERT_EQ(layout.lines().size(), 3u);                   // the final newline opens an empty line
    EXPECT_EQ(layout.lines()[0].range, (TextRange{0, 6}));  // its newline included
    EXPECT_EQ(layout.lines()[1].range, (TextRange{6, 10}));
    EXPECT_NEAR(layout.size().height, 3 * kFont.lineHeight(), 0.01);
    for (const auto& line : layout.lines()) {
        EXPECT_NEAR(line.ascent + line.descent, kFont.lineHeight(), 0.01);
        EXPECT_NEAR(line.baseline - line.frame.minY(), line.ascent, 1e-9);
    }
    EXPECT_NEAR(layout.lines()[1].frame.minY(), kFont.lineHeight(), 0.01);
    // A point on the second line finds its characters; the caret at 7 sits on line 1.
    double y = layout.lines()[1].frame.midY();
    EXPECT_EQ(layout.characterIndexAt({0.5, y}), 6u);
    EXPECT_EQ(layout.lineIndexFor(7), 1u);
    EXPECT_EQ(layout.caretRect(7).minY(), layout.lines()[1].frame.minY());
    // Past the end of a line the caret stops before its newline.
    EXPECT_EQ(layout.caretIndexAt({500, layout.lines()[0].frame.midY()}), 5u);
}

TEST(TextLayoutHitTest, MaxLinesAndEllipsis) {
    std::string text = "one two three four five six seven eight nine ten";
    double width = TextLayout::lineSize("one two three", kFont).width + 1;
    TextLayout all(text, kFont, width);
    ASSERT_GE(all.lines().size(), 3u);
    EXPECT_FALSE(all.isTruncated());
    TextLayout two(text, kFont, width, 2, LineBreakMode::TruncateTail);
    ASSERT_EQ(two.lines().size(), 2u);
    EXPECT_TRUE(two.isTruncated());
    EXPECT_EQ(two.lines()[1].range.end(), two.text().length());  // the ellipsized line holds the rest
    EXPECT_LE(two.lines()[1].width, width);
    TextLayout clipped(text, kFont, width, 2, LineBreakMode::WordWrap);
    ASSERT_EQ(clipped.lines().size(), 2u);
    EXPECT_TRUE(clipped.isTruncated());
    EXPECT_EQ(clipped.lines()[1].range, all.lines()[1].range);
}

// What a reader sees of a cut text: the lines kept, the ellipsis where the rest went.
TEST(TextLayoutHitTest, ShownTextIsWhatIsDrawn) {
    const std::string text = "one two three four five six seven eight nine ten";
    const double width = TextLayout::lineSize("one two three", kFont).width + 1;
    EXPECT_EQ(TextLayout(text, kFont, width).shownText(), text);

    const TextLayout dropped(text, kFont, width, 2, LineBreakMode::WordWrap);
    EXPECT_EQ(dropped.shownText(), text.substr(0, dropped.lines()[1].range.end()));
    EXPECT_EQ(TextLayout("第一行\n第二行\n第三行", kFont, 200, 2).shownText(), "第一行\n第二行");

    const std::string ellipsis = "\u2026";
    const struct {
        LineBreakMode mode;
        int lines;
    } cuts[] = {{LineBreakMode::TruncateTail, 2},
                {LineBreakMode::TruncateTail, 1},
                {LineBreakMode::TruncateHead, 1},
                {LineBreakMode::TruncateMiddle, 1}};
    for (const auto& c : cuts) {
        const std::string shown = TextLayout(text, kFont, width, c.lines, c.mode).shownText();
        SCOPED_TRACE(shown);
        const size_t at = shown.find(ellipsis);
        ASSERT_NE(at, std::string::npos);
        EXPECT_EQ(shown.find(ellipsis, at + 1), std::string::npos);
        // Around the ellipsis, the text's own head and tail.
        const std::string head = shown.substr(0, at), tail = shown.substr(at + ellipsis.size());
        EXPECT_EQ(text.compare(0, head.size(), head), 0);
        EXPECT_EQ(text.compare(text.size() - tail.size(), tail.size(), tail), 0);
        EXPECT_LT(head.size() + tail.size(), text.size());
        EXPECT_EQ(head.empty(), c.mode == LineBreakMode::TruncateHead);
        EXPECT_EQ(tail.empty(), c.mode == LineBreakMode::TruncateTail);
    }
}

// A text cut to one line is the same line, drawn the same, as the first line of the
// text cut by a height that holds one line.
TEST(TextLayoutHitTest, OneCutLineIsTheLineAHeightLimitLeaves) {
    const char* const texts[] = {"Parent meeting 家长会", "24. Sophia 孙", "春游通知：周三出发，请带水壶😀和帽子",
                                 "short", "wordwithoutanyspacesatalltocut"};
    for (const char* text : texts) {
        for (LineBreakMode mode :
             {LineBreakMode::TruncateTail, LineBreakMode::TruncateHead, LineBreakMode::TruncateMiddle}) {
            TextAttributes a = withFont(kFont);
            a.paragraph = ParagraphStyle{mode, TextAlignment::Left, 0};
            AttributedString s(text, a);
            s.setColor({2, 3}, Color::red());
            const double width = 90;
            const double oneLine = TextLayout(s, width).lines().at(0).frame.maxY();
            const TextLayout one(s, width, 1, 0, kFont), cut(s, width, 0, oneLine, kFont);
            const std::string what = std::string(text) + " mode " + std::to_string(int(mode));
            ASSERT_EQ(one.lines().size(), 1u) << what;
            ASSERT_EQ(cut.lines().size(), 1u) << what;
            EXPECT_EQ(one.isTruncated(), cut.isTruncated()) << what;
            EXPECT_EQ(one.size(), cut.size()) << what;
            EXPECT_EQ(one.lines()[0].range, cut.lines()[0].range) << what;
            EXPECT_EQ(one.lines()[0].width, cut.lines()[0].width) << what;
            auto pixels = [](const TextLayout& l) {
                auto image = Image::drawn(
                    {120, 30},
                    [&](cairo_t* cr) {
                        l.draw(cr, {2, 2});
                    },
                    2.0);
                std::vector<Color> out;
                for (int y = 0; y < image->pixelHeight(); ++y)
                    for (int x = 0; x < image->pixelWidth(); ++x) out.push_back(image->pixel(x, y));
                return out;
            };
            EXPECT_EQ(pixels(one), pixels(cut)) << what;
        }
    }
}

TEST(TextLayoutHitTest, OneClippedLineRunsPastTheEdgeUnbroken) {
    std::string text = "clip clip clip clip clip clip";
    double width = TextLayout::lineSize("clip clip", kFont).width + 5;
    TextLayout one(text, kFont, width, 1, LineBreakMode::Clip);
    ASSERT_EQ(one.lines().size(), 1u);
    EXPECT_EQ(one.lines()[0].range.length, Utf16Map::toUtf16(text).size());
    // Drawing stops at the rect's edge.
    auto out = Image::drawn(
        {200, 30},
        [&](cairo_t* cr) {
            TextLayout::drawText(cr, text, Rect(0, 0, width, 30), kFont, Color::black(), TextAlignment::Left,
                                 LineBreakMode::Clip, 1);
        },
        1.0);
    bool inkInside = false, inkPast = false;
    for (int y = 0; y < 30; ++y) {
        for (int x = 0; x < 200; ++x) {
            if (out->pixel(x, y).alpha() == 0) continue;
            (x < width ? inkInside : inkPast) = true;
        }
    }
    EXPECT_TRUE(inkInside);
    EXPECT_FALSE(inkPast);
}

TEST(TextLayoutRuns, InlineSlotsTakeTheirWidthAndCarryTheirAttributes) {
    // "ab" + slot + "cd": the slot is a space standing for a 19-point picture.
    AttributedString s("ab cd", withFont(Font::named("Helvetica", 15)));
    s.setSlot({2, 1}, InlineSlot{19, 15, 0, Image::colorImage(Color::red(), {19, 15})});
    s.setCustom({2, 1}, "ImageName", "3");
    TextLayout layout(s, 0);
    double ab = TextLayout::lineSize("ab", Font::named("Helvetica", 15)).width;
    EXPECT_NEAR(layout.caretRect(2).minX(), ab, 0.01);
    EXPECT_NEAR(layout.caretRect(3).minX(), ab + 19, 0.01);
    auto slots = layout.slotBoxes();
    ASSERT_EQ(slots.size(), 1u);
    EXPECT_EQ(slots[0].range, (TextRange{2, 1}));
    EXPECT_NEAR(slots[0].frame.width(), 19, 0.01);
    EXPECT_NEAR(slots[0].frame.maxY(), layout.lines()[0].baseline, 0.01);  // descent 0
    EXPECT_EQ(slots[0].attributes->custom.at("ImageName"), "3");
    auto runs = layout.runs(0);
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[1].range, (TextRange{2, 1}));
    // Drawing puts the slot's picture in its box.
    auto out = Image::drawn(
        layout.size(),
        [&](cairo_t* cr) {
            layout.draw(cr, {0, 0});
        },
        1.0);
    Color c = out->pixel(int(slots[0].frame.midX()), int(slots[0].frame.midY()));
    EXPECT_NEAR(c.r(), 1, 0.02);
    EXPECT_NEAR(c.g(), 0, 0.02);
}

TEST(TextLayoutRuns, AttributedFontsChangeWidthsAndLineHeights) {
    AttributedString s("small BIG", withFont(Font::systemFont(12)));
    s.setFont({6, 3}, Font::systemFont(30));
    TextLayout layout(s, 0);
    ASSERT_EQ(layout.lines().size(), 1u);
    EXPECT_NEAR(layout.size().height, Font::systemFont(30).lineHeight(), 0.5);
    EXPECT_NEAR(layout.size().width,
                TextLayout::lineSize("small ", Font::systemFont(12)).width +
                    TextLayout::lineSize("BIG", Font::systemFont(30)).width,
                0.05);
    EXPECT_EQ(TextLayout::boundingSize(s, {1000, 0}), layout.size());
}

TEST(TextDraw, DrawsInTheColourAndAlignment) {
    Rect rect(0, 0, 200, 30);
    for (TextAlignment align : {TextAlignment::Left, TextAlignment::Center, TextAlignment::Right}) {
        auto out = Image::drawn(
            rect.size, [&](cairo_t* cr) { TextLayout::drawText(cr, "■■", rect, kFont, Color::blue(), align); }, 1.0);
        double w = TextLayout::lineSize("■■", kFont).width;
        double start = align == TextAlignment::Left ? 0 : align == TextAlignment::Center ? (200 - w) / 2 : 200 - w;
        // Some ink inside the expected span, none well outside it.
        bool inside = false, outside = false;
        for (int x = 0; x < 200; ++x) {
            for (int y = 0; y < 30; ++y) {
                Color c = out->pixel(x, y);
                if (c.alpha() < 0.5) continue;
                EXPECT_NEAR(c.b(), 1, 0.05);
                if (x >= start - 1 && x <= start + w + 1)
                    inside = true;
                else
                    outside = true;
            }
        }
        EXPECT_TRUE(inside);
        EXPECT_FALSE(outside);
    }
}

}  // namespace
}  // namespace gfx

namespace gfx {
namespace {

// An emoji draws as a colour picture at the size of the text around it: coloured ink
// fills its own box, as tall as the font's size, and none falls outside it.
TEST(TextDraw, EmojiDrawInColourAtTheTextSize) {
    const std::string text = "明天见😀";  // the emoji is UTF-16 units 3..5
    for (double size : {14.0, 28.0}) {
        Font font = Font::systemFont(size);
        TextLayout layout(text, font, 0);
        Size s = layout.size();
        double left = layout.caretRect(3).minX(), right = layout.caretRect(5).minX();
        ASSERT_GT(right - left, size * 0.8) << size;
        auto out = Image::drawn(
            {std::ceil(s.width), std::ceil(s.height)},
            [&](cairo_t* cr) {
                layout.draw(cr, {0, 0}, Color::black());
            },
            1.0);
        int colourInside = 0, colourOutside = 0, top = 1 << 20, bottom = -1;
        for (int y = 0; y < out->pixelHeight(); ++y) {
            for (int x = 0; x < out->pixelWidth(); ++x) {
                Color c = out->pixel(x, y);
                double spread = std::max({c.r(), c.g(), c.b()}) - std::min({c.r(), c.g(), c.b()});
                if (c.alpha() < 0.5 || spread < 0.3) continue;
                if (x >= left - 1 && x <= right + 1) {
                    ++colourInside;
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                } else {
                    ++colourOutside;
                }
            }
        }
        EXPECT_GT(colourInside, size * size * 0.3) << size;
        EXPECT_EQ(colourOutside, 0) << size;
        EXPECT_NEAR(bottom - top + 1, size, size * 0.3) << size;
    }
}

// A line cut where an emoji stands ends in an ellipsis of dots, never in the emoji's
// picture (pango hands the ellipsis the attributes of the first character it hides):
// no colour at all in a lone emoji cut away, and the cut text's emoji drawn once each.
TEST(TextDraw, AnEllipsisStandingForAnEmojiShowsAsDots) {
    const Font font = Font::systemFont(32);
    // The colourful pixels of `text` drawn on one line of `width`, cut or not as `cut`.
    auto colourPixels = [&](const std::string& text, double width, bool cut) {
        TextLayout layout(text, font, width, 1, LineBreakMode::TruncateTail);
        EXPECT_EQ(layout.isTruncated(), cut) << text << " in " << width;
        auto out = Image::drawn(
            {width + 40, 50},
            [&](cairo_t* cr) {
                layout.draw(cr, {0, 0}, Color::black());
            },
            1.0);
        int colour = 0;
        for (int y = 0; y < out->pixelHeight(); ++y)
            for (int x = 0; x < out->pixelWidth(); ++x) {
                Color c = out->pixel(x, y);
                colour += c.alpha() > 0.5 && std::max({c.r(), c.g(), c.b()}) - std::min({c.r(), c.g(), c.b()}) > 0.3;
            }
        return colour;
    };
    EXPECT_EQ(colourPixels("😀", 30, true), 0);
    const double one = TextLayout("😀", font, 0).size().width;
    const int all = colourPixels("😀😀😀", one * 3 + 10, false);
    const int first = colourPixels("😀😀😀", one * 2 + 4, true);  // the rest behind the dots
    EXPECT_GT(first, all / 4);
    EXPECT_LT(first, all / 2);
}

// Layouts skip looking for emoji clusters in a text the quick check clears: it must
// clear no text holding one. Every character of the first plane, alone, asked to be a
// picture and as a keycap's base, and texts from beyond it.
TEST(TextDraw, TextsClearedOfEmojiHoldNone) {
    for (char32_t c = 1; c < 0x10000; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF) continue;
        for (std::u16string text : {std::u16string(1, char16_t(c)), std::u16string{char16_t(c), u'\uFE0F'},
                                    std::u16string{char16_t(c), u'\u20E3'}}) {
            if (Emoji::isEmoji(text)) {
                EXPECT_TRUE(Emoji::mayHoldEmoji(u"家长会" + text)) << int(c);
            }
        }
    }
    for (std::u16string text : {u"\U0001F600", u"\U0001F1E8\U0001F1F3", u"\U0001F44D\U0001F3FB"})
        EXPECT_TRUE(Emoji::mayHoldEmoji(text));
    for (std::u16string text : {u"今天的作业已经提交", u"Parent meeting 家长会 ©®™ ☺ ←", u""})
        EXPECT_FALSE(Emoji::mayHoldEmoji(text));
}

// Labels measuring a text on one line share its layout: the same text, font and mode
// give the same object, laid out as a layout of its own would be; anything else, a
// long text or a reset cache gives another.
TEST(TextMeasure, OneLineLayoutsAreSharedByTextFontAndMode) {
    const std::string text = "家长会 Parent meeting";
    auto a = TextLayout::sharedLine(text, kFont, LineBreakMode::TruncateTail);
    EXPECT_EQ(TextLayout::sharedLine(text, kFont, LineBreakMode::TruncateTail), a);
    EXPECT_EQ(a->size(), TextLayout(text, kFont, 0, 1, LineBreakMode::TruncateTail).size());
    EXPECT_NE(TextLayout::sharedLine(text, Font::systemFont(17), LineBreakMode::TruncateTail), a);
    EXPECT_NE(TextLayout::sharedLine(text, kFont, LineBreakMode::Clip), a);
    EXPECT_NE(TextLayout::sharedLine(text + "!", kFont, LineBreakMode::TruncateTail), a);
    const std::string long_(300, 'x');
    EXPECT_NE(TextLayout::sharedLine(long_, kFont, LineBreakMode::TruncateTail),
              TextLayout::sharedLine(long_, kFont, LineBreakMode::TruncateTail));
    TextLayout::resetCache();
    EXPECT_NE(TextLayout::sharedLine(text, kFont, LineBreakMode::TruncateTail), a);
}

TEST(TextMeasure, ThreadsMeasuringAtOnceGetTheSameAnswers) {
    const char* texts[] = {"家长会通知", "homework due Friday", "😀 emoji line", "一二三四五六七八九十"};
    std::vector<Size> expected;
    for (const char* t : texts) expected.push_back(TextLayout::boundingSize(t, kFont, {60, 2000}));
    TextLayout::resetCache(2);  // small, so threads evict each other's entries
    std::vector<std::thread> threads;
    std::atomic<int> mismatches{0};
    for (int k = 0; k < 4; ++k) {
        threads.emplace_back([&, k] {
            for (int i = 0; i < 200; ++i) {
                size_t j = (i + k) % 4;
                if (TextLayout::boundingSize(texts[j], kFont, {60, 2000}) != expected[j]) ++mismatches;
                TextLayout layout(texts[j], kFont, 60);
                if (layout.size() != expected[j]) ++mismatches;
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(mismatches.load(), 0);
    TextLayout::resetCache();
}

}  // namespace
}  // namespace gfx
