#include "platform/ui/ScrollView.h"

#include <gtest/gtest.h>

#include "platform/ui/MenuController.h"
#include "platform/ui/TestDriver.h"
#include "platform/ui/testing/UiTestSupport.h"
#include "platform/base/NotificationCenter.h"

namespace ui {
namespace {

class Zoomer : public ScrollViewDelegate {
public:
    std::shared_ptr<View> content;
    int zooms = 0;
    int zoomsEnded = 0;
    double endScale = 0;
    int animationsEnded = 0;
    std::shared_ptr<View> viewForZoomingInScrollView(ScrollView&) override { return content; }
    void scrollViewDidZoom(ScrollView&) override { ++zooms; }
    void scrollViewDidEndZooming(ScrollView&, View*, double scale) override {
        ++zoomsEnded;
        endScale = scale;
    }
    void scrollViewDidEndScrollingAnimation(ScrollView&) override { ++animationsEnded; }
};

class ScrollViewTest : public testing::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        scroll_ = std::make_shared<ScrollView>(gfx::Rect{0, 0, 320, 480});
        window_->addSubview(scroll_);
    }
    // A 320 x 480 content view that the scroll view zooms between 1 and `maximum`.
    std::shared_ptr<Zoomer> zoomable(double maximum) {
        auto zoomer = std::make_shared<Zoomer>();
        zoomer->content = std::make_shared<View>(gfx::Rect{0, 0, 320, 480});
        scroll_->addSubview(zoomer->content);
        scroll_->setDelegate(zoomer);
        scroll_->setMinimumZoomScale(1);
        scroll_->setMaximumZoomScale(maximum);
        return zoomer;
    }
    std::shared_ptr<ScrollView> scroll_;
};

TEST_F(ScrollViewTest, ZoomIsClampedAndScalesTheContent) {
    auto zoomer = zoomable(4);
    struct Case {
        double asked, got;
    };
    for (const Case& c : {Case{2, 2}, Case{9, 4}, Case{0.2, 1}}) {
        scroll_->setZoomScale(c.asked);
        EXPECT_EQ(scroll_->zoomScale(), c.got);
        EXPECT_EQ(scroll_->contentSize(), (gfx::Size{320 * c.got, 480 * c.got}));
        EXPECT_EQ(zoomer->content->frame(), (gfx::Rect{0, 0, 320 * c.got, 480 * c.got}));
    }
    EXPECT_EQ(zoomer->zooms, 3);
    scroll_->zoomToRect({80, 120, 160, 240}, false);
    EXPECT_EQ(scroll_->zoomScale(), 2);
    EXPECT_EQ(scroll_->contentOffset(), (gfx::Point{160, 240}));
}

TEST_F(ScrollViewTest, APinchZoomsAboutTheFingersWithinTheLimits) {
    auto zoomer = zoomable(4);

    // The gesture's states: zooming from the fingers' first spread to their lift.
    window_->touchBegan(1, {110, 200});
    window_->touchBegan(2, {210, 200});
    window_->touchMoved(1, {107, 200});
    EXPECT_FALSE(scroll_->isZooming());
    window_->touchMoved(2, {213, 200});  // 6 points further apart, around (160, 200)
    EXPECT_TRUE(scroll_->isZooming());
    // One finger at a time, as hands do: the pan that starts beside the pinch does
    // not move the content on its own.
    window_->touchMoved(1, {60, 200});
    window_->touchMoved(2, {260, 200});  // 100 -> 200 points apart
    EXPECT_TRUE(scroll_->isZooming());
    EXPECT_EQ(scroll_->zoomScale(), 2);
    EXPECT_EQ(zoomer->zoomsEnded, 0);
    // The content point between the fingers, (160, 200), stays under them.
    EXPECT_EQ(scroll_->contentOffset(), (gfx::Point{160, 200}));
    EXPECT_EQ(scroll_->contentSize(), (gfx::Size{640, 960}));
    window_->touchEnded(1, {60, 200});
    window_->touchEnded(2, {260, 200});
    EXPECT_FALSE(scroll_->isZooming());
    advance(1);  // nor does the content glide on once the fingers lift
    EXPECT_EQ(scroll_->contentOffset(), (gfx::Point{160, 200}));
    EXPECT_EQ(zoomer->zoomsEnded, 1);
    EXPECT_EQ(zoomer->endScale, 2);
    EXPECT_GE(zoomer->zooms, 2);

    // Each pinch starts from the scale the last one left.
    TestDriver driver(window_.get());
    struct Case {
        double pinch, scale;
    };
    for (const Case& c : {Case{1.5, 3}, Case{3, 4}, Case{0.5, 2}, Case{0.1, 1}}) {
        SCOPED_TRACE(c.pinch);
        ASSERT_TRUE(driver.pinch(scroll_.get(), c.pinch));
        EXPECT_NEAR(scroll_->zoomScale(), c.scale, 1e-9);
        EXPECT_NEAR(zoomer->endScale, c.scale, 1e-9);
        EXPECT_FALSE(scroll_->isZooming());
    }
    EXPECT_EQ(scroll_->contentOffset(), (gfx::Point{0, 0}));
}

