#include "classcircle/WFTextView.h"

#include <gtest/gtest.h>

#include "classcircle/ILRegularExpressionManager.h"
#include "platform/base/Clock.h"
#include "platform/base/DispatchQueue.h"
#include "platform/base/RunLoop.h"
#include "platform/base/Text.h"
#include "platform/graphics/Typesetter.h"

namespace classcircle {
namespace {

struct TextRecorder : WFCoretextDelegate {
    std::vector<std::pair<std::u16string, long long>> clicks, longClicks;
    void clickWFCoretext(const std::u16string& t, long long i) override { clicks.push_back({t, i}); }
    void longClickWFCoretext(const std::u16string& t, long long i) override { longClicks.push_back({t, i}); }
};

std::shared_ptr<WFTextView> viewOf(const std::u16string& raw, double width, std::vector<MatchItem> items = {}) {
    auto v = std::make_shared<WFTextView>(gfx::Rect{{0, 0}, {width, 0}});
    v->attributedData = std::move(items);
    v->setOldString(raw, ILRegularExpressionManager::cook(raw));
    return v;
}

std::u16string codes(int n) {
    std::u16string s;
    for (int i = 0; i < n; ++i) s += u"[em:5:]";
    return s;
}

struct WFTextViewTest : ::testing::Test {
    void SetUp() override { base::setClock(std::make_shared<base::ManualClock>(100.0)); }
    void TearDown() override { base::setClock(nullptr); }
    void advance(double s) { base::RunLoop::main().advance(s); }
    std::shared_ptr<TextRecorder> recorder = std::make_shared<TextRecorder>();
};

TEST_F(WFTextViewTest, SlotsTakeNineteenPointsAndLinesFold) {
    auto v = viewOf(codes(78), 250);
    EXPECT_EQ(v->getTextLines(), 5);  // folded: one line past the fold is enough
    EXPECT_EQ(v->getTextHeight(), 100);
    v->isFold = false;
    EXPECT_EQ(v->getTextLines(), 6);
    EXPECT_EQ(v->getTextHeight(), 150);
    v->isFold = true;
    EXPECT_EQ(v->emotionNames().size(), 78u);
    gfx::Typesetter t(v->attrEmotionString());
    EXPECT_NEAR(t.line({0, 2}).width(), 38, 1e-6);  // two codes side by side
    EXPECT_EQ(t.suggestClusterBreak(0, 250), 13u);

    // Drawing records the index after the 4th line.
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 250, 150);
    cairo_t* cr = cairo_create(s);
    v->draw(cr, v->bounds());
    cairo_destroy(cr);
    cairo_surface_destroy(s);
    EXPECT_EQ(v->limitCharIndex, 52);

    // A very long folded text is broken only as far as the fold.
    auto longText = viewOf(std::u16string(100000, u'班'), 250);
    ASSERT_EQ(longText->getTextLines(), 5);
    EXPECT_LT(longText->lineRanges().back().end(), 200u);
    EXPECT_EQ(longText->getTextHeight(), 100);

