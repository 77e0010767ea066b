/*
 * The first tests check a bar on its own for geometry, hidden flags and titles. The next one puts
 * it in a window and taps it through a TestDriver with a recording delegate. The last two leave
 * the bar's own code: one calls RootViewController's tag handler directly, the other asks
 * PortraitViewController when a back swipe may begin. The window and advance(), which lets time
 * pass, come from the fixture's base class.
 */
#include "frame/views/MyNavBar.h"

#include <gtest/gtest.h>

#include "frame/views/PortraitViewController.h"
#include "frame/views/RootViewController.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TestDriver.h"
#include "platform/ui/testing/UiTestSupport.h"

namespace frame {
namespace {

// Keeps the tags in order of arrival, so one comparison checks both which taps were reported and
// their sequence.
struct RecordingDelegate : NavDelegate {
    std::vector<int> tags;
    void navBarAction(int tag) override { tags.push_back(tag); }
};

class MyNavBarTest : public ui::testing::UiTest {};

TEST_F(MyNavBarTest, ButtonsSitWhereTheBarPutsThemOnANarrowScreen) {
    MyNavBar bar({0, 20, 320, 44});
    EXPECT_EQ(bar.frame(), (gfx::Rect{0, 20, 320, 44}));
    // From the bar's 320 by 44: x is 320 - 45 = 275 and y is (44 - 30) / 2 = 7.
    EXPECT_EQ(bar.settingBtn()->frame(), (gfx::Rect{275, 7, 30, 30}));
    EXPECT_EQ(bar.calendarBtn()->frame(), (gfx::Rect{230, 7, 30, 30}));
    // 44 * 9 / 10 is not exact in binary floating point, hence the tolerance.
    EXPECT_NEAR(bar.backBtn()->frame().height(), 39.6, 1e-9);
    EXPECT_EQ(bar.backBtn()->frame().x(), 0);
    EXPECT_EQ(bar.commitBtn()->frame().x(), 260);
    EXPECT_EQ(bar.commitBtn()->frame().width(), 50);
    EXPECT_EQ(bar.commitBtn()->center().y, bar.calendarBtn()->center().y);
    EXPECT_EQ(bar.titleLabel()->text(), "我的作业");
}

TEST_F(MyNavBarTest, ScreenTypesShowTheirButtonsAndTitles) {
    MyNavBar bar({0, 20, 320, 44});
    bar.setNavBar(2);
    EXPECT_FALSE(bar.commitBtn()->isHidden());
    EXPECT_TRUE(bar.settingBtn()->isHidden());
    EXPECT_TRUE(bar.calendarBtn()->isHidden());
    EXPECT_EQ(bar.titleLabel()->text(), "任务详情");
    // 0 and 7 lie just outside the valid range. Type 2 was set before, so a wrongly accepted value
    // would show up as a changed title or a hidden commit button.
    for (int ignored : {0, 7, -1}) {
        bar.setNavBar(ignored);
        EXPECT_FALSE(bar.commitBtn()->isHidden());
        EXPECT_EQ(bar.titleLabel()->text(), "任务详情");
    }
    bar.setNavBar(6);
    EXPECT_TRUE(bar.commitBtn()->isHidden());
    EXPECT_EQ(bar.titleLabel()->text(), "多媒体时长设置");
    // Hidden by hand because setNavBar never hides this button; type 1 has to bring it back.
    bar.backBtn()->setHidden(true);
    bar.setNavBar(1);
    EXPECT_FALSE(bar.backBtn()->isHidden());
    EXPECT_EQ(bar.titleLabel()->text(), "我的任务");
}

TEST_F(MyNavBarTest, CommitDimsForATenthOfASecondAndReportsItsTag) {
    auto bar = std::make_shared<MyNavBar>(gfx::Rect{0, 20, 320, 44});
    auto delegate = std::make_shared<RecordingDelegate>();
    bar->setDelegate(delegate);
    window_->addSubview(bar);
    ui::TestDriver driver(window_.get());
    ASSERT_TRUE(driver.tap(bar->commitBtn().get()));
    EXPECT_DOUBLE_EQ(bar->commitBtn()->alpha(), 0.2);
    // Just past the 0.1 second animation, so its completion has restored the alpha.
    advance(0.11);
    EXPECT_DOUBLE_EQ(bar->commitBtn()->alpha(), 1.0);
    // The commit button lies over the settings button; the calendar is clear of it.
    ASSERT_TRUE(driver.tap(bar->calendarBtn().get()));
    EXPECT_EQ(delegate->tags, (std::vector<int>{4, 2}));
    bar->setDelegate({});
    EXPECT_TRUE(driver.tap(bar->backBtn().get()));  // no delegate: nothing happens
}

TEST_F(MyNavBarTest, BaseScreenActsOnTheTags) {
    auto root = std::make_shared<ui::ViewController>();
    auto nav = std::make_shared<ui::NavigationController>(root);
    window_->setRootViewController(nav);
    auto screen = std::make_shared<RootViewController>();
    nav->pushViewController(screen, false);
    ASSERT_NE(screen->myNavBar(), nullptr);
    EXPECT_EQ(screen->myNavBar()->frame(), (gfx::Rect{0, 20, 320, 44}));

    screen->navBarAction(2);  // no calendar action on the base screen
    screen->navBarAction(99);
    // Two controllers, the plain root and this screen: neither tag pushed or popped anything.
    EXPECT_EQ(nav->viewControllers().size(), 2u);

    screen->navBarAction(4);
    ASSERT_NE(ui::AlertView::topAlert(), nullptr);
    EXPECT_EQ(ui::AlertView::topAlert()->tag(), 12);
    EXPECT_EQ(ui::AlertView::topAlert()->message(), "作业提交后无法继续作答!是否确认提交?");
    // Removes the alert so that it does not stay up during the steps that follow.
    ui::AlertView::dismissAll();

    screen->navBarAction(3);
    EXPECT_EQ(nav->topViewController()->title(), "个人中心");
    nav->popViewController(false);
    screen->navBarAction(1);
    // Gives the pop time to finish before the stack is counted.
    advance(1);
    EXPECT_EQ(nav->viewControllers().size(), 1u);
}

TEST_F(MyNavBarTest, BackSwipeNeedsAScreenToGoBackTo) {
    auto nav = std::make_shared<PortraitViewController>(std::make_shared<ui::ViewController>());
    nav->view();
    auto& swipe = *nav->interactivePopGestureRecognizer();
    // Just the root is on the stack, so there is nothing to swipe back to; the push below changes
    // the answer.
    EXPECT_FALSE(nav->gestureRecognizerShouldBegin(swipe));
    nav->pushViewController(std::make_shared<ui::ViewController>(), false);
    EXPECT_TRUE(nav->gestureRecognizerShouldBegin(swipe));
    ui::TapGestureRecognizer other;
    // Back to a single screen, where the swipe would be refused. The tap recogniser is still
    // allowed, which shows that the rule concerns the swipe alone.
    nav->popViewController(false);
    EXPECT_TRUE(nav->gestureRecognizerShouldBegin(other));
}

}  // namespace
}  // namespace frame
