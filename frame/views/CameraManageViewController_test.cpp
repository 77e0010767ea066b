/*
 * Checks the camera grid, the player it opens, the stream address keeper and the camera pop-up
 * against two cameras placed in the current session. The fixture fills the class context before a
 * test makes its screen, as the grid and the pop-up copy the list when they load or are made. Taps
 * are mostly made by calling the delegate methods directly, and the run loop is then moved on so
 * that animations and playback can end.
 */
#include "frame/views/CameraManageViewController.h"

#include <gtest/gtest.h>

#include "frame/ClassSelect.h"
#include "frame/views/CamListView.h"
#include "frame/views/CamViewController.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/testing/UiTestSupport.h"

namespace frame {
namespace {

class CameraTest : public ui::testing::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        // One camera belongs to class 12; the other has class id "0" and no class name, so its
        // place must come from the school. The second address also holds a space and Chinese
        // characters, to exercise the escaping.
        Session::current().classes().setCamArr(
            {CamMode::InitW("9001", "http://127.0.0.1:9/standin/cameras/9001.mp4", "12", "小一班", "1", "阳光幼儿园",
                            "教室"),
             CamMode::InitW("9003", "http://127.0.0.1:9/cam 操场.mp4", "0", "", "1", "阳光幼儿园", "操场")});
    }
    void TearDown() override {
        // The current session outlives the test, so its cameras are removed for the next one.
        Session::current().classes().clear();
        UiTest::TearDown();
    }
};

// Records the reported ids in order, so a test can tell one report from none or two.
struct Chosen : ChoseCamDelegate {
    std::vector<std::string> ids;
    void ChoseCam(const CamMode& camera) override { ids.push_back(camera.cameraId.value_or("")); }
};

TEST_F(CameraTest, TilesAreSquareTwoInARowAndNameTheClassOrTheSchool) {
    auto grid = std::make_shared<CameraManageViewController>();
    auto nav = std::make_shared<ui::NavigationController>(grid);
    // Becoming the window's root loads the screen, which is when it copies the cameras; the count
    // below relies on that.
    window_->setRootViewController(nav);
    ASSERT_EQ(grid->dataArr().size(), 2u);
    // Two square tiles a row with the same 5-point gap between them and at both edges.
    EXPECT_EQ(grid->sizeForItemAtIndexPath(*grid->collectionView(), {0, 0}), (gfx::Size{152.5, 152.5}));
    // Frames are read from the layout, so it has to be worked out first.
    grid->collectionView()->layoutIfNeeded();
    const auto tile = [&](long item) {
        auto attributes = grid->collectionView()->layoutAttributesForItemAtIndexPath(ui::IndexPath::forItem(item, 0));
        // An item without attributes gives an empty rectangle, so the checks fail instead of
        // dereferencing null.
        return attributes ? attributes->frame : gfx::Rect{};
    };
    // On a screen 320 wide the tiles run from 5 to 157.5 and from 162.5 to 315.
    const gfx::Rect first = tile(0), second = tile(1);
    EXPECT_EQ(first.minX(), 5);
    EXPECT_EQ(second.minX() - first.maxX(), 5);
    EXPECT_EQ(320 - second.maxX(), 5);
    EXPECT_EQ(CameraManageViewController::locationOf(grid->dataArr()[0]), "小一班");
    EXPECT_EQ(CameraManageViewController::locationOf(grid->dataArr()[1]), "阳光幼儿园");
    EXPECT_EQ(CamListView::rowText(grid->dataArr()[1]), "摄像机9003(阳光幼儿园)");

    CamViewController keeper;
    keeper.InitPlay(grid->dataArr()[1]);
    // The space becomes %20 and the two characters three escaped bytes apiece, while the colons
    // and slashes stay as they are.
    EXPECT_EQ(keeper.PlayUrl(), "http://127.0.0.1:9/cam%20%E6%93%8D%E5%9C%BA.mp4");
}

TEST_F(CameraTest, AStreamThatCannotPlayEndsAndThePlayerGoes) {
    auto grid = std::make_shared<CameraManageViewController>();
    auto nav = std::make_shared<ui::NavigationController>(grid);
    window_->setRootViewController(nav);
    grid->didSelectItemAtIndexPath(*grid->collectionView(), {0, 1});
    ASSERT_NE(grid->player(), nullptr);
    EXPECT_EQ(grid->player()->moviePlayer()->contentURL(), "http://127.0.0.1:9/cam%20%E6%93%8D%E5%9C%BA.mp4");
    EXPECT_EQ(grid->player()->moviePlayer()->controlStyle(), media::MovieControlStyle::Fullscreen);
    EXPECT_NE(nav->presentedViewController(), nullptr);
    // The failure arrives through the main run loop, so the test runs it until the player is
    // dropped, for at most 10 seconds.
    ASSERT_TRUE(base::RunLoop::main().runUntil([&] { return grid->player() == nullptr; }, 10));
    // Gives the dismissal time to finish before the presented screen is checked.
    advance(1);
    EXPECT_EQ(nav->presentedViewController(), nullptr);
}

TEST_F(CameraTest, ThePopUpReportsAChoiceOrClosesWithout) {
    auto chosen = std::make_shared<Chosen>();
    auto list = CamListView::make(window_->bounds(), chosen);
    window_->addSubview(list);
    EXPECT_EQ(list->cframe(), (gfx::Rect{32, 0.19 * 568, 0.82 * 320, 0.6 * 568}));
    list->didSelectRowAtIndexPath(*list->CLTableView(), {0, 0});
    // Longer than the 0.2 second shrink, whose completion takes the pop-up out of the window.
    advance(0.3);
    EXPECT_EQ(chosen->ids, std::vector<std::string>{"9001"});
    EXPECT_EQ(list->superview(), nullptr);

    auto again = CamListView::make(window_->bounds(), chosen);
    window_->addSubview(again);
    again->backdrop()->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
    advance(0.3);
    EXPECT_EQ(again->superview(), nullptr);
    // The recorder is shared with the first pop-up, so one id still means that the backdrop
    // reported nothing.
    EXPECT_EQ(chosen->ids.size(), 1u);
}

}  // namespace
}  // namespace frame
