/*
 * Each test starts with a notices screen pushed over a plain root, so its view is loaded and there
 * is a home screen to return to. One test calls the button rule directly, one reaches it through
 * scripts in small pages fed to the web view and then walks back out, and one checks the page
 * address alone.
 */
#include "frame/views/NoticeMViewController.h"

#include <gtest/gtest.h>

#include "platform/base/Config.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/testing/UiTestSupport.h"

namespace frame {
namespace {

class NoticeTest : public ui::testing::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        root_ = std::make_shared<ui::ViewController>();
        nav_ = std::make_shared<ui::NavigationController>(root_);
        window_->setRootViewController(nav_);
        notices_ = std::make_shared<NoticeMViewController>();
        nav_->pushViewController(notices_, false);
        // Gives the screen's own first request time to end before a test loads its pages.
        advance(0.5);
    }
    // Returns 0 when there is no right item or it has no custom view, which the cases below use
    // for "no button yet".
    int rightTag() {
        auto item = notices_->navigationItem().rightBarButtonItem();
        return item && item->customView() ? item->customView()->tag() : 0;
    }
    void load(const std::string& html, const std::string& address) {
        notices_->NoticeWebView()->loadHTMLString(html, net::Url::parse(address));
        // Waits at most 20 * 0.05 = 1 second, so a page that never finishes cannot hang the test.
        for (int i = 0; i < 20 && notices_->NoticeWebView()->isLoading(); ++i) advance(0.05);
        advance(0.1);  // the page's timers
    }
    std::shared_ptr<ui::ViewController> root_;
    std::shared_ptr<ui::NavigationController> nav_;
    std::shared_ptr<NoticeMViewController> notices_;
};

TEST_F(NoticeTest, ThePageChoosesTheRightButtonFirstRuleFirst) {
    struct Case {
        bool edit, publish, del;
        int tag;  // 0: unchanged
    } cases[] = {{false, false, false, 0},
                 {true, true, true, NoticeMViewController::kEditTag},
                 {false, true, true, NoticeMViewController::kDeleteTag},
                 {false, true, false, NoticeMViewController::kPublishTag},
                 {false, false, false, NoticeMViewController::kPublishTag}};
    // The cases share one screen and their order matters: all false gives 0 at first, but the
    // publish tag at the end, left from the case before.
    for (const auto& c : cases) {
        notices_->jsFunctionIsShowADD(c.edit, c.publish, c.del);
        EXPECT_EQ(rightTag(), c.tag) << c.edit << c.publish << c.del;
    }
}

TEST_F(NoticeTest, ThePageScriptCallsTheFunctionWithMissingArgumentsAsZero) {
    const std::string base = "http://127.0.0.1:9//pallido/pqparentmobilenotification?parentnotification";
    // The second argument is a string and the third is missing, so this also covers the conversion
    // to numbers.
    load("<p>list</p><script>setTimeout(function() { jsFunctionIsShowADDFabuDel(0, '1'); }, 0);</script>", base);
    EXPECT_EQ(rightTag(), NoticeMViewController::kPublishTag);
    load("<p>one</p><script>setTimeout(function() { jsFunctionIsShowADDFabuDel(0, 0, 1); }, 0);</script>",
         base + "&noticeId=1");
    EXPECT_EQ(rightTag(), NoticeMViewController::kDeleteTag);
    // A script error is kept on the context and the screen goes on.
    load("<script>setTimeout(function() { nothing(); }, 0);</script>", base);
    EXPECT_TRUE(notices_->NoticeWebView()->scriptContext().exception().has_value());

    // Back steps back inside the page first, then leaves for the home screen at once.
    ASSERT_TRUE(notices_->NoticeWebView()->canGoBack());
    notices_->BackToMainPage();
    EXPECT_TRUE(notices_->goback());
    // The flag drops when the page returned to has finished loading, so this loop waits for that
    // callback.
    for (int i = 0; i < 20 && notices_->goback(); ++i) advance(0.05);
    EXPECT_FALSE(notices_->goback());
    // Empties the page history through the web view itself, so that the next BackToMainPage has to
    // leave the screen.
    while (notices_->NoticeWebView()->canGoBack()) {
        notices_->NoticeWebView()->goBack();
        advance(0.2);
    }
    notices_->BackToMainPage();
    EXPECT_EQ(nav_->topViewController(), root_);
    // The pop is not animated, so the root is on top without any advance().
    EXPECT_FALSE(nav_->isTransitioning());
}

TEST_F(NoticeTest, TheTokenIsEscapedIntoTheAddress) {
    // An unescaped & would end the token and start another parameter.
    EXPECT_EQ(NoticeMViewController::pageAddress("a b&c"),
              base::Config::shared().get("appServerBase") +
                  "//pallido/pqparentmobilenotification?parentnotification&tokenId=a%20b%26c");
}

}  // namespace
}  // namespace frame
