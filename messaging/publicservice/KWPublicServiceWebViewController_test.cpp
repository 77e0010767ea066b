// The public-service web page and the consent page: which handler answers a page as
// it configures itself and navigates, the progress bar, the title, the bar restored,
// the sheet, and the consent page's layout and single answer.
#include "messaging/publicservice/KWPublicServiceWebViewController.h"

#include <gtest/gtest.h>

#include "messaging/publicservice/KWPublicServiceAuthorizationViewController.h"
#include "messaging/publicservice/bridge/testing/BridgePage.h"
#include "platform/base/AppHome.h"
#include "platform/base/Config.h"
#include "platform/base/testing/TestDir.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/testing/UiTestSupport.h"

namespace {

// Each test gets a window whose root is a navigation controller over a plain controller, with
// files kept under a temporary folder. open() pushes the screen, show() puts a page of the test's
// own into it, and ask() plays a request from that page.
class WebPageTest : public ui::testing::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        base::AppHome::setRoot(home.path());
        // The plain controller lies beneath the web page screen, so that the screen can be pushed
        // and popped again.
        nav = std::make_shared<ui::NavigationController>(std::make_shared<ui::ViewController>());
        window_->setRootViewController(nav);
    }
    void TearDown() override {
        // The test's own references go before the base class tears down.
        screen.reset();
        nav.reset();
        UiTest::TearDown();
    }
    void open(std::string url = "") {
        screen = KWPublicServiceWebViewController::initWithURLString(std::move(url));
        nav->pushViewController(screen, false);
        base::RunLoop::main().runUntilIdle();
    }
    void show(const std::string& title) {
        // The title is also the last part of the address, so show("second") can be checked through
        // currentUrl. The text must therefore suit both an address and a page.
        screen->webView->loadHTMLString(bridgePage(title), net::Url::parse("http://127.0.0.1:9/" + title));
        base::RunLoop::main().runUntilIdle();
    }
    // The page's answers so far, joined by "|".
    std::string ask(const std::string& task) {
        // The task is placed between single quotes in the script, so it must not hold a quote
        // itself. An answer arrives later on the main queue, hence the run of the loop between
        // asking and reading.
        screen->webView->stringByEvaluatingJavaScriptFromString("ask('" + task + "')");
        base::RunLoop::main().runUntilIdle();
        return screen->webView->stringByEvaluatingJavaScriptFromString("answers.join('|')");
    }

    base::TestDir home;
    std::shared_ptr<ui::NavigationController> nav;
    std::shared_ptr<KWPublicServiceWebViewController> screen;
};

// The page's answers list only grows while one page is shown, so each expectation repeats the
// earlier answers and a request without an answer leaves the text unchanged.
TEST_F(WebPageTest, TokenRequestsNeedAConfigSinceTheLastNavigation) {
    open();
    show("first");
    EXPECT_EQ(ask("getToken"), R"({"status":"error"})");
    EXPECT_EQ(ask("config"), R"({"status":"error"}|{"status":"success"})");
    // Configured, and no data source: the request waits for ever.
    EXPECT_EQ(ask("getToken"), R"({"status":"error"}|{"status":"success"})");
    // A task that no handler knows is left without an answer, not answered with an error.
    EXPECT_EQ(ask("unknown task"), R"({"status":"error"}|{"status":"success"})");

    show("second");
    // The new page starts with an empty list, so this one error is fresh: the config given on the
    // first page no longer counts.
    EXPECT_EQ(ask("getToken"), R"({"status":"error"})");
    EXPECT_EQ(screen->currentUrl, "http://127.0.0.1:9/second");
}

