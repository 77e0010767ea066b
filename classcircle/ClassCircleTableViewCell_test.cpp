/*
 * Checks the cell's frames and events against worked numbers. model() builds a post and then pins
 * its heights, cell() makes a cell whose delegate is the fixture's Recorder, and each test sets
 * the main screen's size before filling the cell, because the geometry is read from the screen at
 * that moment. Screen, clock, run loop and pasteboard are shared between tests, so state that
 * matters is reset or preset.
 */
#include "classcircle/ClassCircleTableViewCell.h"

#include <gtest/gtest.h>

#include "platform/base/Clock.h"
#include "platform/base/RunLoop.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TestDriver.h"
#include "platform/ui/Window.h"

namespace classcircle {
namespace {

// Writes most events as short lines, such as "fold no 4" for row 4 now unfolded, so one comparison
// checks their order and that no others came.
struct Recorder : ClassCircleCellDelegate {
    std::vector<std::string> calls;
    std::vector<std::string> pictures;
    long long lastTag = 0;
    void replyAction(YMButton& b) override { calls.push_back("reply " + std::to_string(b.appendIndexPath.row)); }
    void changeFoldState(std::shared_ptr<YMTextData> m, long long row) override {
        calls.push_back(std::string("fold ") + (m->foldOrNot ? "yes " : "no ") + std::to_string(row));
    }
    void showImageViewWithImageViews(const std::vector<std::string>& p, long long tag) override {
        pictures = p;
        lastTag = tag;
    }
    void clickRichText(long long row, long long i) override {
        calls.push_back("click " + std::to_string(row) + " " + std::to_string(i));
    }
    void longClickRichText(long long row, long long i) override {
        calls.push_back("long " + std::to_string(row) + " " + std::to_string(i));
    }
};

// The tolerance absorbs the rounding of thirds: on a 768 wide pad a picture's side is 207.666...,
// and the expected values carry two decimals.
void expectFrame(const ui::View& v, gfx::Rect r, const char* what) {
    gfx::Rect f = v.frame();
    EXPECT_NEAR(f.origin.x, r.origin.x, 0.01) << what;
    EXPECT_NEAR(f.origin.y, r.origin.y, 0.01) << what;
    EXPECT_NEAR(f.size.width, r.size.width, 0.01) << what;
    EXPECT_NEAR(f.size.height, r.size.height, 0.01) << what;
}

// A model with the worked examples' numbers set directly: a folded text of more
// than 4 lines (T 100), `pictures` pictures, one line of likes and two one-line
// comments.
std::shared_ptr<YMTextData> model(size_t pictures, size_t comments = 2, bool likes = true) {
    auto body = std::make_shared<WFMessageBody>();
    body->posterContent = "post [em:1:] text";
    body->posterPostImage.assign(pictures, "http://127.0.0.1:1/p.png");
    if (likes) *body->posterFavour = {"Ann"};
    for (size_t i = 0; i < comments; ++i) body->posterReplies->push_back({"Bob", "c", "", std::nullopt, "ok"});
    auto m = std::make_shared<YMTextData>();
    m->setMessageBody(body);
    m->calculateShuoshuoHeightWithWidth(320, false);
    m->calculateReplyHeightWithWidth(ui::Screen::main().bounds().size.width);
    m->calculateFavourHeightWithWidth(320);
    // Pinned after the calculate calls, so the frames below don't depend on how the fonts measure
    // the text. A folded post uses 100, an unfolded one 150; likes of 25 give a line of 33 with
    // its gap.
    m->shuoshuoHeight = 100;
    m->unFoldShuoHeight = 150;
    m->islessLimit = false;
    m->favourHeight = likes ? 25 : 0;
    return m;
}

struct CellTest : ::testing::Test {
    void SetUp() override { base::setClock(std::make_shared<base::ManualClock>(100.0)); }
    // Tests change the screen's size and idiom; without the reset the pad setting could reach a
    // phone test that runs later.
    void TearDown() override {
        ui::Screen::main().reset();
        base::setClock(nullptr);
    }
    std::shared_ptr<ClassCircleTableViewCell> cell(bool pad) {
        auto c = std::make_shared<ClassCircleTableViewCell>("ILTableViewCell", pad);
        c->delegate = recorder;
        return c;
    }
    // Held by the fixture because the cell keeps its delegate weakly; with no other owner it would
    // be gone before the first event.
    std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
};

// Holding a finger on a post's text copies the text and says so.
TEST_F(CellTest, AHeldPostTextIsCopiedWithAToast) {
    ui::Screen::main().setSize({320, 568});
    base::RunLoop::main().reset();
    auto window = std::make_shared<ui::Window>(gfx::Rect{0, 0, 320, 568});
    window->makeKeyAndVisible();
    auto c = cell(false);
    c->setFrame({0, 0, 320, 300});
    c->setYMViewWith(model(0, 0, false), ui::IndexPath::forRow(0, 0));
    window->addSubview(c);
    // Emptied first, so the text found below can only come from this press.
    ui::Pasteboard::general().setString("");
    ui::TestDriver driver;
    ASSERT_TRUE(driver.longPress(c->ymShuoshuoArray().at(0).get()));
    EXPECT_EQ(ui::Pasteboard::general().string(), "post [em:1:] text");
    auto toast = [&]() -> std::string {
        for (const auto& v : window->subviews())
            if (v->className() == "WFHudView") return v->visibleText();
        return "";
    };
    EXPECT_EQ(toast(), "复制成功");
    base::RunLoop::main().advance(2.0);  // the toast goes by itself
    EXPECT_EQ(toast(), "");
    window.reset();
    base::RunLoop::main().reset();
}

TEST_F(CellTest, PhoneWorkedExample) {
    ui::Screen::main().setSize({320, 568});
    auto c = cell(false);
    c->setYMViewWith(model(4), ui::IndexPath::forRow(3, 0));
    expectFrame(*c->ymShuoshuoArray()[0], {{55, 45}, {250, 100}}, "text");
    expectFrame(*c->foldBtn(), {{55, 150}, {50, 20}}, "fold");
    EXPECT_FALSE(c->foldBtn()->isHidden());
    ASSERT_EQ(c->imageArray().size(), 4u);
    // Pictures are 85 - 2 = 83 wide and step 85 across and 84 down from (60, 130 + 51): picture 2
    // lands at 60 + 170 = 230, and picture 3 wraps to the second row at 181 + 84 = 265.
    expectFrame(*c->imageArray()[0], {{60, 181}, {83, 83}}, "picture 0");
    expectFrame(*c->imageArray()[2], {{230, 181}, {83, 83}}, "picture 2");
    expectFrame(*c->imageArray()[3], {{60, 265}, {83, 83}}, "picture 3");
    // The likes line 5 points inside the box and 8 above the first comment.
    expectFrame(*c->ymFavourArray()[0], {{75, 401}, {250, 25}}, "likes");
    expectFrame(*c->favourImage(), {{57, 403}, {16, 14}}, "like icon");
    ASSERT_EQ(c->ymTextArray().size(), 2u);
    expectFrame(*c->ymTextArray()[0], {{60, 434}, {250, 25}}, "comment 0");
    expectFrame(*c->ymTextArray()[1], {{60, 464}, {250, 25}}, "comment 1");
    // Top 401 - 5 = 396; height 33 for the likes, 50 for two comments, 5 between them and 4 more
    // make 92.
    expectFrame(*c->replyImageView(), {{55, 396}, {255, 92}}, "box");
    expectFrame(*c->canvas(), {{65, 391}, {10, 6}}, "triangle");
    expectFrame(*c->replyBtn(), {{275, 372}, {40, 18}}, "comment button");
    expectFrame(*c->timeBtn(), {{55, 372}, {60, 18}}, "time");
    EXPECT_EQ(c->imageArray()[2]->tag(), 10001);
    EXPECT_EQ(c->replyBtn()->appendIndexPath.row, 3);
}

TEST_F(CellTest, PadWorkedExample) {
    ui::Screen::main().setSize({768, 1024});
    ui::Screen::main().setIdiom(ui::UserInterfaceIdiom::Pad);
    auto c = cell(true);
    // Seven pictures fill three rows: s = (768 - 145) / 3 = 207.67 and B = 83 + 207.67 + 2 *
    // 215.67 = 722, so with G = 130 the likes start at 852 and the comments 33 lower.
    c->setYMViewWith(model(7), ui::IndexPath::forRow(0, 0));
    ASSERT_EQ(c->imageArray().size(), 7u);
    expectFrame(*c->imageArray()[0], {{100, 171}, {205.67, 205.67}}, "picture 0");
    expectFrame(*c->imageArray()[4], {{307.67, 377.67}, {205.67, 205.67}}, "picture 4");
    expectFrame(*c->imageArray()[6], {{100, 584.33}, {205.67, 205.67}}, "picture 6");
    // Three picture rows: the likes line still 5 points inside the box, 8 above the comments.
    EXPECT_NEAR(c->ymFavourArray()[0]->frame().origin.y, 852, 0.01);
    EXPECT_NEAR(c->ymTextArray()[0]->frame().origin.y, 885, 0.01);
    EXPECT_NEAR(c->ymTextArray()[1]->frame().origin.y, 915, 0.01);
    expectFrame(*c->replyImageView(), {{95, 847}, {663, 92}}, "box");
    EXPECT_NEAR(c->replyBtn()->frame().origin.y, 823, 0.01);
    EXPECT_NEAR(c->timeBtn()->frame().origin.y, 823, 0.01);
}

TEST_F(CellTest, BarePostReuseFoldAndEvents) {
    ui::Screen::main().setSize({320, 568});
    auto c = cell(false);
    // Five pictures first, so that the bare post after it has views to remove.
    c->setYMViewWith(model(5), ui::IndexPath::forRow(1, 0));
    auto bare = model(0, 0, false);
    bare->islessLimit = true;
    bare->shuoshuoHeight = 50;
    c->setYMViewWith(bare, ui::IndexPath::forRow(2, 0));
    EXPECT_TRUE(c->imageArray().empty());  // the reused cell keeps no old picture
    size_t pictures = 0;
    // Counts by tag in the content view itself, since a view dropped only from the array would
    // still be shown. The comment button's tag, 1451, lies below the limit.
    for (const auto& v : c->contentView()->subviews()) pictures += v->tag() >= 9999;
    EXPECT_EQ(pictures, 0u);
    EXPECT_TRUE(c->foldBtn()->isHidden());
    // G is 50 without the fold button and B is 90 without pictures, hence 140; the comment button
    // sits 24 above that and the time 29.
    expectFrame(*c->ymFavourArray()[0], {{75, 140}, {250, 0}}, "likes");
    EXPECT_EQ(c->replyImageView()->frame().size, (gfx::Size{0, 0}));
    EXPECT_TRUE(c->canvas()->isHidden());
    EXPECT_NEAR(c->replyBtn()->frame().origin.y, 116, 0.01);
    EXPECT_NEAR(c->timeBtn()->frame().origin.y, 111, 0.01);

    auto m = model(3);
    c->setYMViewWith(m, ui::IndexPath::forRow(4, 0));
    c->foldBtn()->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
    EXPECT_FALSE(m->foldOrNot);
    EXPECT_EQ(c->foldBtn()->visibleText(), "收起");
    c->replyBtn()->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
    // A tap on a comment outside its names; a tap on a name sends nothing.
    c->clickWFCoretext(u"", 1);
    c->clickWFCoretext(u"  Bob", 1);
    c->clickWFCoretext(u"", -1);
    c->longClickWFCoretext(u"", 0);
    c->longClickWFCoretext(u"post [em:1:] text", -1);
    // Seven actions leave four lines: the click on a name, the click with index -1 and the long
    // press on the post text send nothing, and that last one shows in the pasteboard instead.
    EXPECT_EQ(recorder->calls, (std::vector<std::string>{"fold no 4", "reply 4", "click 4 1", "long 4 0"}));
    EXPECT_EQ(ui::Pasteboard::general().string(), "post [em:1:] text");
}

}  // namespace
}  // namespace classcircle
