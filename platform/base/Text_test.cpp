/*
 * Checks text measures, regular expressions and date formatting, largely through tables of inputs
 * and expected results. Expected lengths and ranges count UTF-16 units, so the samples put emoji
 * and Chinese text ahead of the part being measured. The cluster test derives each expected range
 * from the list of lengths, which holds clusterLengths and clusterRangeAt to the same answer. The
 * date tests share a fixture, because the device time zone and the clock are state of the whole
 * process that outlasts a single test.
 */
#include "platform/base/Text.h"

#include <gtest/gtest.h>

#include "platform/base/Clock.h"
#include "platform/base/DateFormat.h"
#include "platform/base/Regex.h"

namespace base {

// Lets a failed comparison print the range's numbers. It stands in base, outside the unnamed
// namespace, so that googletest finds it through the argument's type.
void PrintTo(const TextRange& r, std::ostream* os) { *os << "{" << r.location << ", " << r.length << "}"; }

namespace {

TEST(TextTest, LengthsCountUtf16Units) {
    struct Case {
        std::string text;
        size_t units;
    };
    // An emoji beyond U+FFFF takes two units and a flag is two such characters, hence 4. The
    // combining accent counts as a unit of its own here, though it adds no cluster.
    const std::vector<Case> cases = {
        {"", 0}, {"abc", 3}, {"中文", 2}, {"😀", 2}, {"a😀b", 4}, {"e\xCC\x81", 2}, {"🇨🇳", 4},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Text::utf16Length(c.text), c.units) << c.text;
        EXPECT_EQ(Text::toUtf8(Text::toUtf16(c.text)), c.text);
    }
    // Ill-formed UTF-8 becomes U+FFFD instead of failing.
    EXPECT_EQ(Text::toUtf16("a\xFF"), u"a\uFFFD");
}

TEST(TextTest, SubstringTakesUtf16RangesClampedToTheText) {
    // The emoji fills units 1 and 2. From unit 3 only two units are left of the ten asked for, and
    // a start past the end gives an empty text.
    EXPECT_EQ(Text::substring("a😀b中", {1, 2}), "😀");
    EXPECT_EQ(Text::substring("a😀b中", {3, 10}), "b中");
    EXPECT_EQ(Text::substring("abc", {5, 1}), "");
}

TEST(TextTest, ClustersAreUserPerceivedCharacters) {
    struct Case {
        std::u16string text;
        std::vector<size_t> lengths;
    };
    const std::vector<Case> cases = {
        {u"", {}},
        {u"ab", {1, 1}},
        {u"a😀b", {1, 2, 1}},
        {u"e\u0301x", {2, 1}},      // combining accent
        {u"1\uFE0F\u20E3", {3}},    // keycap
        {u"\u2764\uFE0F", {2}},     // variation selector
        {u"👨\u200D👩\u200D👧", {8}},  // joined family
        {u"🇨🇳🇺🇸", {4, 4}},          // two flags
        {u"👍🏽", {4}},         // skin tone
        {u"\r\n", {2}},
        {u"\xD83D", {1}},  // lone surrogate
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Text::clusterLengths(c.text), c.lengths) << Text::toUtf8(c.text);
        EXPECT_EQ(Text::clusterCount(c.text), c.lengths.size());
        // Each index falls in the cluster the lengths give, found from the text near it.
        size_t start = 0;
        // start is the sum of the lengths so far, so each unit of a cluster must lead back to that
        // cluster's first unit.
        for (size_t len : c.lengths) {
            for (size_t i = start; i < start + len; ++i)
                EXPECT_EQ(Text::clusterRangeAt(c.text, i), (TextRange{start, len})) << Text::toUtf8(c.text) << " " << i;
            start += len;
        }
    }
    // Flags pair their halves from the start of a run, however far back it began.
    std::u16string flags;
    // Each flag is 4 units, so unit 125 lies in the flag that starts at 124. Pairing from an odd
    // symbol would give 122 or 126 instead.
    for (int i = 0; i < 40; ++i) flags += u"\U0001F1E8\U0001F1F3";
    EXPECT_EQ(Text::clusterRangeAt(flags, 125), (TextRange{124, 4}));
    EXPECT_EQ(Text::clusterRangeAt(u"a😀b", 2), (TextRange{1, 2}));
    EXPECT_EQ(Text::clusterRangeAt(u"a😀b", 3), (TextRange{3, 1}));
    EXPECT_EQ(Text::clusterRangeAt(u"ab", 9), (TextRange{2, 0}));
}

