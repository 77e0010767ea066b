/*
 * Checks the layout through real layout passes: a test builds a small view tree, adds chains and
 * edge equalities to the parent's constraints(), calls layoutIfNeeded() and compares the resulting
 * frames with worked numbers. Names in a format are looked up in the Views map passed with it, so
 * the map's keys must match the bracketed names exactly. The last test also covers nested
 * containers, a second pass after a resize, and formats that must be refused without leaving a
 * chain behind.
 */
#include "platform/ui/ConstraintLayout.h"

#include <gtest/gtest.h>

#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/testing/UiTestSupport.h"

namespace ui {
namespace {

class ConstraintLayoutTest : public testing::UiTest {
protected:
    std::shared_ptr<View> box(gfx::Rect frame = {}) { return std::make_shared<View>(frame); }
};

TEST_F(ConstraintLayoutTest, InputBarStylesGiveTheFlexibleSlotTheRest) {
    // The unsized record button gets what the fixed sizes and gaps leave of 320. First row: 320 -
    // 3*30 - 5*10 = 180, so the last button starts at 50 + 180 + 10 + 30 + 10 = 280. Third row:
    // 320 - 30 - 30 = 260, starting at x 10.
    struct Case {
        const char* format;
        double recordX, recordWidth, lastX;
    } cases[] = {
        {"H:|-10-[_switchButton(30)]-10-[_recordButton]-10-[_emojiButton(30)]-10-[_additionalButton(30)]-10-|", 50, 180,
         280},
        {"H:|-10-[_switchButton(30)]-10-[_recordButton]-10-[_emojiButton(30)]-10-[_additionalButton(0)]-0-|", 50, 220,
         320},
        {"H:|-0-[_switchButton(0)]-10-[_recordButton]-10-[_emojiButton(30)]-10-[_additionalButton(0)]-0-|", 10, 260,
         320},
    };
    for (auto& c : cases) {
        // A new bar and new views per row, since chains add up on a bar and would otherwise mix
        // with those of the row before.
        auto bar = box({0, 0, 320, 50});
        ConstraintLayout::Views views{
            {"_switchButton", box()}, {"_recordButton", box()}, {"_emojiButton", box()}, {"_additionalButton", box()}};
        for (auto& [name, v] : views) bar->addSubview(v);
        ASSERT_TRUE(bar->constraints().addVisualFormat(c.format, {}, views)) << c.format;
        // Pinned at the top only, so y is 7 and the height 36 whatever the bar's height.
        ASSERT_TRUE(bar->constraints().addVisualFormat("V:|-7-[_recordButton(36)]", {}, views));
        ASSERT_TRUE(bar->constraints().addVisualFormat("V:|-10-[_emojiButton(30)]", {}, views));
        bar->layoutIfNeeded();
        gfx::Rect record = views["_recordButton"]->frame();
        EXPECT_EQ(record, (gfx::Rect{c.recordX, 7, c.recordWidth, 36})) << c.format;
        EXPECT_EQ(views["_emojiButton"]->frame().minY(), 10);
        EXPECT_EQ(views["_additionalButton"]->frame().minX(), c.lastX) << c.format;
    }
}

TEST_F(ConstraintLayoutTest, ConversationCellWithMetricsAndEdgeEqualities) {
    auto content = box({0, 0, 320, 67});
    auto header = box(), title = box(), digest = box(), time = box(), right = box();
    ConstraintLayout::Views views{{"_headerImageViewBackgroundView", header},
                                  {"_conversationTitle", title},
                                  {"_messageContentLabel", digest},
                                  {"_messageCreatedTimeLabel", time},
                                  {"rightContentView", right}};
    for (auto& [n, v] : views) content->addSubview(v);
    auto& c = content->constraints();
    ASSERT_TRUE(c.addVisualFormat(
        "H:|-13-[_headerImageViewBackgroundView(width)]-8-[_conversationTitle]-5-[_messageCreatedTimeLabel(==120)]-9-|",
        {{"width", 46}}, views));
    ASSERT_TRUE(c.addVisualFormat("V:|-10-[_headerImageViewBackgroundView]-10-|", {}, views));
    ASSERT_TRUE(c.addVisualFormat("V:|-11-[_conversationTitle(20)]-0-[_messageContentLabel]-10-|", {}, views));
    ASSERT_TRUE(c.addVisualFormat("H:[_messageContentLabel]-58-|", {}, views));
    // The chain above fixes only the digest's right edge, at 320 - 58 = 262. This equality then
    // has to stretch the view to the title's left edge at 67, giving a width of 195, and not slide
    // it there.
    c.addConstraint(digest, ConstraintLayout::Attribute::Left, title, ConstraintLayout::Attribute::Left);
    ASSERT_TRUE(c.addVisualFormat("V:|-11-[_messageCreatedTimeLabel(30)]", {}, views));
    ASSERT_TRUE(c.addVisualFormat("H:[rightContentView(55)]-5-|", {}, views));
    c.addConstraint(right, ConstraintLayout::Attribute::Bottom, nullptr, ConstraintLayout::Attribute::Bottom, -30);
    // No chain sets this view's height, so the 20 given here must survive the pass. The bottom
    // equality puts its lower edge at 67 - 30 = 37, hence y 17.
    right->setFrame({0, 0, 0, 20});
    content->layoutIfNeeded();
    EXPECT_EQ(header->frame(), (gfx::Rect{13, 10, 46, 47}));
    // x is 13 + 46 + 8 = 67, and the width is what remains before the time label: 320 - 67 - 5 -
    // 120 - 9 = 119.
    EXPECT_EQ(title->frame(), (gfx::Rect{67, 11, 119, 20}));
    EXPECT_EQ(time->frame(), (gfx::Rect{191, 11, 120, 30}));
    EXPECT_EQ(digest->frame(), (gfx::Rect{67, 31, 320 - 58 - 67, 26}));
    EXPECT_EQ(right->frame(), (gfx::Rect{260, 17, 55, 20}));
}

TEST_F(ConstraintLayoutTest, OneSidedChainsUseNaturalSizesAndMinimums) {
    auto bar = box({0, 0, 320, 40});
    auto picture = std::make_shared<ImageView>(gfx::Image::colorImage(gfx::Color::red(), {20, 20}));
    auto label = std::make_shared<Label>();
    label->setText("网络不可用");
    ConstraintLayout::Views views{{"_networkUnreachableImageView", picture},
                                  {"_networkUnreachableDescriptionLabel", label}};
    bar->addSubview(picture);
    bar->addSubview(label);
    auto& c = bar->constraints();
    // The label has no size, so it takes the remaining room and not its text width: from 10 + 20 +
    // 10 = 40 to 320 - 5 = 315.
    ASSERT_TRUE(
        c.addVisualFormat("H:|-10-[_networkUnreachableImageView(==width)]-10-[_networkUnreachableDescriptionLabel]-5-|",
                          {{"width", 20}}, views));
    ASSERT_TRUE(c.addVisualFormat("V:|-5-[_networkUnreachableImageView(>=height)]", {{"height", 20}}, views));
    // The label's only vertical constraint. It gives a position but no height, so the height must
    // come from the label's intrinsic size.
    c.addConstraint(label, ConstraintLayout::Attribute::Top, picture, ConstraintLayout::Attribute::Top);
    bar->layoutIfNeeded();
    EXPECT_EQ(picture->frame(), (gfx::Rect{10, 5, 20, 20}));
    EXPECT_EQ(label->frame().minX(), 40);
    EXPECT_EQ(label->frame().maxX(), 315);
    EXPECT_EQ(label->frame().minY(), 5);
    EXPECT_EQ(label->frame().height(), label->intrinsicContentSize().height);
}

TEST_F(ConstraintLayoutTest, FillsAndStacksAndRejectsWhatItCannotRead) {
    auto cell = box({0, 0, 56, 76});
    auto container = box(), image = box(), label = box();
    cell->addSubview(container);
    container->addSubview(image);
    container->addSubview(label);
    ConstraintLayout::Views outer{{"myView", container}}, inner{{"imageView", image}, {"label", label}};
    ASSERT_TRUE(cell->constraints().addVisualFormat("H:|[myView]|", {}, outer));
    ASSERT_TRUE(cell->constraints().addVisualFormat("V:|[myView]|", {}, outer));
    // Both edges and the size are given, which cannot all hold in a container 56 wide. The size
    // wins: the image stays 50 wide from the left edge.
    ASSERT_TRUE(container->constraints().addVisualFormat("H:|[imageView(50)]|", {}, inner));
    ASSERT_TRUE(container->constraints().addVisualFormat("H:|[label]|", {}, inner));
    ASSERT_TRUE(container->constraints().addVisualFormat("V:|[imageView(50)]-5-[label]|", {}, inner));
    // One call on the cell must reach the inner views too: the container first gets its frame from
    // the cell's chains, then places its own children inside it.
    cell->layoutIfNeeded();
    EXPECT_EQ(container->frame(), (gfx::Rect{0, 0, 56, 76}));
    EXPECT_EQ(image->frame(), (gfx::Rect{0, 0, 50, 50}));
    // The unsized label fills the height below the image: 76 - 50 - 5 = 21. After the resize to
    // 100 the same chain gives 45.
    EXPECT_EQ(label->frame(), (gfx::Rect{0, 55, 56, 21}));
    // A resize lays out again.
    cell->setFrame({0, 0, 80, 100});
    cell->layoutIfNeeded();
    EXPECT_EQ(label->frame(), (gfx::Rect{0, 55, 80, 45}));

    ConstraintLayout bad;
    // In order: an unknown view, an unknown metric as a size, an unknown metric as a gap, an
    // unclosed bracket, and a view name without brackets.
    for (const char* f : {"H:|-10-[nobody]", "H:[label(width)]", "H:|-x-[label]", "H:|[label", "H:label"})
        EXPECT_FALSE(bad.addVisualFormat(f, {}, inner)) << f;
    // The first format fails only after its edge and gap were read, so this also shows that no
    // half-built chain is kept.
    EXPECT_TRUE(bad.empty());
}

}  // namespace
}  // namespace ui
