#include "classcircle/YMShowImageView.h"

#include <gtest/gtest.h>

#include "platform/ui/TestDriver.h"
#include "platform/ui/testing/UiTestSupport.h"

namespace classcircle {
namespace {

class BrowserTest : public ui::testing::UiTest {
protected:
    static constexpr auto Left = ui::TestDriver::Direction::Left;
    static constexpr auto Right = ui::TestDriver::Direction::Right;
    // A browser over four pictures opened from the thumbnail `tag`, on a black
    // background in the window; `closed` counts the close handler's calls.
    std::shared_ptr<YMShowImageView> open(long long tag) {
        background_ = std::make_shared<ui::View>(window_->bounds());
        window_->addSubview(background_);
        std::vector<std::string> pictures;
        for (int i = 0; i < 4; ++i) pictures.push_back("http://127.0.0.1:1/p" + std::to_string(i) + ".png");
        auto browser = std::make_shared<YMShowImageView>(window_->bounds(), tag, pictures);
        browser->show(*background_, [this] { ++closed_; });
        return browser;
    }
    ui::TestDriver driver_;
    std::shared_ptr<ui::View> background_;
    int closed_ = 0;
};

TEST_F(BrowserTest, StartsOnTheTappedPictureWithTaggedPagesAndFadesIn) {
    auto browser = open(10001);  // the third thumbnail
    EXPECT_EQ(browser->page(), 2);
    EXPECT_EQ(browser->scrollView()->contentOffset().x, 640);
    EXPECT_EQ(browser->scrollView()->contentSize().width, 4 * 320);
    for (int i = 0; i < 4; ++i) {
        auto* page = dynamic_cast<ui::ScrollView*>(browser->viewWithTag(100 + i));
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->frame(), (gfx::Rect{{320.0 * i, 0}, {320, 568}}));
        EXPECT_EQ(page->maximumZoomScale(), 4);
        EXPECT_EQ(browser->viewForZoomingInScrollView(*page).get(), page->viewWithTag(1000 + i));
    }
    EXPECT_EQ(browser->viewForZoomingInScrollView(*browser->scrollView()), nullptr);
    // Zooming stays between 1 and 4.
    browser->pageView(0)->setZoomScale(6);
    EXPECT_EQ(browser->pageView(0)->zoomScale(), 4);
    browser->pageView(0)->setZoomScale(0.5);
    EXPECT_EQ(browser->pageView(0)->zoomScale(), 1);
    advance(0.4);
    EXPECT_EQ(browser->alpha(), 1);
}

TEST_F(BrowserTest, DoubleTapTogglesZoomAndASingleTapClosesAfterTheDoubleTapWindow) {
    auto browser = open(9999);
    advance(0.5);
    auto page = browser->pageView(0);
    ASSERT_TRUE(driver_.doubleTap(browser.get()));
    EXPECT_NEAR(page->zoomScale(), 1.9, 1e-9);
    EXPECT_FALSE(browser->doubleClick());
    EXPECT_EQ(closed_, 0);  // the two taps were not single taps
    const gfx::Rect r = YMShowImageView::zoomRectForScale(1.9, {100, 200}, *page);
    EXPECT_NEAR(r.size.width, 320 / 1.9, 1e-9);
    EXPECT_NEAR(r.origin.x, 100 - 320 / 1.9 / 2, 1e-9);
    ASSERT_TRUE(driver_.doubleTap(browser.get()));
    EXPECT_NEAR(page->zoomScale(), 1, 1e-9);
    EXPECT_TRUE(browser->doubleClick());

    advance(1);
    ASSERT_TRUE(driver_.tap(browser.get()));
    EXPECT_EQ(closed_, 0);
    advance(ui::TapGestureRecognizer::kMaximumTapInterval + 0.05);
    EXPECT_EQ(closed_, 1);
}

TEST_F(BrowserTest, PinchingZoomsTheShownPageBetweenOneAndFour) {
    auto browser = open(10001);
    advance(0.5);
    struct Case {
        double pinch, scale;
    };
    // Each pinch starts from the scale the last one left.
    for (const Case& c : {Case{2.5, 2.5}, Case{1.2, 3}, Case{3, 4}, Case{0.5, 2}, Case{0.2, 1}}) {
        SCOPED_TRACE(c.pinch);
        ASSERT_TRUE(driver_.pinch(browser.get(), c.pinch));
        EXPECT_NEAR(browser->pageView(2)->zoomScale(), c.scale, 1e-9);
        EXPECT_EQ(browser->pageView(1)->zoomScale(), 1);
        EXPECT_EQ(browser->page(), 2);
        EXPECT_EQ(browser->scrollView()->contentOffset().x, 640);  // the pager does not move
    }
    advance(1);
    EXPECT_EQ(closed_, 0);                // two fingers are no single tap
    EXPECT_TRUE(browser->doubleClick());  // a pinch leaves the double tap's toggle alone
}

TEST_F(BrowserTest, AFingerSwipesFromPictureToPicture) {
    auto browser = open(9999);
    advance(0.5);
    struct Step {
        ui::TestDriver::Direction direction;
        long long page;
    };
    // Past the last picture there is nothing more to show.
    for (const Step& s : {Step{Left, 1}, Step{Left, 2}, Step{Left, 3}, Step{Left, 3}, Step{Right, 2}}) {
        ASSERT_TRUE(driver_.swipe(browser.get(), s.direction));
        advance(ui::ScrollView::kDecelerationDuration);
        EXPECT_EQ(browser->page(), s.page);
        EXPECT_EQ(browser->scrollView()->contentOffset().x, 320 * s.page);
    }
    advance(1);
    EXPECT_EQ(closed_, 0);  // a swipe is no tap
}

TEST_F(BrowserTest, AZoomedPicturePansToItsEdgeThenTurnsAndIsResetOnceLeft) {
    auto browser = open(10000);
    advance(0.5);
    ASSERT_TRUE(driver_.doubleTap(browser.get()));
    auto zoomed = browser->pageView(1);
    ASSERT_NEAR(zoomed->zoomScale(), 1.9, 1e-9);
    advance(1);
    // The first swipe moves the enlarged picture, which glides on to its right edge;
    // from there the next swipe turns to the next picture.
    const double start = zoomed->contentOffset().x;
    ASSERT_TRUE(driver_.swipe(browser.get(), Left));
    advance(ui::ScrollView::kDecelerationDuration);
    EXPECT_GT(zoomed->contentOffset().x, start);
    EXPECT_EQ(browser->page(), 1);
    EXPECT_EQ(browser->scrollView()->contentOffset().x, 320);
    ASSERT_TRUE(driver_.swipe(browser.get(), Left));
    EXPECT_NEAR(zoomed->contentOffset().x, zoomed->maximumContentOffset().x, 1e-9);
    advance(ui::ScrollView::kDecelerationDuration);
    EXPECT_EQ(browser->page(), 2);
    EXPECT_EQ(browser->scrollView()->contentOffset().x, 640);
    EXPECT_EQ(zoomed->zoomScale(), 1);  // the picture left behind is back at its size
    // The toggle still says "zoom out": that double tap changes nothing visible.
    advance(1);
    ASSERT_TRUE(driver_.doubleTap(browser.get()));
    EXPECT_EQ(browser->pageView(2)->zoomScale(), 1);
    advance(1);
    ASSERT_TRUE(driver_.doubleTap(browser.get()));
    EXPECT_NEAR(browser->pageView(2)->zoomScale(), 1.9, 1e-9);
}

}  // namespace
}  // namespace classcircle
