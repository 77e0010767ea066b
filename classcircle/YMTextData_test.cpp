#include "classcircle/YMTextData.h"

#include <gtest/gtest.h>

#include "classcircle/WFTextView.h"
#include "platform/graphics/TextLayout.h"
#include "platform/graphics/Typesetter.h"
#include "platform/ui/Screen.h"

namespace classcircle {
namespace {

// n emoji codes: their slots have a fixed width whatever the fonts, so 13 fit on a
// line of 250 (13 x 19 = 247).
std::string emojiCodes(int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += "[em:" + std::to_string(i % 9 + 1) + ":]";
    return s;
}

// Lines of a plain Latin text at `width`, broken through the same typesetter the
// view uses, so the expectation does not depend on the installed fonts.
int measuredLines(const std::string& text, double width) {
    gfx::TextAttributes a;
    a.font = gfx::Font::named("Helvetica", 15);
    gfx::Typesetter t(gfx::AttributedString(text, a), *a.font);
    int lines = 0;
    for (size_t start = 0, n; (n = t.suggestClusterBreak(start, width)) > 0; start += n) ++lines;
    return lines;
}

struct YMTextDataTest : ::testing::Test {
    void TearDown() override { ui::Screen::main().reset(); }
    void device(double width, ui::UserInterfaceIdiom idiom) {
        ui::Screen::main().setSize({width, width * 1.5});
        ui::Screen::main().setIdiom(idiom);
    }
    std::shared_ptr<WFMessageBody> body(std::string content) {
        auto b = std::make_shared<WFMessageBody>();
        b->posterContent = std::move(content);
        return b;
    }
};

TEST_F(YMTextDataTest, PostTextFoldsAtFourLines) {
    device(320, ui::UserInterfaceIdiom::Phone);
    EXPECT_EQ(YMTextData::measuringWidth(320), 250);
    struct Case {
        int codes;
        bool lessLimit;
        double folded, unfolded;
    } cases[] = {{0, true, 0, 0},      {13, true, 25, 25},    {14, true, 50, 50},
                 {52, true, 100, 100}, {53, false, 100, 125}, {78, false, 100, 150}};
    for (const Case& c : cases) {
        YMTextData m;
        m.setMessageBody(body(emojiCodes(c.codes)));
        EXPECT_EQ(m.calculateShuoshuoHeightWithWidth(320, false), c.folded) << c.codes;
        EXPECT_EQ(m.calculateShuoshuoHeightWithWidth(320, true), c.unfolded) << c.codes;
        EXPECT_EQ(m.islessLimit, c.lessLimit) << c.codes;
    }
    // A pad takes 110 off the feed width: the same 250 comes from 360.
    device(768, ui::UserInterfaceIdiom::Pad);
    YMTextData pad;
    pad.setMessageBody(body(emojiCodes(53)));
    EXPECT_EQ(pad.calculateShuoshuoHeightWithWidth(360, true), 125);
    // Latin text breaks at any cluster; the expectation comes from the same measurer.
    device(320, ui::UserInterfaceIdiom::Unspecified);
    std::string text(200, 'w');
    YMTextData latin;
    latin.setMessageBody(body(text));
    int lines = measuredLines(text, 250);
    ASSERT_GT(lines, 4);
    EXPECT_EQ(latin.calculateShuoshuoHeightWithWidth(320, true), 25.0 * lines);
}

TEST_F(YMTextDataTest, ReplyLinesNamesAndItemOrder) {
    device(320, ui::UserInterfaceIdiom::Phone);
    auto b = body("see 13812345678");
    b->posterReplies->push_back({"A", "1", std::nullopt, std::nullopt, "hello"});
    b->posterReplies->push_back({"Bob", "2", "Al", "5", "call 13812345678 http://x.cn/p"});
    YMTextData m;
    m.setMessageBody(b);
    EXPECT_EQ(YMTextData::replyLine((*b->posterReplies)[0]), u"  A:hello");
    EXPECT_EQ(YMTextData::replyLine((*b->posterReplies)[1]), u"  Bob回复Al:call 13812345678 http://x.cn/p");
    EXPECT_EQ(m.defineAttrData, (std::vector<std::vector<std::string>>{{"{0, 3}"}, {"{0, 5}", "{7, 2}"}}));
    EXPECT_EQ(m.calculateReplyHeightWithWidth(320),
              25 + 5 + 25 * measuredLines("  Bob回复Al:call 13812345678 http://x.cn/p", 250) + 5);
    ASSERT_EQ(m.attributedDataReply.size(), 2u);
    EXPECT_EQ(m.attributedDataReply[0], (std::vector<MatchItem>{{"{0, 3}", u"  A"}}));
    const auto& second = m.attributedDataReply[1];
    ASSERT_EQ(second.size(), 4u);  // phone, link, then the two names
    EXPECT_EQ(second[0].value, u"13812345678");
    EXPECT_EQ(second[1].value, u"http://x.cn/p");
    EXPECT_EQ(second[2], (MatchItem{"{0, 5}", u"  Bob"}));
    EXPECT_EQ(second[3], (MatchItem{"{7, 2}", u"Al"}));

    // A new comment: the caller empties the two lists, sets the body again and gets
    // exactly one line per reply.
    b->posterReplies->push_back({"Ann", std::nullopt, "", std::nullopt, "[em:1:]"});
    m.setMessageBody(b);
    m.completionReplySource.clear();
    m.attributedDataReply.clear();
    m.calculateReplyHeightWithWidth(320);
    EXPECT_EQ(m.completionReplySource.size(), 3u);
    EXPECT_EQ(m.attributedDataReply.size(), 3u);
    EXPECT_EQ(m.completionReplySource[2], u"  Ann: ");

    // A name holding an emoji code shortens the cooked line: no item may point past it.
    auto odd = body("");
    odd->posterReplies->push_back({"[em:1:][em:2:]", "3", "Zed", std::nullopt, "x"});
    YMTextData o;
    o.setMessageBody(odd);
    o.calculateReplyHeightWithWidth(320);
    for (const MatchItem& item : o.attributedDataReply[0])
        EXPECT_LE(item.range().end(), o.completionReplySource[0].size()) << item.key;
}

TEST_F(YMTextDataTest, LikesLineAndPictureGrid) {
    device(320, ui::UserInterfaceIdiom::Phone);
    auto b = body("");
    *b->posterFavour = {"Ann", "Bo"};
    YMTextData m;
    m.setMessageBody(b);
    EXPECT_EQ(m.calculateFavourHeightWithWidth(320), 25);
    EXPECT_EQ(m.showFavour, u"Ann,Bo");
    EXPECT_EQ(m.attributedDataFavour, (std::vector<MatchItem>{{"{0, 3}", u"Ann"}, {"{4, 2}", u"Bo"}}));
    // The list is the body's own: a like shows after a recompute.
    b->posterFavour->clear();
    EXPECT_EQ(m.calculateFavourHeightWithWidth(320), 0);

    struct Case {
        double screen;
        ui::UserInterfaceIdiom idiom;
        int pictures;
        double height;
    } cases[] = {{320, ui::UserInterfaceIdiom::Phone, 1, 93},        {320, ui::UserInterfaceIdiom::Phone, 3, 93},
                 {320, ui::UserInterfaceIdiom::Phone, 4, 186},       {320, ui::UserInterfaceIdiom::Phone, 7, 279},
                 {320, ui::UserInterfaceIdiom::Unspecified, 9, 279}, {768, ui::UserInterfaceIdiom::Pad, 1, 215.67},
                 {768, ui::UserInterfaceIdiom::Pad, 6, 431.33}};
    for (const Case& c : cases) {
        device(c.screen, c.idiom);
        auto p = body("");
        p->posterPostImage.assign(static_cast<size_t>(c.pictures), "http://i/1.jpg");
        YMTextData pm;
        pm.setMessageBody(p);
        pm.calculateReplyHeightWithWidth(c.screen);  // also lays out the grid
        EXPECT_NEAR(pm.showImageHeight, c.height, 0.01) << c.screen << " " << c.pictures;
    }
    YMTextData none;
    none.setMessageBody(body(""));
    none.calculateReplyHeightWithWidth(320);
    EXPECT_TRUE(none.showImageArray.empty());
    EXPECT_EQ(none.showImageHeight, 0);
}

TEST_F(YMTextDataTest, PhoneAndPadMeasureEveryTextAtTheFeedWidthLessTheirInset) {
    // Emoji slots are 19 wide whatever the font: 13 fit in 250 (a 320 phone), 34 in
    // 658 (a 768 pad); a reply line's "  A:" takes a little of its first line.
    struct Case {
        double screen;
        ui::UserInterfaceIdiom idiom;
        double measuring;
        int postCodes, postLines, replyCodes, replyLines;
    } cases[] = {{320, ui::UserInterfaceIdiom::Phone, 250, 27, 3, 20, 2},
                 {320, ui::UserInterfaceIdiom::Unspecified, 250, 27, 3, 60, 5},
                 {768, ui::UserInterfaceIdiom::Pad, 658, 35, 2, 60, 2},
                 {768, ui::UserInterfaceIdiom::Pad, 658, 34, 1, 20, 1}};
    for (const Case& c : cases) {
        device(c.screen, c.idiom);
        EXPECT_EQ(YMTextData::measuringWidth(c.screen), c.measuring);
        auto b = body(emojiCodes(c.postCodes));
        b->posterReplies->push_back({"A", "1", std::nullopt, std::nullopt, emojiCodes(c.replyCodes)});
        YMTextData m;
        m.setMessageBody(b);
        EXPECT_EQ(m.calculateShuoshuoHeightWithWidth(c.screen, true), 25.0 * c.postLines) << c.screen;
        EXPECT_EQ(m.calculateReplyHeightWithWidth(c.screen), 25.0 * c.replyLines + 5) << c.screen;
    }
}

// A page loaded again is measured from the shared measurement cache: no text is
// laid out a second time, and the heights are the same.
TEST_F(YMTextDataTest, TheFeedMeasuresThroughTheSharedCache) {
    device(320, ui::UserInterfaceIdiom::Phone);
    auto b = body("今天的手工课[em:12:]，详见 www.school.cn/art 有问题请拨打 13812345678。" + emojiCodes(30));
    b->posterReplies->push_back({"李妈妈", "1", std::nullopt, std::nullopt, "太棒了[em:5:]"});
    *b->posterFavour = {"王老师", "李妈妈"};
    auto measure = [&] {
        YMTextData m;
        m.setMessageBody(b);
        return std::vector<double>{m.calculateShuoshuoHeightWithWidth(320, false),
                                   m.calculateShuoshuoHeightWithWidth(320, true), m.calculateReplyHeightWithWidth(320),
                                   m.calculateFavourHeightWithWidth(320)};
    };
    gfx::TextLayout::resetCache();
    const auto first = measure();
    const auto cold = gfx::TextLayout::cacheStats();
    EXPECT_EQ(cold.misses, 4u);
    EXPECT_EQ(measure(), first);
    EXPECT_EQ(gfx::TextLayout::cacheStats().misses, cold.misses);
    EXPECT_EQ(gfx::TextLayout::cacheStats().hits, cold.hits + 4);
    gfx::TextLayout::resetCache();
}

}  // namespace
}  // namespace classcircle

