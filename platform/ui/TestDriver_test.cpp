/*
 * Exercises the driver on a real window that holds a panel with one button and one text field. The
 * fixture builds that tree afresh for each test; the tests then act through the driver and check
 * the outcome in returned views, callback counts, recorded text and gesture states, or a saved
 * image. The driver is given no window, so a window that a test adds takes part in its searches
 * and touches.
 */
#include "platform/ui/TestDriver.h"

#include <gtest/gtest.h>

#include "platform/base/testing/TestDir.h"
#include "platform/ui/Button.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextField.h"
#include "platform/ui/testing/UiTestSupport.h"

namespace ui {
namespace {

class TestDriverTest : public testing::UiTest {
protected:
    void SetUp() override {
        // The base set-up runs first because window_ comes from the base class.
        UiTest::SetUp();
        panel_ = std::make_shared<View>(gfx::Rect{0, 0, 320, 568});
        window_->addSubview(panel_);
        button_ = std::make_shared<Button>(ButtonType::Custom, gfx::Rect{20, 100, 120, 44});
        button_->setTitle("登录");
        button_->setTag(42);
        panel_->addSubview(button_);
        field_ = std::make_shared<TextField>(gfx::Rect{20, 200, 200, 30});
        field_->setPlaceholder("手机号");
        panel_->addSubview(field_);
    }
    TestDriver driver_;
    std::shared_ptr<View> panel_;
    std::shared_ptr<Button> button_;
    std::shared_ptr<TextField> field_;
};

TEST_F(TestDriverTest, FindsByTextTagClassAndPath) {
    EXPECT_EQ(driver_.findByText("登录"), button_.get());
    EXPECT_EQ(driver_.findByText("手机号"), field_.get());  // the placeholder shows
    EXPECT_EQ(driver_.findByTag(42), button_.get());
    EXPECT_EQ(driver_.findByClass("TextField"), field_.get());
    EXPECT_EQ(driver_.findKind<Button>(), button_.get());
    std::string path = driver_.pathOf(button_.get());
    // The window is not named, and each view is the first of its class, so no index appears.
    EXPECT_EQ(path, "View/Button");
    EXPECT_EQ(driver_.findByPath(path), button_.get());
    EXPECT_EQ(driver_.findByPath("View/Button/Label"), &button_->titleLabel());
    // The panel holds a single Button, so index 1 runs past the end.
    EXPECT_EQ(driver_.findByPath("View/Button[1]"), nullptr);
    // Hidden views are not found.
    button_->setHidden(true);
    EXPECT_EQ(driver_.findByText("登录"), nullptr);
}

TEST_F(TestDriverTest, TapsOnlyWhatAPersonCouldTap) {
    int taps = 0;
    button_->addTarget(ControlEventTouchUpInside, [&](Control&) { ++taps; });
    EXPECT_TRUE(driver_.tapText("登录"));
    EXPECT_EQ(taps, 1);
    // Covered by another view: the tap does not reach it.
    auto cover = std::make_shared<View>(gfx::Rect{0, 0, 320, 300});
    // Added after the panel, the cover lies above it and spans y 0 to 300, which takes in the
    // button at 100 to 144.
    window_->addSubview(cover);
    EXPECT_FALSE(driver_.tap(button_.get()));
    EXPECT_EQ(taps, 1);
    cover->removeFromSuperview();
    button_->setUserInteractionEnabled(false);
    // The button no longer takes the touch itself, and for a control a hit on the view behind it
    // is not accepted.
    EXPECT_FALSE(driver_.tap(button_.get()));
    EXPECT_FALSE(driver_.tap(nullptr));
}

TEST_F(TestDriverTest, TypesCharacterByCharacterAndSwipesAndLongPresses) {
    std::vector<std::string> seen;
    struct Log : TextFieldDelegate {
        std::vector<std::string>* seen;
        // Called for each insertion, so the log shows how the text was split.
        bool shouldChangeCharacters(TextField&, TextRange, const std::string& s) override {
            seen->push_back(s);
            return true;
        }
    };
    auto log = std::make_shared<Log>();
    log->seen = &seen;
    field_->setDelegate(log);
    // This must come before typeInto(), which gives the field focus.
    EXPECT_FALSE(driver_.type("x"));  // nothing is first responder
    ASSERT_TRUE(driver_.typeInto(field_.get(), "a😀b"));
    // The emoji is two UTF-16 units but arrives as one piece.
    EXPECT_EQ(seen, (std::vector<std::string>{"a", "😀", "b"}));
    driver_.deleteBackward();
    EXPECT_EQ(field_->text(), "a😀");

    std::vector<GestureRecognizer::State> swipes, presses;
    auto swipe = std::make_shared<SwipeGestureRecognizer>([&](GestureRecognizer& g) { swipes.push_back(g.state()); });
    swipe->setDirection(SwipeGestureRecognizer::Left);
    panel_->addGestureRecognizer(swipe);
    // The finger runs from x 220 to 100 at y 284, below both the button and the field.
    EXPECT_TRUE(driver_.swipe(panel_.get(), TestDriver::Direction::Left));
    EXPECT_EQ(swipes.size(), 1u);
    auto press =
        std::make_shared<LongPressGestureRecognizer>([&](GestureRecognizer& g) { presses.push_back(g.state()); });
    // Added only after the swipe, so that the swipe's touch cannot add to `presses`.
    panel_->addGestureRecognizer(press);
    EXPECT_TRUE(driver_.longPress(panel_.get(), 0.6));
    // The finger stays still during the hold, so no state is expected between the two.
    EXPECT_EQ(presses, (std::vector<GestureRecognizer::State>{GestureRecognizer::State::Began,
                                                              GestureRecognizer::State::Ended}));
}

TEST_F(TestDriverTest, TouchesGoToTheTopMostWindowThatTakesThem) {
    auto banner = std::make_shared<Window>(gfx::Rect{0, 0, 320, 20});
    // The higher level puts the banner last in the window list, which is the top-most place.
    banner->setWindowLevel(kWindowLevelStatusBar + 1);
    auto tapTarget = std::make_shared<Button>(ButtonType::Custom, gfx::Rect{0, 0, 320, 20});
    tapTarget->setTitle("新消息");
    int bannerTaps = 0, taps = 0;
    tapTarget->addTarget(ControlEventTouchUpInside, [&](Control&) { ++bannerTaps; });
    banner->addSubview(tapTarget);
    auto under = std::make_shared<Button>(ButtonType::Custom, gfx::Rect{0, 0, 320, 30});
    under->addTarget(ControlEventTouchUpInside, [&](Control&) { ++taps; });
    panel_->addSubview(under);
    EXPECT_EQ(Window::windows().back(), banner.get());
    EXPECT_TRUE(driver_.tap(gfx::Point{100, 10}));
    EXPECT_EQ(bannerTaps, 1);
    EXPECT_EQ(taps, 0);
    // The button is 30 high, so its centre is at y 15, inside the banner's 20; the hit belongs to
    // another window and the tap is refused.
    EXPECT_FALSE(driver_.tap(under.get()));  // its centre lies under the banner
    // At y 25 the banner has nothing to hit, so the point falls through to the window below.
    EXPECT_TRUE(driver_.tap(gfx::Point{100, 25}));
    EXPECT_EQ(taps, 1);
    banner->setHidden(true);
    // A hidden window is left out of the search, so the point that hit the banner before now
    // reaches `under`.
    EXPECT_TRUE(driver_.tap(gfx::Point{100, 10}));
    EXPECT_EQ(taps, 2);
    EXPECT_EQ(driver_.findByText("新消息"), nullptr);
}

TEST_F(TestDriverTest, ScreenshotAndDump) {
    window_->setBackgroundColor(gfx::Color::white());
    base::TestDir dir;
    const auto path = dir.path() / "screen.png";
    // At scale 1 one point is one pixel, hence the width of 320 below; the default scale would
    // double it.
    ASSERT_TRUE(driver_.screenshot(path, 1));
    auto image = gfx::Image::fromFile(path);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->pixelWidth(), 320);
    std::string dump = driver_.dump();
    // The searched text leaves out the indentation, so the check does not depend on the button's
    // depth in the tree.
    EXPECT_NE(dump.find("Button (20,100 120x44) tag=42 \"登录\""), std::string::npos) << dump;
}

}  // namespace
}  // namespace ui
