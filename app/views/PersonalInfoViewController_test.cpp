/*
 * Drives the portrait screen inside a navigation controller: a tap opens the viewer, a tap on the
 * viewer closes it, and a second opening must reuse the same object. Time moves only through
 * advance, so the checks before and after it see different stages of the slide.
 */
#include "app/views/PersonalInfoViewController.h"

#include <gtest/gtest.h>

#include "platform/ui/NavigationController.h"
#include "platform/ui/TestDriver.h"
#include "platform/ui/testing/UiTestSupport.h"

namespace app {
namespace {

class PersonalInfoTest : public ui::testing::UiTest {};

TEST_F(PersonalInfoTest, PortraitOpensInTheViewerAndATapCloses) {
    auto screen = std::make_shared<PersonalInfoViewController>();
    auto nav = std::make_shared<ui::NavigationController>(screen);
    window_->setRootViewController(nav);
    ui::TestDriver driver(window_.get());
    ASSERT_TRUE(driver.tap(driver.findByTag(PersonalInfoViewController::kPortraitTag)));
    ASSERT_NE(screen->scanIV(), nullptr);
    // The viewer already has its final frame before any time is advanced.
    EXPECT_EQ(screen->scanIV()->frame(), screen->view()->bounds());
    EXPECT_EQ(screen->scanIV()->imageV()->image(), gfx::Image::named("icon01.png"));
    // Just past the 0.3 second slide, whose completion hides the bar.
    advance(0.31);
    EXPECT_TRUE(nav->isNavigationBarHidden());

    advance(1);  // not a second tap of the first
    ASSERT_TRUE(driver.tap(screen->scanIV().get()));
    advance(0.31);
    EXPECT_EQ(screen->scanIV()->superview(), nullptr);
    EXPECT_FALSE(nav->isNavigationBarHidden());

    // One viewer per screen, shown again from below.
    auto first = screen->scanIV();
    screen->showPortrait();
    EXPECT_EQ(screen->scanIV(), first);
    EXPECT_NE(first->superview(), nullptr);
}

}  // namespace
}  // namespace app
