// The frame-layout answer row in a small harness table: the rectangles an item
// gets (own and teacher's, with and without a time line, voice, picture, an
// unknown kind), the voice bubble with and without its file, the swallowed second
// tap, and the cell's own "删除" menu.
#include "homework/ChartCell.h"

#include <gtest/gtest.h>

#include "frame/Helper.h"
#include "frame/StringHelper.h"
#include "platform/base/AppHome.h"
#include "platform/base/Clock.h"
#include "platform/base/Files.h"
#include "platform/base/RunLoop.h"
#include "platform/base/testing/TestDir.h"
#include "platform/graphics/TextLayout.h"
#include "platform/media/WavFile.h"
#include "platform/ui/MenuController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TestDriver.h"
#include "platform/ui/Window.h"

namespace homework {
namespace {

// Counts taps and keeps the deleted frames. respondsToTapContent has to return true here, since
// the base answer is false and the cell would then report no taps.
struct Owner : ChartCellDelegate {
    int taps = 0;
    std::vector<std::shared_ptr<ChartCellFrame>> deleted;
    bool respondsToTapContent() const override { return true; }
    void chartCellTapContent(ChartCell&, const std::string&) override { ++taps; }
    void deleteItme(const std::shared_ptr<ChartCellFrame>& frame) override { deleted.push_back(frame); }
};

// For text items the content is the words themselves; for voice and picture items it is a file
// path under the folder that answers() returns. That folder belongs to homework "31", so the id
// set here must match it.
ChartMessage item(int messageType, int contentType, std::string content = "") {
    ChartMessage m;
    m.messageType = messageType;
    m.contentType = contentType;
    m.content = std::move(content);
    m.name = "张小明";
    m.icon = "flower.png";
    m.time = "1765300000";
    m.assignmentId = "31";
    return m;
}

class ChartCellTest : public ::testing::Test {
protected:
    void SetUp() override {
        // With a manual clock the bubble's tap delay passes only when a test advances the run
        // loop, not in real time.
        base::setClock(std::make_shared<base::ManualClock>(1765300000.0));
        base::RunLoop::main().reset();
        base::AppHome::setRoot(dir.path());
        ui::Screen::main().reset();
        ui::Screen::main().setSize({320, 568});
        ui::MenuController::shared().reset();
        frame::HelperRecord session;
        session.account = "parent1";
        // Sign-in has to precede any cell, because show() builds its cells with the current
        // session and answers() asks it for the parent.
        frame::Session::signIn(session);
        window = std::make_shared<ui::Window>(gfx::Rect{0, 0, 320, 568});
        window->makeKeyAndVisible();
        owner = std::make_shared<Owner>();
    }
    void TearDown() override {
        ui::MenuController::shared().reset();
        window.reset();
        ui::Screen::main().reset();
        base::RunLoop::main().reset();
        base::setClock(nullptr);
    }
    static std::shared_ptr<ChartCellFrame> frameOf(const ChartMessage& m, bool showTime = false) {
        auto f = std::make_shared<ChartCellFrame>();
        // The flag is read while the message is laid out, so setting it afterwards would leave the
        // time rectangle empty.
        f->showTime = showTime;
        f->setChartMessage(m);
        return f;
    }
    // A cell showing the item, in the harness window at the top.
    std::shared_ptr<ChartCell> show(const std::shared_ptr<ChartCellFrame>& f) {
        auto cell = ChartCell::create(frame::Session::current(), "chart");
        cell->setFrame({0, 0, 320, f->cellHeight()});
        // The cell holds its delegate weakly; the fixture's owner member keeps it alive for the
        // whole test.
        cell->setDelegate(owner);
        cell->setCellFrame(f);
        window->addSubview(cell);
        return cell;
    }
    std::filesystem::path answers() const {
        return frame::StringHelper::getTaskZipToFilePath(frame::Session::current().parent(), "31");
    }

