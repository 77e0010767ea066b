// The recording progress bar: segments 1 point apart, the cursor at the end of the
// newest segment (never past the bar's end), the styles, and an empty bar that
// ignores every operation on its newest segment.
#include "homework/ProgressBar.h"

#include <gtest/gtest.h>

#include "platform/base/Clock.h"
#include "platform/base/RunLoop.h"
#include "platform/ui/Screen.h"

namespace homework {
namespace {

// Puts a manual clock under the main run loop so that timers and animations move only when a test
// advances them. The run loop and the screen are shared by the whole process, hence the resets
// before each test.
class ProgressBarTest : public ::testing::Test {
protected:
    void SetUp() override {
        base::setClock(std::make_shared<base::ManualClock>(1000.0));
        base::RunLoop::main().reset();
        ui::Screen::main().reset();
        bar = ProgressBar::getInstance();
    }
    void TearDown() override {
        // The bar goes first, so its destructor can stop a running timer before the loop is reset;
        // the manual clock is removed last.
        bar.reset();
        base::RunLoop::main().reset();
        base::setClock(nullptr);
    }
    gfx::Point cursor() const { return bar->progressIndicator()->center(); }
    std::shared_ptr<ProgressBar> bar;
};

// Calls each operation on the newest segment with none there. The warning style must not hide the
// cursor either, as no later deletion would bring it back.
TEST_F(ProgressBarTest, AnEmptyBarKeepsItsCursorAtTheStart) {
    EXPECT_EQ(bar->frame(), (gfx::Rect{0, 0, 320, 22}));
    EXPECT_EQ(cursor(), (gfx::Point{0, 11}));
    bar->setLastProgressToWidth(50);
    bar->setLastProgressToStyle(ProgressBar::kWarning);
    bar->deleteLastProgress();
    EXPECT_EQ(cursor(), (gfx::Point{0, 11}));
    EXPECT_FALSE(bar->progressIndicator()->isHidden());
    EXPECT_TRUE(bar->progressViewArray().empty());
}

TEST_F(ProgressBarTest, SegmentsLeaveAOnePointGapAndTheCursorFollowsTheNewest) {
    bar->addProgressView();
    bar->setLastProgressToWidth(100);
    EXPECT_EQ(cursor(), (gfx::Point{100, 11}));
    bar->addProgressView();
    bar->setLastProgressToWidth(50);
    // A reference to the bar's own vector, so the size check after the deletion below sees the
    // change.
    const auto& views = bar->progressViewArray();
    ASSERT_EQ(views.size(), 2u);
    EXPECT_EQ(views[0]->frame(), (gfx::Rect{0, 0, 99, 18}));
    EXPECT_EQ(views[1]->frame(), (gfx::Rect{100, 0, 50, 18}));
    EXPECT_EQ(views[1]->superview(), bar->barView().get());
    EXPECT_EQ(cursor(), (gfx::Point{150, 11}));

    // Past the end, the cursor stops at the bar's width - 5 + 2.
    bar->setLastProgressToWidth(400);
    // The segment would end at 100 + 400 = 500, far beyond the bar of 320.
    EXPECT_EQ(cursor(), (gfx::Point{317, 11}));

    bar->deleteLastProgress();
    EXPECT_EQ(views.size(), 1u);
    // The first segment stays 99 wide after the second is deleted, so the cursor returns to 99 and
    // not to 100.
    EXPECT_EQ(cursor(), (gfx::Point{99, 11}));
}

TEST_F(ProgressBarTest, StylesColourTheNewestSegmentAndHideTheCursor) {
    bar->addProgressView();
    auto segment = bar->progressViewArray().back();
    bar->setLastProgressToStyle(ProgressBar::kWarning);
    EXPECT_EQ(segment->backgroundColor(), ProgressBar::warningColor());
    EXPECT_TRUE(bar->progressIndicator()->isHidden());
    // An unknown style must leave both colour and cursor as the warning set them, not fall back to
    // normal.
    bar->setLastProgressToStyle(2);  // no such style
    EXPECT_EQ(segment->backgroundColor(), ProgressBar::warningColor());
    EXPECT_TRUE(bar->progressIndicator()->isHidden());
    bar->setLastProgressToStyle(ProgressBar::kNormal);
    EXPECT_EQ(segment->backgroundColor(), ProgressBar::normalColor());
    EXPECT_FALSE(bar->progressIndicator()->isHidden());
}

TEST_F(ProgressBarTest, TheCursorBlinksOncePerSecondUntilStopped) {
    bar->startShining();
    // The timer fires at 1.0 and the fade back starts half a second later, so 1.25 falls inside
    // the fade-out. Alpha already reads 0 there, although the fade is only half over. Stopping at
    // this point proves that the cursor is made visible again at once.
    base::RunLoop::main().advance(1.25);
    EXPECT_EQ(bar->progressIndicator()->alpha(), 0.0);
    bar->stopShining();
    EXPECT_FALSE(bar->isShining());
    EXPECT_EQ(bar->progressIndicator()->alpha(), 1.0);
}

}  // namespace
}  // namespace homework