TEST(TextTest, CaseAndTrim) {
    EXPECT_EQ(Text::toLower("AbC中"), "abc中");
    EXPECT_EQ(Text::toUpper("abc"), "ABC");
    // U+3000, the ideographic space, is trimmed too, while the blank between the two characters
    // stays.
    EXPECT_EQ(Text::trim(" \t 两 字\n\u3000"), "两 字");
    EXPECT_EQ(Text::trim("   "), "");
}

TEST(TextTest, HtmlEscapingLeavesNoMarkupOrQuoteOpen) {
    EXPECT_EQ(Text::htmlEscaped(R"(<b a="1">家 & 'x'</b>)"), "&lt;b a=&quot;1&quot;&gt;家 &amp; &#39;x&#39;&lt;/b&gt;");
    EXPECT_EQ(Text::htmlEscaped("plain\n"), "plain\n");
}

TEST(RegexTest, WholeStringMatching) {
    // Three leading digits and eight more make eleven, so the ten-digit and twelve-digit texts
    // fail; 128 fails on its second digit.
    auto mobile = Regex::make(std::string_view("^1(3[0-9]|5[0-35-9]|8[025-9])\\d{8}$"));
    ASSERT_TRUE(mobile.has_value());
    struct Case {
        std::string text;
        bool matches;
    };
    for (const Case& c : std::vector<Case>{{"13800000000", true},
                                           {"15912345678", true},
                                           {"1380000000", false},
                                           {"138000000001", false},
                                           {"12800000000", false},
                                           {"", false}}) {
        EXPECT_EQ(mobile->matchesWhole(c.text), c.matches) << c.text;
    }
    EXPECT_FALSE(Regex::make(u"a\\d")->matchesWhole(std::u16string_view(u"a1 ")));  // whole, not a prefix
}

TEST(RegexTest, MatchesAndGroupsAreUtf16RangesWithIcuFlags) {
    auto re = Regex::make(u"\\[(\\w+)\\]|(@\\S+)", Regex::CaseInsensitive);
    ASSERT_TRUE(re.has_value());
    auto all = re->allMatches(u"😀[Smile] hi @李雷 ok");
    ASSERT_EQ(all.size(), 2u);
    // The emoji takes units 0 and 1, so the bracket opens at 2. groups[0] is the first
    // parenthesised group, not the whole match, and so starts one unit later.
    EXPECT_EQ(all[0].range, (TextRange{2, 7}));
    EXPECT_EQ(all[0].groups[0], (TextRange{3, 5}));
    EXPECT_EQ(all[0].groups[1].location, Regex::npos);  // did not take part
    EXPECT_EQ(all[1].groups[1], (TextRange{13, 3}));

    auto ci = Regex::make(u"http://[a-z.]+", Regex::CaseInsensitive);
    EXPECT_EQ(ci->firstMatch(u"see HTTP://Example.COM now")->range, (TextRange{4, 18}));
    auto dotAll = Regex::make(u"a.b", Regex::DotAll);
    EXPECT_TRUE(dotAll->matchesWhole(std::u16string_view(u"a\nb")));
    EXPECT_FALSE(Regex::make(u"a.b")->matchesWhole(std::u16string_view(u"a\nb")));
    EXPECT_EQ(Regex::make(u"(unclosed"), std::nullopt);
    // x* matches emptily at 0, 1 and 2; the search has to step on after an empty match or it would
    // not finish.
    EXPECT_EQ(Regex::make(u"x*")->allMatches(u"ab").size(), 3u);  // empty matches end
}

