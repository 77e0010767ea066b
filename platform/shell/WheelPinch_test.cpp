#include "platform/shell/WheelPinch.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/testing/UiTestSupport.h"

namespace shell {
namespace {

using State = ui::GestureRecognizer::State;

class WheelPinchTest : public ui::testing::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        view_ = std::make_shared<ui::View>(gfx::Rect{0, 0, 320, 568});
        window_->addSubview(view_);
        pinch_ = std::make_shared<ui::PinchGestureRecognizer>([this](ui::GestureRecognizer& g) {
            states_.push_back(g.state());
            scale_ = static_cast<ui::PinchGestureRecognizer&>(g).scale();
        });
        view_->addGestureRecognizer(pinch_);
    }
    std::shared_ptr<ui::View> view_;
    std::shared_ptr<ui::PinchGestureRecognizer> pinch_;
    std::vector<State> states_;
    double scale_ = 0;
};

TEST_F(WheelPinchTest, NotchesSpreadTheFingersUntilTheWheelRestsOrCtrlIsLetGo) {
    WheelPinch wheel;
    ASSERT_TRUE(wheel.wheel({160, 284}, 3));
    EXPECT_TRUE(wheel.active());
    EXPECT_EQ(states_.front(), State::Began);
    EXPECT_NEAR(scale_, std::pow(WheelPinch::kStep, 3), 1e-9);
    ASSERT_TRUE(wheel.wheel({160, 284}, -1));  // back towards the user: closer
    EXPECT_NEAR(scale_, std::pow(WheelPinch::kStep, 2), 1e-9);
    EXPECT_EQ(states_.back(), State::Changed);

    // Each notch keeps the fingers down a while longer on the clock.
    advance(WheelPinch::kIdleSeconds - 0.05);
    EXPECT_TRUE(wheel.active());
    advance(0.1);
    EXPECT_FALSE(wheel.active());
    EXPECT_EQ(states_.back(), State::Ended);

    // The next notch is a new pinch from the starting span; letting go of ctrl
    // ends it at once, and its timer then has nothing left to lift.
    states_.clear();
    ASSERT_TRUE(wheel.wheel({100, 100}, -2));
    EXPECT_NEAR(wheel.span(), WheelPinch::kStartSpan / std::pow(WheelPinch::kStep, 2), 1e-9);
    EXPECT_NEAR(scale_, 1 / std::pow(WheelPinch::kStep, 2), 1e-9);
    wheel.end();
    EXPECT_FALSE(wheel.active());
    EXPECT_EQ(states_, (std::vector<State>{State::Began, State::Changed, State::Ended}));
    advance(1);
    EXPECT_EQ(states_.size(), 3u);
    wheel.end();  // nothing down: harmless
}

TEST_F(WheelPinchTest, NothingIsTouchedOutsideTheWindowsOrAfterTheWindowGoes) {
    WheelPinch wheel;
    EXPECT_FALSE(wheel.wheel({500, 900}, 1));
    EXPECT_FALSE(wheel.active());
    ASSERT_TRUE(wheel.wheel({160, 284}, 1));
    window_.reset();
    advance(1);  // the idle timer fires with the window gone
    EXPECT_FALSE(wheel.active());
    EXPECT_FALSE(wheel.wheel({160, 284}, 1));
}

}  // namespace
}  // namespace shell
