/*
 * Checks emoji codes, phone numbers, links and range texts against literal positions. The first
 * test sends one raw text through search, replacement and slot mapping, so the three have to agree
 * with each other. The table test runs both matchers on every row, which also proves that a phone
 * row yields no link unless one is listed.
 */
#include "classcircle/ILRegularExpressionManager.h"

#include <gtest/gtest.h>

namespace classcircle {
namespace {

using M = ILRegularExpressionManager;

// Reduces items to their range texts, so that a table row can list plain strings.
std::vector<std::string> keys(const std::vector<MatchItem>& items) {
    std::vector<std::string> out;
    for (const auto& i : items) out.push_back(i.key);
    return out;
}

TEST(PostMarkup, EmojiCodesCookToOneSpaceEach) {
    // The first code takes units 3 to 10, "d" is unit 11, and the second code starts at 12.
    std::u16string raw = u"abc[em:12:]d[em:3:]";
    auto codes = M::itemIndexesWithPattern(M::kEmotionPattern, raw);
    ASSERT_TRUE(codes);
    EXPECT_EQ(*codes, (std::vector<TextRange>{{3, 8}, {12, 7}}));
    EXPECT_EQ(M::replaceCharactersAtIndexes(raw, *codes, u" "), u"abc d ");
    // The first code shrinks from 8 units to 1, which moves the second slot from 12 to 5.
    EXPECT_EQ(M::offsetRangesInArrayBy(*codes, 1), (std::vector<std::string>{"{3, 1}", "{5, 1}"}));
    EXPECT_EQ(*M::itemsForPattern(raw, M::kEmotionPattern, 1), (std::vector<std::u16string>{u"12", u"3"}));

    // Not codes, except the capitalised one; a text without codes stays as it is.
    EXPECT_EQ(M::cook(u"[em::][em:12][EM:7:]"), u"[em::][em:12] ");
    EXPECT_EQ(M::cook(u"plain 班级"), u"plain 班级");
    EXPECT_TRUE(M::itemIndexesWithPattern(M::kEmotionPattern, u"plain")->empty());
    // Positions count UTF-16 units: the emoji before the code takes two.
    EXPECT_EQ(*M::itemIndexesWithPattern(M::kEmotionPattern, u"😀[em:1:]"), (std::vector<TextRange>{{2, 7}}));
    // A pattern that does not compile gives nothing at all.
    EXPECT_FALSE(M::itemIndexesWithPattern(u"(", u"x"));
    EXPECT_FALSE(M::itemsForPattern(u"x", u"[", 1));
}

// An empty list means that the matcher must find nothing. In the last row the number inside the
// link path is reported by both matchers: the link covers 0 to 22 and the number starts at 12.
TEST(PostMarkup, PhoneNumbersAndLinksTable) {
    struct Case {
        std::u16string text;
        std::vector<std::string> phones;
        std::vector<std::string> links;
    } cases[] = {
        {u"call (86)13812345678 now", {"{5, 15}"}, {}},
        {u"13812345678", {"{0, 11}"}, {}},
        {u"14712345678 15412345678", {}, {}},
        {u"138123456789", {"{0, 11}"}, {}},
        {u"5138123456789", {"{1, 11}"}, {}},
        {u"1381234567813912345678", {"{0, 11}", "{11, 11}"}, {}},
        {u"see www.school.cn/a?b=1 ok", {}, {"{4, 19}"}},
        {u"HTTP://Example.COM", {}, {"{0, 18}"}},
        {u"http://localhost/x", {}, {}},
        {u"链接http://a.bc/d班级", {}, {"{2, 13}"}},
        {u"http://a.cn/13812345678", {"{12, 11}"}, {"{0, 23}"}},
    };
    for (const Case& c : cases) {
        // Each UTF-16 unit is narrowed to a char, so Chinese text is unreadable in the label; only
        // the failure message is affected.
        std::string label(c.text.begin(), c.text.end());
        EXPECT_EQ(keys(M::matchMobileLink(c.text)), c.phones) << label;
        EXPECT_EQ(keys(M::matchWebLink(c.text)), c.links) << label;
    }
    auto phone = M::matchMobileLink(u"tel:13812345678.");
    ASSERT_EQ(phone.size(), 1u);
    EXPECT_EQ(phone[0].value, u"13812345678");
    EXPECT_EQ(phone[0].range(), (TextRange{4, 11}));
}

TEST(PostMarkup, RangeTextRoundTrips) {
    EXPECT_EQ(rangeText({3, 11}), "{3, 11}");
    EXPECT_EQ(rangeFromText("{3, 11}"), (TextRange{3, 11}));
    EXPECT_EQ(rangeFromText("junk"), (TextRange{0, 0}));
}

}  // namespace
}  // namespace classcircle