TEST_F(WebPageTest, ProgressTitleAndBar) {
    // Hidden beforehand, so that the screen has to show the bar and the pop at the end has
    // something to restore.
    nav->setNavigationBarHidden(true, false);
    open();
    EXPECT_FALSE(nav->isNavigationBarHidden());
    EXPECT_EQ(screen->progress->progress(), 0);
    EXPECT_EQ(screen->progress->frame(), (gfx::Rect{0, 0, 320, 2}));
    screen->webView->loadHTMLString(bridgePage("放学通知"), net::Url::parse("http://127.0.0.1:9/n"));
    // Read before the loop runs, when the load has started but not finished; the finish then takes
    // the bar from 0.8 to 1.0.
    EXPECT_EQ(screen->progress->progress(), 0.8);
    base::RunLoop::main().runUntilIdle();
    EXPECT_EQ(screen->progress->progress(), 1.0);
    EXPECT_EQ(screen->title(), "放学通知");
    // The full bar stays visible until the clock has moved by kHideProgressDelay.
    EXPECT_FALSE(screen->progress->isHidden());
    advance(KWPublicServiceWebViewController::kHideProgressDelay);
    EXPECT_TRUE(screen->progress->isHidden());

    nav->popViewController(false);
    base::RunLoop::main().runUntilIdle();
    EXPECT_TRUE(nav->isNavigationBarHidden());

    // A page that cannot be loaded hides the bar at once.
    open();
    screen->webView->loadRequest({*net::Url::parse("gopher://127.0.0.1/x")});
    EXPECT_TRUE(screen->progress->isHidden());
}

TEST_F(WebPageTest, TheSheetsEntriesDoNothing) {
    open();
    screen->onOptionButtonPressed();
    auto sheets = ui::ActionSheet::visibleSheets();
    ASSERT_EQ(sheets.size(), 1u);
    EXPECT_EQ(sheets[0]->buttonTitleAtIndex(0), "分享");
    EXPECT_EQ(sheets[0]->buttonTitleAtIndex(1), "举报");
    EXPECT_EQ(sheets[0]->buttonTitleAtIndex(2), "取消");
    // Pressing the first entry must neither push a screen nor present one.
    sheets[0]->pressButtonAtIndex(0);
    base::RunLoop::main().runUntilIdle();
    EXPECT_EQ(nav->topViewController(), screen);
    EXPECT_FALSE(nav->presentedViewController());
}

TEST_F(WebPageTest, TheConsentPageAnswersOnceAfterItHasGone) {
    open();
    std::vector<bool> answers;
    screen->presentAuthorizationViewControllerWithResult([&](bool agreed) { answers.push_back(agreed); });
    auto page = std::dynamic_pointer_cast<KWPublicServiceAuthorizationViewController>(nav->presentedViewController());
    ASSERT_TRUE(page);
    // Gives the presentation time to end before the layout is read and the buttons are pressed.
    advance(1);
    std::vector<ui::Button*> buttons;
    for (auto& v : page->view()->subviews())
        if (auto* b = dynamic_cast<ui::Button*>(v.get())) buttons.push_back(b);
    ASSERT_EQ(buttons.size(), 2u);
    // The y is taken from the button itself, so only x, width and height are compared. The first
    // button ends at 30 + 120 = 150, which leaves a gap of 20 before the second at 170.
    EXPECT_EQ(buttons[0]->frame(), (gfx::Rect{30, buttons[0]->frame().origin.y, 120, 36}));
    EXPECT_EQ(buttons[1]->frame().origin.x, 170);
    EXPECT_EQ(page->tipLabel->text(), "该网页由公众服务开发，向其提供以下权限即可继续操作");
    // The placeholder account's portrait is configured: a path on the application
    // server, or a whole address.
    EXPECT_EQ(page->serviceProtialUrl,
              base::Config::shared().get("appServerBase") + base::Config::shared().get("publicServicePortrait"));

    // Both buttons are pressed while the page is still there. The first press counts, so the
    // single answer is the false of buttons[1], and the later press on buttons[0] adds nothing.
    buttons[1]->sendActionsForControlEvents(ui::ControlEventTouchDown);
    buttons[0]->sendActionsForControlEvents(ui::ControlEventTouchDown);
    EXPECT_TRUE(answers.empty());  // not before the page has gone
    advance(1);
    EXPECT_EQ(answers, std::vector<bool>{false});
    EXPECT_FALSE(nav->presentedViewController());

    // A whole address must be used as it stands, without the application server's base in front.
    base::Config::shared().set("publicServicePortrait", "https://pictures.example/p.png");
    screen->presentAuthorizationViewControllerWithResult([](bool) {});
    auto second = std::dynamic_pointer_cast<KWPublicServiceAuthorizationViewController>(nav->presentedViewController());
    // The defaults return before the assertion, because a failing ASSERT leaves the test at once
    // and the changed portrait would stay for the tests after it.
    base::Config::shared().resetToDefaults();
    ASSERT_TRUE(second);
    EXPECT_EQ(second->serviceProtialUrl, "https://pictures.example/p.png");
}

}  // namespace
