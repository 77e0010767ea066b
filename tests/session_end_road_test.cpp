// A session's end takes down every bar, keyboard and screen it put up, over real
// sockets to the stand-ins: his account signs in elsewhere while the library's search
// page is open with its keys up, and his 是 to the signed-in-elsewhere alert leaves
// the sign-in screen alone over the home screen: no search bar, no on-screen keys,
// none of his screens under it to come back to.
#include <gtest/gtest.h>

#include "library/SearchViewController.h"
#include "library/TreasuryViewController.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Responder.h"
#include "platform/ui/TestDriver.h"
#include "tests/AppWorldFixture.h"

namespace session_end_road {
namespace {

using SessionEndRoadTest = AppWorldTest;

TEST_F(SessionEndRoadTest, TheSignedInElsewhereAlertsYesOverTheSearchPageLeavesOnlyTheSignInScreen) {
    ASSERT_NO_FATAL_FAILURE(signInHimAndChooseHisClass());
    homeScreen_->EnterTreasury();
    base::RunLoop::main().advance(1.0);
    auto entry = std::dynamic_pointer_cast<library::TreasuryViewController>(nav_->topViewController());
    if (!entry && nav_->viewControllers().size() >= 2)
        entry = std::dynamic_pointer_cast<library::TreasuryViewController>(
            nav_->viewControllers()[nav_->viewControllers().size() - 2]);
    ASSERT_NE(entry, nullptr);
    entry->SearchFile();
    base::RunLoop::main().advance(1.0);
    auto search = std::dynamic_pointer_cast<library::SearchViewController>(nav_->topViewController());
    ASSERT_NE(search, nullptr);
    const auto& bar = search->searchBar();
    ui::TestDriver driver;
    ASSERT_TRUE(driver.tap(bar.field.get()));
    ASSERT_TRUE(driver.type("儿歌"));
    base::RunLoop::main().runUntilIdle();
    ASSERT_TRUE(ui::Keyboard::shared().isVisible());
    ASSERT_NE(bar.bar->superview(), nullptr);

    ASSERT_NO_FATAL_FAILURE(answerTheSignedInElsewhereAlert("zhangxiaoming", "123456", "是"));
    base::RunLoop::main().advance(1.0);

    const auto stack = nav_->viewControllers();
    ASSERT_EQ(stack.size(), 2u);
    EXPECT_EQ(stack[0], homeScreen_);
    EXPECT_NE(std::dynamic_pointer_cast<app::LoginPageViewController>(stack[1]), nullptr);
    EXPECT_EQ(bar.bar->superview(), nullptr);
    EXPECT_FALSE(bar.field->isFirstResponder());
    EXPECT_FALSE(ui::Keyboard::shared().isVisible());
    EXPECT_EQ(nav_->presentedViewController(), nullptr);
    EXPECT_EQ(driver.findByText("取消"), nullptr);  // the search bar's, which led back into his screens
}

}  // namespace
}  // namespace session_end_road
