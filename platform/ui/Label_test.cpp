/*
 * Checks a label's measuring, shrinking, layout caching and drawing against gfx::TextLayout and
 * against rendered pixels. The sizing tests question a label that is in no window, while the cache
 * tests put one in window_, render, and read layoutCount() to see whether the text was laid out
 * anew. That count runs over the label's whole life, so an extra measurement or render in the
 * middle of a test can shift the numbers expected after it.
 */
#include "platform/ui/Label.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/graphics/TextLayout.h"
#include "platform/ui/testing/UiTestSupport.h"

namespace ui {
namespace {

class LabelTest : public testing::UiTest {};

TEST_F(LabelTest, SizeThatFitsMatchesTheMeasurerAndTheLineLimit) {
    auto font = gfx::Font::systemFont(16);
    std::string text = "一段会换行的文字，用来检查标签的尺寸是否与测量一致。";
    auto l = std::make_shared<Label>();
    l->setFont(font);
    l->setText(text);
    gfx::Size one = gfx::TextLayout::lineSize(text, font);
    // With the default limit of one line the label reports the full line, rounded up, and the 100
    // offered does not narrow it.
    EXPECT_EQ(l->sizeThatFits({100, 0}), (gfx::Size{std::ceil(one.width), std::ceil(one.height)}));
    l->setNumberOfLines(0);
    gfx::Size wrapped = l->sizeThatFits({100, 0});
    EXPECT_LE(wrapped.width, 100);
    // More than two line heights shows that the text needs a third line, so the limit of two below
    // really cuts something.
    EXPECT_GT(wrapped.height, 2 * font.lineHeight());
    l->setNumberOfLines(2);
    EXPECT_NEAR(l->sizeThatFits({100, 0}).height, std::ceil(2 * font.lineHeight()), 1.0);
    l->setText("");
    EXPECT_EQ(l->sizeThatFits({100, 0}), (gfx::Size{0, 0}));
}

TEST_F(LabelTest, SizeToFitKeepsTheOrigin) {
    auto l = std::make_shared<Label>(gfx::Rect{10, 20, 5, 5});
    l->setText("Hello");
    l->sizeToFit();
    EXPECT_EQ(l->frame().origin, (gfx::Point{10, 20}));
    // The frame starts 5 wide, so a larger width can only come from measuring the text.
    EXPECT_GT(l->frame().width(), 5);
}

TEST_F(LabelTest, ShrinksToFitOnlyWhenAsked) {
    auto l = std::make_shared<Label>(gfx::Rect{0, 0, 60, 30});
    l->setFont(gfx::Font::systemFont(20));
    l->setText("一二三四五六七八九十");
    EXPECT_EQ(l->effectiveFont().size(), 20);
    l->setAdjustsFontSizeToFitWidth(true);
    double shrunk = l->effectiveFont().size();
    EXPECT_LT(shrunk, 20);
    EXPECT_LE(gfx::TextLayout::lineSize(l->text(), l->effectiveFont()).width, 60.5);
    l->setMinimumScaleFactor(0.8);
    // The floor decides here, not the width: 0.8 * 20 = 16, although ten full-width characters at
    // 16 still need far more than the frame's 60.
    EXPECT_DOUBLE_EQ(l->effectiveFont().size(), 16);
}

TEST_F(LabelTest, DrawingReusesTheLayoutUntilSomethingChanges) {
    auto l = std::make_shared<Label>(gfx::Rect{0, 0, 200, 100});
    l->setNumberOfLines(0);
    l->setText("重复绘制不应重复排版 repeated drawing must not lay out again");
    window_->addSubview(l);
    window_->render();
    window_->render();
    EXPECT_EQ(l->layoutCount(), 1u);
    l->setTextColor(gfx::Color::red());  // colour only: same layout
    window_->render();
    EXPECT_EQ(l->layoutCount(), 1u);
    l->setText("changed");
    window_->render();
    EXPECT_EQ(l->layoutCount(), 2u);
    // Only the width changes, 200 to 150, and that alone makes the kept layout unusable because
    // lines may break elsewhere.
    l->setFrame({0, 0, 150, 100});
    window_->render();
    EXPECT_EQ(l->layoutCount(), 3u);
}

TEST_F(LabelTest, AnAdoptedLayoutIsDrawnWithoutLayingTheTextOutAgain) {
    auto l = std::make_shared<Label>(gfx::Rect{0, 0, 200, 100});
    l->setNumberOfLines(0);
    l->setText("first row");
    window_->addSubview(l);
    window_->render();
    // The shared pointer keeps the first layout alive after the label replaces it. The box is read
    // at the same moment because it describes that layout, not the next one.
    auto kept = l->keptLayout();
    const gfx::Size box = l->keptLayoutBox();
    l->setText("second row");
    window_->render();
    ASSERT_EQ(l->layoutCount(), 2u);
    // The text is set before the layout is handed over: adoptLayout takes a layout for the current
    // text, and a text change afterwards would drop it.
    l->setText("first row");
    l->adoptLayout(kept, box);
    window_->render();
    EXPECT_EQ(l->layoutCount(), 2u);
    EXPECT_EQ(l->keptLayout(), kept);
}

// A label measured and then framed (as a table cell sizes its detail) draws the layout
// that measured it, placed as a layout made at its width would be; a frame too narrow
// for the measured line lays the text out again, cut.
TEST_F(LabelTest, AMeasuredLabelDrawsItsMeasuringLayoutWhereverItIsAligned) {
    window_->setBackgroundColor(gfx::Color::white());
    // Copies the bytes out, since the surface passed in may be a temporary that is gone before the
    // comparison.
    auto pixels = [](const Surface& s) {
        const auto* data = cairo_image_surface_get_data(s.get());
        return std::vector<unsigned char>(
            data, data + cairo_image_surface_get_stride(s.get()) * cairo_image_surface_get_height(s.get()));
    };
    for (auto alignment : {gfx::TextAlignment::Left, gfx::TextAlignment::Center, gfx::TextAlignment::Right}) {
        // With 0 the frame is exactly the measured width. With 37 there is room to spare, so
        // centred text has to move by about 18.5 and right-aligned text by about 37.
        for (double extra : {0.0, 37.0}) {
            auto measured = std::make_shared<Label>();
            auto plain = std::make_shared<Label>();
            for (auto* l : {measured.get(), plain.get()}) {
                l->setText("家长会 Parent meeting");
                l->setTextAlignment(alignment);
            }
            // Only one of the two labels is asked for its size. The other gets the same frame
            // unmeasured and so serves as the reference, laid out at its final width.
            const double width = measured->sizeThatFits({300, 44}).width + extra;
            measured->setFrame({10, 10, width, 44});
            plain->setFrame({10, 10, width, 44});
            window_->addSubview(measured);
            const auto drawn = pixels(window_->render());
            // The labels take turns in the window, so the two surfaces can differ only in how the
            // text was laid out.
            measured->removeFromSuperview();
            window_->addSubview(plain);
            EXPECT_EQ(drawn, pixels(window_->render())) << int(alignment) << " +" << extra;
            plain->removeFromSuperview();
            EXPECT_EQ(measured->layoutCount(), 1u);
        }
    }
    auto cut = std::make_shared<Label>();
    cut->setText("家长会 Parent meeting");
    // Half the measured width cannot hold the line, so the measuring layout is of no use for
    // drawing.
    cut->setFrame({0, 0, cut->sizeThatFits({300, 44}).width / 2, 44});
    window_->addSubview(cut);
    window_->render();
    // Measured, then laid out once at its width: the cut layout that placed the text
    // in its box is the one drawn.
    EXPECT_EQ(cut->layoutCount(), 2u);
    EXPECT_TRUE(cut->keptLayout()->isTruncated());
}

TEST_F(LabelTest, AttributedTextReplacesThePlainTextAndBack) {
    auto l = std::make_shared<Label>(gfx::Rect{0, 0, 200, 30});
    gfx::AttributedString s("剩余 3 天");
    s.setColor({3, 1}, gfx::Color::red());
    l->setAttributedText(s);
    EXPECT_EQ(l->text(), "剩余 3 天");
    EXPECT_EQ(l->visibleText(), "剩余 3 天");
    // An offered size of zero does not squeeze the attributed text to nothing.
    EXPECT_GT(l->sizeThatFits({0, 0}).width, 0);
    l->setText("plain");
    EXPECT_FALSE(l->attributedText());
}

TEST_F(LabelTest, TextIsVerticallyCentredAndDrawnInTheTextRect) {
    auto l = std::make_shared<Label>(gfx::Rect{0, 0, 200, 100});
    l->setText("X");
    gfx::Rect r = l->textRectForBounds(l->bounds(), 1);
    EXPECT_NEAR(r.midY(), 50, 0.5);
    EXPECT_LT(r.height(), 100);
    window_->setBackgroundColor(gfx::Color::white());
    // A large bold X puts thick strokes into the small square sampled below.
    l->setFont(gfx::Font::boldSystemFont(40));
    l->setTextAlignment(gfx::TextAlignment::Center);
    window_->addSubview(l);
    Surface s = window_->render();
    // Some dark ink near the centre, none in the top corner.
    auto* data = cairo_image_surface_get_data(s.get());
    int stride = cairo_image_surface_get_stride(s.get());
    // Reads the low byte of a 32-bit pixel, which is blue in cairo's usual RGB formats: near 0 for
    // black ink, 0xFF for the white background.
    auto px = [&](int x, int y) { return reinterpret_cast<uint32_t*>(data + y * stride)[x] & 0xFF; };
    int dark = 0;
    for (int y = 30; y < 70; ++y)
        for (int x = 80; x < 120; ++x) dark += px(x, y) < 100;
    // The square holds 40 * 40 = 1600 pixels. Asking for just over 20 dark ones leaves room for
    // differences in font and antialiasing.
    EXPECT_GT(dark, 20);
    EXPECT_EQ(px(2, 2), 0xFFu);
}

}  // namespace
}  // namespace ui