namespace classcircle {
namespace {

// A feed keeps room in the measurement cache for every post it holds: reloaded, a feed
// of many more posts than the cache's own capacity measures none of them again; gone,
// it gives the room back.
TEST(YMTextDataFeed, AReloadOfALargeFeedMeasuresNothingAgain) {
    gfx::TextLayout::resetCache();
    std::vector<std::shared_ptr<WFMessageBody>> bodies;
    for (int i = 0; i < 600; ++i) {
        auto b = std::make_shared<WFMessageBody>();
        b->posterContent = "第" + std::to_string(i) + "条：今天的手工课上孩子们用树叶做了秋天的画";
        b->posterReplies->push_back({"李妈妈", "1", "", std::nullopt, "太棒了 " + std::to_string(i)});
        *b->posterFavour = {"王老师", "张小明" + std::to_string(i)};
        bodies.push_back(b);
    }
    ASSERT_GT(bodies.size() * 4, gfx::TextLayout::kDefaultCacheCapacity);
    {
        gfx::TextLayout::CacheRoom room;
        const auto first = YMTextData::measureFeed(bodies, 320, room);
        const size_t missed = gfx::TextLayout::cacheStats().misses;
        const auto again = YMTextData::measureFeed(bodies, 320, room);
        EXPECT_EQ(gfx::TextLayout::cacheStats().misses, missed);
        ASSERT_EQ(again.size(), first.size());
        for (size_t i = 0; i < first.size(); ++i) {
            EXPECT_EQ(again[i]->shuoshuoHeight, first[i]->shuoshuoHeight) << i;
            EXPECT_EQ(again[i]->replyHeight, first[i]->replyHeight) << i;
            EXPECT_EQ(again[i]->favourHeight, first[i]->favourHeight) << i;
        }
    }
    EXPECT_LE(gfx::TextLayout::cacheStats().entries, gfx::TextLayout::kDefaultCacheCapacity);
    gfx::TextLayout::resetCache();
}

}  // namespace
}  // namespace classcircle