    base::TestDir dir;
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<Owner> owner;
};

TEST_F(ChartCellTest, FramesOfOwnAndTeachersItems) {
    const gfx::Size name = gfx::TextLayout::boundingSize("张小明", gfx::Font::systemFont(14), {100, 20});
    const std::string text = "我们一起读了三遍";
    const gfx::Size body = gfx::TextLayout::boundingSize(text, gfx::Font::systemFont(16), {200, 0});

    auto own = frameOf(item(1, 1, text));
    EXPECT_EQ(own->timeRect(), gfx::Rect{});
    // 320 - 50 gives x 270, and with no time line the top is 0 + 10.
    EXPECT_EQ(own->iconRect(), (gfx::Rect{270, 10, 40, 40}));
    EXPECT_EQ(own->nameRect(), (gfx::Rect{220, 10, name.width + 10, name.height + 10}));
    // The bubble starts where the name ends: top 10 plus a name box of name.height + 10.
    EXPECT_EQ(own->chartViewRect(),
              (gfx::Rect{270 - body.width - 25, 20 + name.height, body.width + 20, body.height + 10}));
    // The text's width cancels out: 270 - 25 + 20 is 265 for any message.
    EXPECT_EQ(own->chartViewRect().maxX(), 265);
    EXPECT_EQ(own->mediaViewRect(), (gfx::Rect{5, 5, body.width, body.height}));

    auto teacher = frameOf(item(0, 3), true);
    const gfx::Size stamp = gfx::TextLayout::boundingSize("1765300000", gfx::Font::systemFont(12), {320, 100});
    EXPECT_EQ(teacher->timeRect(), (gfx::Rect{(320 - stamp.width) / 2, 10, stamp.width, stamp.height}));
    EXPECT_EQ(teacher->iconRect(), (gfx::Rect{10, 20 + stamp.height, 40, 40}));
    EXPECT_EQ(teacher->nameRect().origin.x, 60);
    // The icon's 10 + 40 gives x 50, and the fixed voice content of 80 by 30 grows by 20 and 10.
    EXPECT_EQ(teacher->chartViewRect(), (gfx::Rect{50, teacher->nameRect().maxY(), 100, 40}));
    EXPECT_EQ(teacher->mediaViewRect(), (gfx::Rect{15, 5, 80, 30}));
    EXPECT_EQ(teacher->cellHeight(), std::max(teacher->iconRect().maxY(), teacher->chartViewRect().maxY()));

    // An unknown kind shows the sender but no bubble.
    auto odd = show(frameOf(item(1, 5)));
    EXPECT_TRUE(odd->chartView()->isHidden());
    EXPECT_EQ(odd->name()->text(), "张小明");
    EXPECT_FALSE(odd->icon()->isHidden());
}

TEST_F(ChartCellTest, VoiceBubbleShowsItsDurationOrASpinner) {
    // 12.4 seconds at 8000 samples a second, chosen so that the label has to round down to 12.
    media::PcmAudio voice{8000, 1, std::vector<int16_t>(static_cast<size_t>(12.4 * 8000), 100)};
    ASSERT_TRUE(base::writeFileAtomic(answers() / "q1/3.cmaud", media::WavFile::write(voice)));
    auto cell = show(frameOf(item(1, 3, "q1/3.cmaud")));
    const auto& bubble = *cell->chartView();
    EXPECT_EQ(bubble.audioDurationTimeLabel->text(), "12'");
    EXPECT_FALSE(bubble.audioDurationTimeLabel->isHidden());
    // The negative x puts the duration outside the bubble, on its left.
    EXPECT_EQ(bubble.audioDurationTimeLabel->frame(), (gfx::Rect{-35, 5, 30, 30}));
    EXPECT_EQ(bubble.mediaImageView->image(), gfx::Image::named("voice_me_press.png"));
    EXPECT_FALSE(bubble.mediaImageView->isHidden());
    EXPECT_FALSE(bubble.indicatorView->isAnimating());
    // The icon is placed relative to the text label even though that label is hidden for voice
    // items.
    EXPECT_EQ(bubble.mediaImageView->center(), bubble.contentLabel->center());
    cell->startAudioPlayAnimation(1);
    EXPECT_TRUE(bubble.mediaImageView->isAnimating());
    cell->stopAudioPlayAnimation();

    // No file is written for this path, so the read fails: the duration stays 0 and the spinner
    // replaces the icon.
    auto missing = show(frameOf(item(0, 3, "q1/9.cmaud")));
    EXPECT_EQ(missing->chartView()->audioDurationTimeLabel->text(), "0'");
    EXPECT_TRUE(missing->chartView()->mediaImageView->isHidden());
    EXPECT_TRUE(missing->chartView()->indicatorView->isAnimating());
}

TEST_F(ChartCellTest, PictureBubbleTakesThePicturesThumbnailSize) {
    // The screen is widened before the frame is built, because both the icon position and the
    // thumbnail expected below are computed for this width.
    ui::Screen::main().setSize({360, 640});
    auto picture = gfx::Image::colorImage(gfx::Color::blue(), {1000, 500});
    (void)base::makeFolders(answers() / "q1");
    ASSERT_TRUE(picture->writePng(answers() / "q1/2.cmimg"));
    auto f = frameOf(item(1, 2, "q1/2.cmimg"));
    // The 100 by 100 placeholder plus the bubble's 20 and 10.
    EXPECT_EQ(f->chartViewRect().size, (gfx::Size{120, 110}));  // before the cell reads the picture
    auto cell = show(f);
    // The 1000 by 500 picture keeps its two-to-one shape as 108 by 54, inset by 5 in an own
    // bubble.
    EXPECT_EQ(cell->chartView()->mediaImageView->frame(), (gfx::Rect{5, 5, 108, 54}));
    // 108 + 20 by 54 + 10: showing the cell has replaced the placeholder layout in the shared
    // frame.
    EXPECT_EQ(cell->chartView()->frame().size, (gfx::Size{128, 64}));
    // Pictures use a gap of 20, equal to the bubble's extra width. With the icon at 310 the bubble
    // starts at 310 - 108 - 20 = 182 and ends at 182 + 128 = 310.
    EXPECT_EQ(cell->chartView()->frame().maxX(), f->iconRect().origin.x);
}

TEST_F(ChartCellTest, ASecondTapWithinAThirdOfASecondIsSwallowed) {
    auto cell = show(frameOf(item(1, 1, "读完了")));
    ui::TestDriver driver(window.get());
    ASSERT_TRUE(driver.tap(cell->chartView().get()));
    // The result is not asserted, since the first tap has switched off the bubble's interaction;
    // what counts is that the owner hears of one tap.
    driver.tap(cell->chartView().get());
    EXPECT_EQ(owner->taps, 1);
    // Just past the 0.3 seconds after which the bubble accepts touches again.
    base::RunLoop::main().advance(0.35);
    ASSERT_TRUE(driver.tap(cell->chartView().get()));
    EXPECT_EQ(owner->taps, 2);
}

// Opens the menu twice: once dismissed without a choice, once with the delete item pressed.
TEST_F(ChartCellTest, LongPressOpensTheDeleteMenuWithTheBubbleFocused) {
    auto f = frameOf(item(0, 1, "老师的话"));
    auto cell = show(f);
    ui::TestDriver driver(window.get());
    ASSERT_TRUE(driver.longPress(cell->chartView().get()));
    auto& menu = ui::MenuController::shared();
    ASSERT_TRUE(menu.isMenuVisible());
    EXPECT_EQ(menu.visibleTitles(), (std::vector<std::string>{"删除"}));
    EXPECT_EQ(cell->contentStr(), "老师的话");
    EXPECT_EQ(cell->currentChartView(), cell->chartView());

    // Hiding sends the notification that leads to menuHide, which forgets the bubble and gives up
    // first responder.
    menu.setMenuVisible(false);
    EXPECT_FALSE(cell->currentChartView());
    EXPECT_FALSE(cell->isFirstResponder());
    // Dismissing the menu must not count as a deletion.
    EXPECT_TRUE(owner->deleted.empty());

    // The second press registers the observers again and must work like the first.
    ASSERT_TRUE(driver.longPress(cell->chartView().get()));
    ASSERT_TRUE(menu.pressItem("删除"));
    // One choice gives exactly one report, even after two long presses.
    ASSERT_EQ(owner->deleted.size(), 1u);
    // Compares pointers: the owner gets back the very frame it supplied, so it can find the item
    // in its own list.
    EXPECT_EQ(owner->deleted[0], f);
}

}  // namespace
}  // namespace homework
