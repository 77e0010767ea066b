/*
 * Checks DataDetector against a table of texts, then looks at its ranges, URLs and type mask
 * directly. Each table text goes through describe(), which turns the matches into short tagged
 * strings, so one comparison covers kind, extent, order and number of matches. The second test
 * looks at what those strings leave out: UTF-16 offsets, the added scheme and the mask.
 */
#include "platform/base/DataDetector.h"

#include <gtest/gtest.h>

namespace base {
namespace {

// Each case: a text and what is found in it, written as "L:<text>" for a link and
// "P:<text>" for a phone number, in text order.
struct Case {
    std::string text;
    std::vector<std::string> found;
};

// Cuts each match out of the text again by its range, so a wrong range shows up as a wrong string.
// It uses the default mask, hence links and phone numbers together.
std::vector<std::string> describe(const std::string& text) {
    std::vector<std::string> out;
    for (const auto& m : DataDetector::matches(text)) {
        const std::string written = Text::substring(text, m.range);
        out.push_back((m.type == TextCheckingType::Link ? "L:" : "P:") + written);
    }
    return out;
}

TEST(DataDetectorTest, RuleTable) {
    const std::vector<Case> cases = {
        // links
        {"see http://example.com/a?b=1#c now", {"L:http://example.com/a?b=1#c"}},
        {"HTTPS://Example.COM/x", {"L:HTTPS://Example.COM/x"}},
        {"请访问www.baidu.com了解详情", {"L:www.baidu.com"}},
        {"官网：kinder.edu.cn/notice/12。", {"L:kinder.edu.cn/notice/12"}},
        {"地址http://127.0.0.1:8080/x，谢谢", {"L:http://127.0.0.1:8080/x"}},
        {"(see www.x.com/a_(b))", {"L:www.x.com/a_(b)"}},
        {"end with www.x.com.", {"L:www.x.com"}},
        {"host example.com:8080/p ok", {"L:example.com:8080/p"}},
        {"mail me at li@school.cn", {}},
        {"file name report.docx and v1.2.3", {}},
        {"http:// alone", {}},
        {"ftp://files.local/a.zip", {"L:ftp://files.local/a.zip"}},
        // phone numbers
        {"电话13800138000联系", {"P:13800138000"}},
        {"手机：138 0013 8000", {"P:138 0013 8000"}},
        {"call 138-0013-8000.", {"P:138-0013-8000"}},
        {"+86 13800138000", {"P:+86 13800138000"}},
        {"+8613800138000", {"P:+8613800138000"}},
        {"(+86)13800138000", {"P:(+86)13800138000"}},
        {"座机010-62345678转总机", {"P:010-62345678"}},
        {"深圳0755 1234567", {"P:0755 1234567"}},
        {"(021)12345678", {"P:(021)12345678"}},
        {"客服400-810-8888", {"P:400-810-8888"}},
        {"4008108888", {"P:4008108888"}},
        // not phone numbers
        {"订单号2013800138000123", {}},
        {"id abc13800138000", {}},
        {"12800138000 is not mobile", {}},
        {"2015-03-12 10:30 开会", {}},
        {"价格￥1388元，共3人", {}},
        {"010-62345678-123", {}},
        {"1380013800", {}},
        // together, in text order; a number inside a link belongs to the link
        {"老师电话13800138000，作业见www.cubby.cn/hw/13800138000", {"P:13800138000", "L:www.cubby.cn/hw/13800138000"}},
        {"http://x.cn 和 0755-1234567 和 y.com", {"L:http://x.cn", "P:0755-1234567", "L:y.com"}},
        {"", {}},
    };
    // EXPECT lets the remaining rows run after a failure, and the streamed text names the row that
    // failed.
    for (const Case& c : cases) EXPECT_EQ(describe(c.text), c.found) << c.text;
}

TEST(DataDetectorTest, RangesAreUtf16AndLinksGainAScheme) {
    // "😀" is two UTF-16 units.
    auto found = DataDetector::matches(std::string("😀中www.x.com 13800138000"));
    // A wrong count must stop the test here, since the lines below index both elements.
    ASSERT_EQ(found.size(), 2u);
    // The emoji takes units 0 and 1 and 中 unit 2, so the link starts at 3; its nine characters are
    // one unit each.
    EXPECT_EQ(found[0].range, (TextRange{3, 9}));
    EXPECT_EQ(found[0].url, "http://www.x.com");
    // The link ends before unit 12, which the blank fills, so the number starts at 13 with its 11
    // digits.
    EXPECT_EQ(found[1].range, (TextRange{13, 11}));
    EXPECT_EQ(found[1].phoneNumber, "13800138000");
    EXPECT_EQ(DataDetector::matches(std::string("https://a.cn"))[0].url, "https://a.cn");

    // With only the phone bit set, the address yields no result and the number is the sole match.
    const auto onlyPhones = DataDetector::matches(std::string("www.x.com 13800138000"),
                                                  static_cast<uint64_t>(TextCheckingType::PhoneNumber));
    ASSERT_EQ(onlyPhones.size(), 1u);
    EXPECT_EQ(onlyPhones[0].type, TextCheckingType::PhoneNumber);
}

}  // namespace
}  // namespace base
