/*
 * Drives the viewer with simulated pinches, drags and taps in a 320 by 568 window area and checks
 * scale, image frame and calls to the delegate. Frames are mostly read straight after a gesture,
 * since an animated property already holds its final value; time is advanced where the end of an
 * animation matters.
 */
#include "frame/views/ScanImageView.h"

#include <gtest/gtest.h>

#include "platform/ui/TestDriver.h"
#include "platform/ui/testing/UiTestSupport.h"

namespace frame {
namespace {

// Counts the calls, so that a repeated request for removal would show.
struct CountingDelegate : ScanImageDelegate {
    int removed = 0;
    void RemoveView() override { ++removed; }
};

class ScanImageViewTest : public ui::testing::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        delegate_ = std::make_shared<CountingDelegate>();
        viewer_ = std::make_shared<ScanImageView>(gfx::Rect{0, 0, 320, 568}, delegate_);
        viewer_->imageV()->setImage(gfx::Image::colorImage(gfx::Color::red(), {100, 100}));
        window_->addSubview(viewer_);
    }
    // The viewer holds its delegate weakly, so the fixture has to keep it alive.
    std::shared_ptr<CountingDelegate> delegate_;
    std::shared_ptr<ScanImageView> viewer_;
    ui::TestDriver driver_{nullptr};
};

TEST_F(ScanImageViewTest, StartsBlackFittedAndUnzoomed) {
    EXPECT_EQ(viewer_->backgroundColor(), gfx::Color::black());
    EXPECT_EQ(viewer_->imageV()->frame(), viewer_->bounds());
    EXPECT_EQ(viewer_->imageV()->contentMode(), ui::ContentMode::ScaleAspectFit);
    EXPECT_FLOAT_EQ(viewer_->scale(), 1.0f);
}

TEST_F(ScanImageViewTest, ZoomStopsBelowTwiceAndHasNoLowerBound) {
    ASSERT_TRUE(driver_.pinch(viewer_.get(), 1.5));
    // The recogniser begins after some movement, so a bit less than the fingers' 1.5.
    EXPECT_GT(viewer_->scale(), 1.3f);
    EXPECT_LE(viewer_->scale(), 1.5f);
    // The scale the viewer remembers and the one in the image's transform must agree, since
    // dragging decides by the first and shows the second.
    EXPECT_NEAR(viewer_->imageV()->transform().a, viewer_->scale(), 1e-5);
    ASSERT_TRUE(driver_.pinch(viewer_.get(), 1.5));
    // Steps that would reach 2 are refused, so the second pinch ends between 1.5 and 2 instead of
    // near the product of both.
    EXPECT_LT(viewer_->scale(), 2.0f);
    EXPECT_GT(viewer_->scale(), 1.5f);
    EXPECT_NEAR(viewer_->imageV()->transform().a, viewer_->scale(), 1e-4);
    // Even from 2, two pinches of 0.2 lead to 2 x 0.2 x 0.2 = 0.08, below the 0.1 expected.
    ASSERT_TRUE(driver_.pinch(viewer_.get(), 0.2));
    ASSERT_TRUE(driver_.pinch(viewer_.get(), 0.2));
    EXPECT_LT(viewer_->scale(), 0.1f);
}

TEST_F(ScanImageViewTest, DragWithoutZoomSnapsBackToTheCentre) {
    // Put off centre first, so that the drag has something to correct.
    viewer_->imageV()->setCenter({100, 100});
    ASSERT_TRUE(driver_.drag({160, 300}, {220, 340}));
    EXPECT_EQ(viewer_->imageV()->center(), viewer_->bounds().center());
    EXPECT_TRUE(viewer_->imageV()->transform().isIdentity());
    EXPECT_FLOAT_EQ(viewer_->scale(), 1.0f);
}

TEST_F(ScanImageViewTest, DraggingAZoomedPictureKeepsItsEdgesOutside) {
    ASSERT_TRUE(driver_.pinch(viewer_.get(), 1.5));
    const gfx::Rect zoomed = viewer_->imageV()->frame();
    // The edge checks below make sense only if the picture is wider than the viewer.
    ASSERT_LT(zoomed.x(), 0);
    // Far to the right: the left edge stops at 0.
    ASSERT_TRUE(driver_.drag({100, 300}, {300, 300}));
    EXPECT_NEAR(viewer_->imageV()->frame().x(), 0, 1e-6);
    // Far to the left: the right edge stops at the viewer's right edge.
    ASSERT_TRUE(driver_.drag({300, 300}, {20, 300}));
    EXPECT_NEAR(viewer_->imageV()->frame().maxX(), 320, 1e-6);
    // Down: the top edge stops at 0.
    ASSERT_TRUE(driver_.drag({160, 100}, {160, 500}));
    EXPECT_NEAR(viewer_->imageV()->frame().y(), 0, 1e-6);
    // Once the animations are over the size must be as before: the limits may move the picture but
    // not resize it.
    advance(0.3);
    EXPECT_NEAR(viewer_->imageV()->frame().width(), zoomed.width(), 1e-6);
    EXPECT_NEAR(viewer_->imageV()->frame().height(), zoomed.height(), 1e-6);
}

TEST_F(ScanImageViewTest, ZoomedPictureShorterThanTheViewerIsPulledDown) {
    // At 200 high, a zoom of at most 1.2 gives 240 at most, far short of 568. An upward drag then
    // lines the bottom edge up with the viewer's, at 568.
    viewer_->imageV()->setFrame({0, 0, 320, 200});
    ASSERT_TRUE(driver_.pinch(viewer_.get(), 1.2));
    ASSERT_TRUE(driver_.drag({160, 300}, {100, 250}));  // moving up and left
    EXPECT_NEAR(viewer_->imageV()->frame().maxY(), 568, 1e-6);
}

TEST_F(ScanImageViewTest, TapSlidesDownAndAsksForRemovalOnce) {
    ASSERT_TRUE(driver_.tap(gfx::Point{160, 300}));
    // The frame is final at once, while the delegate hears nothing until the 0.3 second slide is
    // over.
    EXPECT_EQ(viewer_->frame(), (gfx::Rect{0, 568, 320, 568}));
    EXPECT_EQ(delegate_->removed, 0);
    advance(0.31);
    EXPECT_EQ(delegate_->removed, 1);
    // More time passes to show that no second request follows.
    advance(1);
    EXPECT_EQ(delegate_->removed, 1);
}

}  // namespace
}  // namespace frame
