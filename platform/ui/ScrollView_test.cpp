#include "platform/ui/ScrollView.h"

#include <gtest/gtest.h>

#include "platform/ui/MenuController.h"
#include "platform/ui/testing/UiTestSupport.h"
#include "platform/base/NotificationCenter.h"

namespace ui {
namespace {

class Zoomer : public ScrollViewDelegate {
 public:
  std::shared_ptr<View> content;
  int zooms = 0;
  int animationsEnded = 0;
  std::shared_ptr<View> viewForZoomingInScrollView(ScrollView&) override { return content; }
  void scrollViewDidZoom(ScrollView&) override { ++zooms; }
  void scrollViewDidEndScrollingAnimation(ScrollView&) override { ++animationsEnded; }
};

class ScrollViewTest : public testing::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    scroll_ = std::make_shared<ScrollView>(gfx::Rect{0, 0, 320, 480});
    window_->addSubview(scroll_);
  }
  std::shared_ptr<ScrollView> scroll_;
};

TEST_F(ScrollViewTest, ZoomIsClampedAndScalesTheContent) {
  auto zoomer = std::make_shared<Zoomer>();
  zoomer->content = std::make_shared<View>(gfx::Rect{0, 0, 320, 480});
  scroll_->addSubview(zoomer->content);
  scroll_->setDelegate(zoomer);
  scroll_->setMinimumZoomScale(1);
  scroll_->setMaximumZoomScale(4);
  struct Case { double asked, got; };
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
  auto t1 = base::NotificationCenter::shared().observe(kMenuControllerWillShowMenuNotification, nullptr,
                                                       [&](const base::Notification& n) { posted.push_back(n.name); });
  auto t2 = base::NotificationCenter::shared().observe(kMenuControllerWillHideMenuNotification, nullptr,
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