    auto empty = viewOf(u"", 250);
    EXPECT_EQ(empty->getTextLines(), 0);
    EXPECT_EQ(empty->getTextHeight(), 0);
}

// A reader reads the lines inside the view, emoji as their codes: a folded text its
// first four lines, a reply line without its indent.
TEST_F(WFTextViewTest, ReadsTheLinesInsideTheView) {
    auto v = viewOf(u"第一句" + codes(77), 250);
    v->setFrame({{0, 0}, {250, v->getTextHeight()}});
    ASSERT_EQ(v->readTexts().size(), 1u);
    EXPECT_EQ(v->readTexts()[0].whole, base::Text::toUtf8(u"第一句" + codes(77)));
    EXPECT_EQ(v->readTexts()[0].shown, base::Text::toUtf8(u"第一句" + codes(49)));
    v->isFold = false;
    v->setFrame({{0, 0}, {250, v->getTextHeight()}});
    EXPECT_FALSE(v->readTexts()[0].isCut());

    auto reply = viewOf(u"  张小明:画得真好 [em:3:]", 250);
    reply->isFold = false;
    reply->setFrame({{0, 0}, {250, reply->getTextHeight()}});
    ASSERT_EQ(reply->readTexts().size(), 1u);
    EXPECT_EQ(reply->readTexts()[0].shown, "张小明:画得真好 [em:3:]");
    EXPECT_FALSE(reply->readTexts()[0].isCut());
}

TEST_F(WFTextViewTest, TapsHitItemsInclusiveAndFirstInListWins) {
    // "13812345678 x" with a phone item and an overlapping link-like item after it.
    std::u16string text = u"13812345678 http://a.cn/13812345678";
    auto phones = ILRegularExpressionManager::matchMobileLink(text);
    auto links = ILRegularExpressionManager::matchWebLink(text);
    std::vector<MatchItem> items = phones;
    items.insert(items.end(), links.begin(), links.end());
    auto v = viewOf(text, 1000, items);
    v->delegate = recorder;
    gfx::Typesetter t(v->attrEmotionString());
    gfx::TypesetLine line = t.line({0, text.size()});
    // Just after the last digit of the first number still hits it.
    v->manageGesture({line.offsetForIndex(11) - 0.1, 10}, 1);
    // Inside the second number, which is also inside the link: the phone comes first.
    v->manageGesture({line.offsetForIndex(30), 10}, 1);
    ASSERT_EQ(recorder->clicks.size(), 2u);
    EXPECT_EQ(recorder->clicks[0].first, u"13812345678");
    EXPECT_EQ(recorder->clicks[1].first, u"13812345678");
    EXPECT_EQ(v->selectionsViews().size(), 2u);
    advance(0.3);
    EXPECT_TRUE(v->selectionsViews().empty());
    EXPECT_TRUE(v->subviews().empty());
}

TEST_F(WFTextViewTest, WholeTextActionsAndFoldedLinkHighlight) {
    auto post = viewOf(u"hi [em:2:]", 250);
    post->delegate = recorder;
    post->manageGesture({200, 10}, 1);  // past the text: the whole text
    EXPECT_NE(post->viewWithTag(WFTextView::kOverlayTag), nullptr);
    post->manageGesture({200, 10}, 2);
    advance(0.3);
    EXPECT_EQ(post->viewWithTag(WFTextView::kOverlayTag), nullptr);
    ASSERT_EQ(recorder->clicks.size(), 1u);
    EXPECT_EQ(recorder->clicks[0], (std::pair<std::u16string, long long>{u"", -1}));
    ASSERT_EQ(recorder->longClicks.size(), 1u);
    EXPECT_EQ(recorder->longClicks[0].first, u"hi [em:2:]");  // the raw text, codes included

    auto reply = viewOf(u"  A:hello", 250);
    reply->delegate = recorder;
    reply->replyIndex = 2;
    reply->manageGesture({200, 10}, 2);
    EXPECT_EQ(recorder->longClicks.back(), (std::pair<std::u16string, long long>{u"", 2}));

    auto likes = viewOf(u"Ann,Bo", 250, {{"{0, 3}", u"Ann"}});
    likes->delegate = recorder;
    likes->canClickAll = false;
    size_t before = recorder->clicks.size();
    likes->manageGesture({200, 10}, 1);
    EXPECT_EQ(recorder->clicks.size(), before);

    // A link from line 4 into line 5 of a folded text highlights only its line-4 part
    // and hands over the whole link.
    std::u16string text = codes(51) + u"http://abc.cn/defgh";
    std::u16string cooked = ILRegularExpressionManager::cook(text);
    auto folded = viewOf(text, 250, ILRegularExpressionManager::matchWebLink(cooked));
    folded->delegate = recorder;
    auto lines = folded->lineRanges();
    ASSERT_GE(lines.size(), 5u);
    ASSERT_LT(lines[3].location, 51u + 1);
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 250, 150);
    cairo_t* cr = cairo_create(s);
    folded->draw(cr, folded->bounds());
    cairo_destroy(cr);
    cairo_surface_destroy(s);
    gfx::Typesetter t(folded->attrEmotionString());
    gfx::TypesetLine fourth = t.line({lines[3].location, lines[3].length});
    folded->manageGesture({fourth.offsetForIndex(52), 75 + 10}, 1);
    EXPECT_EQ(recorder->clicks.back().first, u"http://abc.cn/defgh");
    ASSERT_EQ(folded->selectionsViews().size(), 1u);
    EXPECT_EQ(folded->selectionsViews()[0]->frame().origin.y, 75);
}

}  // namespace
}  // namespace classcircle