class DateFormatTest : public ::testing::Test {
protected:
    // The expected local times rest on this zone, which is 8 hours ahead of UTC. It is set before
    // each test because one of them changes it.
    void SetUp() override { ASSERT_TRUE(DateFormat::setDeviceTimeZone("Asia/Shanghai")); }
    void TearDown() override { setClock(nullptr); }
};

TEST_F(DateFormatTest, PatternsAndZones) {
    const double t = 1700000000;  // 2023-11-14 22:13:20 UTC
    struct Case {
        std::string pattern;
        std::string zone;
        std::string expected;
    };
    // Quoted parts of a pattern are copied as they stand, and '' stands for one quote. 22:13 UTC
    // is 06:13 the next day in Shanghai and 17:13 the same day in New York.
    const std::vector<Case> cases = {
        {"yyyy-MM-dd HH:mm:ss", "UTC", "2023-11-14 22:13:20"},
        {"yyyy-MM-dd HH:mm", "", "2023-11-15 06:13"},  // the device zone
        {"MM-dd HH:mm", "beijing", "11-15 06:13"},     // no such zone: the device zone
        {"yy-MM-dd HH:mm", "America/New_York", "23-11-14 17:13"},
        {"yyyy", "Asia/Shanghai", "2023"},
        {"yyyyMMddHHmmss", "UTC", "20231114221320"},
        {"HH'h' 'o''clock'", "UTC", "22h o'clock"},
        {"yyyy'年'MM'月'dd'日'", "", "2023年11月15日"},
    };
    for (const auto& c : cases) EXPECT_EQ(DateFormat::format(t, c.pattern, c.zone), c.expected) << c.pattern;

    // The same pattern formatted in the device zone before and after the zone changes.
    EXPECT_EQ(DateFormat::format(t, "MM-dd HH:mm", "beijing"), "11-15 06:13");
    // The same pattern and zone name must now give another time, so a result still tied to the
    // earlier device zone would fail.
    ASSERT_TRUE(DateFormat::setDeviceTimeZone("America/New_York"));
    EXPECT_EQ(DateFormat::format(t, "MM-dd HH:mm", "beijing"), "11-14 17:13");
    // A refused name leaves the zone set before it in place.
    EXPECT_FALSE(DateFormat::setDeviceTimeZone("beijing"));
    EXPECT_EQ(DateFormat::deviceTimeZone(), "America/New_York");
}

TEST_F(DateFormatTest, NowComesFromTheProcessClock) {
    setClock(std::make_shared<ManualClock>(0.0));
    EXPECT_EQ(DateFormat::formatNow("yyyy-MM-dd HH:mm", "UTC"), "1970-01-01 00:00");
    // 1970 has 365 days, so 366 days from its start is 2 January 1971.
    manualClock()->advance(86400 * 366);
    EXPECT_EQ(DateFormat::formatNow("yyyy", "UTC"), "1971");
}

TEST_F(DateFormatTest, ParseReadsTextsThatFitThePattern) {
    EXPECT_EQ(DateFormat::parse("2024:03:05", "yyyy:MM:dd", "UTC"), 1709596800.0);
    // Without a zone the text is read in the device zone, where midnight comes 8 hours before
    // midnight UTC.
    EXPECT_EQ(DateFormat::parse("2024:03:05", "yyyy:MM:dd"), 1709596800.0 - 8 * 3600);
    EXPECT_EQ(DateFormat::parse("2024-03-05", "yyyy:MM:dd"), std::nullopt);
    // Month 13 is refused, not carried over into the next year.
    EXPECT_EQ(DateFormat::parse("2024:13:05", "yyyy:MM:dd"), std::nullopt);
    EXPECT_EQ(DateFormat::parse("2024:03:05x", "yyyy:MM:dd"), std::nullopt);
}

}  // namespace
}  // namespace base