TEST_F(ScrollViewTest, APinchOnAScrollViewThatCannotZoomGoesToTheOneAroundIt) {
    auto zoomer = zoomable(4);
    // Inside: one with a zooming view but no room to zoom, and one with room but no view.
    auto noRoom = std::make_shared<ScrollView>(gfx::Rect{0, 0, 320, 240});
    auto noView = std::make_shared<ScrollView>(gfx::Rect{0, 240, 320, 240});
    auto inner = std::make_shared<Zoomer>();
    inner->content = std::make_shared<View>(gfx::Rect{0, 0, 320, 240});
    noRoom->addSubview(inner->content);
    noRoom->setDelegate(inner);
    noView->setMaximumZoomScale(4);
    zoomer->content->addSubview(noRoom);
    zoomer->content->addSubview(noView);
    TestDriver driver(window_.get());
    for (auto* view : {noRoom.get(), noView.get()}) {
        scroll_->setZoomScale(1);
        ASSERT_TRUE(driver.pinch(view, 2));
        EXPECT_EQ(scroll_->zoomScale(), 2);
        EXPECT_EQ(view->zoomScale(), 1);
    }
    EXPECT_EQ(inner->zooms, 0);
}

TEST_F(ScrollViewTest, PagingSettlesOnAPageAndRectsScrollIntoView) {
    scroll_->setContentSize({320 * 3, 480});
    scroll_->setPagingEnabled(true);
    scroll_->beginDragging();
    scroll_->dragBy(-100, 0);
    scroll_->endDragging({-500, 0});  // a flick to the left: the next page
    EXPECT_EQ(scroll_->contentOffset().x, 320);
    scroll_->beginDragging();
    scroll_->dragBy(-100, 0);
    scroll_->endDragging();  // let go slowly: back to the nearest page
    EXPECT_EQ(scroll_->contentOffset().x, 320);

    auto zoomer = std::make_shared<Zoomer>();
    scroll_->setDelegate(zoomer);
    scroll_->scrollRectToVisible({900, 0, 20, 20}, true);
    EXPECT_EQ(scroll_->contentOffset().x, 600);
    EXPECT_EQ(zoomer->animationsEnded, 0);
    advance(ScrollView::kScrollAnimationDuration);
    EXPECT_EQ(zoomer->animationsEnded, 1);
    scroll_->scrollRectToVisible({700, 0, 20, 20}, true);  // already visible: no move
    advance(1);
    EXPECT_EQ(zoomer->animationsEnded, 1);
}

// Pages inside a pager, dragged by a finger: the finger goes to the innermost scroll
// view whose content can move its way, and a page dragged to its edge hands the rest
// of the drag, and the release, to the pager.
TEST_F(ScrollViewTest, APageLetsTheDragItCannotFollowThroughToThePager) {
    scroll_->setContentSize({320 * 3, 0});
    scroll_->setPagingEnabled(true);
    struct Case {
        const char* what;
        double pageWidth;  // the page's content: 320 fits, wider pans sideways
        double pageOffset;
        int page;
        double dx, dy;  // the finger's move
        double pageOffsetAfter;
        int pageAfter;
    } cases[] = {
        {"a page that fits turns", 320, 0, 0, -200, 0, 0, 1},
        {"and turns back", 320, 0, 1, 200, 0, 0, 0},
        {"an upward drag moves nothing", 320, 0, 1, 0, -200, 0, 1},
        {"the last page has no next", 320, 0, 2, -200, 0, 0, 2},
        {"a wide page pans first", 640, 0, 0, -100, 0, 100, 0},
        {"at its edge it turns", 640, 320, 0, -200, 0, 320, 1},
        {"to its edge, then on", 640, 200, 1, -300, 0, 320, 2},
        {"back from its left edge", 640, 0, 1, 200, 0, 0, 0},
    };
    TestDriver driver(window_.get());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto& v : std::vector(scroll_->subviews())) v->removeFromSuperview();
        std::shared_ptr<ScrollView> shown;
        for (int i = 0; i < 3; ++i) {
            auto page = std::make_shared<ScrollView>(gfx::Rect{320.0 * i, 0, 320, 480});
            page->setContentSize({i == c.page ? c.pageWidth : 320, 480});
            scroll_->addSubview(page);
            if (i == c.page) shown = page;
        }
        shown->setContentOffset({c.pageOffset, 0});
        scroll_->setContentOffset({320.0 * c.page, 0});
        // Slowly, so each lets go where the finger leaves it (a page turns past half way).
        ASSERT_TRUE(driver.drag({160, 240}, {160 + c.dx, 240 + c.dy}, 10, 1000));
        advance(ScrollView::kDecelerationDuration);
        EXPECT_NEAR(shown->contentOffset().x, c.pageOffsetAfter, 0.5);
        EXPECT_EQ(shown->contentOffset().y, 0);
        EXPECT_EQ(scroll_->contentOffset(), (gfx::Point{320.0 * c.pageAfter, 0}));
        EXPECT_FALSE(shown->isDragging() || scroll_->isDragging() || scroll_->isDecelerating());
    }
}

// A first responder that offers copy and one application action.
class Bubble : public View {
public:
    bool canBecomeFirstResponder() const override { return true; }
    bool canPerformAction(const std::string& action, const void*) const override {
        return action == "copy:" || action == "deleteMessage:";
    }
};

TEST_F(ScrollViewTest, MenuShowsWhatTheFirstResponderCanDo) {
    auto bubble = std::make_shared<Bubble>();
    bubble->setFrame({10, 200, 100, 40});
    window_->addSubview(bubble);
    ASSERT_TRUE(bubble->becomeFirstResponder());
    std::vector<std::string> posted;
    auto t1 =
        base::NotificationCenter::shared().observe(kMenuControllerWillShowMenuNotification, nullptr,
                                                   [&](const base::Notification& n) { posted.push_back(n.name); });
    auto t2 =
        base::NotificationCenter::shared().observe(kMenuControllerWillHideMenuNotification, nullptr,
                                                   [&](const base::Notification& n) { posted.push_back(n.name); });
    auto& menu = MenuController::shared();
    int deleted = 0;
    menu.setMenuItems({{"删除", "deleteMessage:", [&] { ++deleted; }}, {"转发", "forward:", [] {}}});
    menu.setTargetRect(bubble->bounds(), bubble.get());
    EXPECT_EQ(menu.targetRectInWindow(), (gfx::Rect{10, 200, 100, 40}));
    menu.setMenuVisible(true);
    EXPECT_EQ(menu.visibleTitles(), (std::vector<std::string>{"Copy", "删除"}));
    EXPECT_TRUE(menu.pressItem("删除"));
    EXPECT_EQ(deleted, 1);
    EXPECT_FALSE(menu.isMenuVisible());
    EXPECT_EQ(posted, (std::vector<std::string>{kMenuControllerWillShowMenuNotification,
                                                kMenuControllerWillHideMenuNotification}));
    menu.reset();
}

}  // namespace
}  // namespace ui
