// The plain mouse wheel: a picker under the pointer turns, and the scroll view it
// lies in stays; elsewhere, or over a picker that is turned off, the scroll view
// moves.
#include "platform/shell/WheelScroll.h"

#include <gtest/gtest.h>

#include "platform/ui/DatePicker.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/testing/UiTestSupport.h"

namespace shell {
namespace {

class WheelScrollTest : public ui::testing::UiTest {};

TEST_F(WheelScrollTest, APickerUnderThePointerTurnsBeforeTheScrollViewMoves) {
    auto scroll = std::make_shared<ui::ScrollView>(gfx::Rect{0, 0, 320, 568});
    scroll->setContentSize({320, 2000});
    window_->addSubview(scroll);
    auto picker = std::make_shared<ui::DatePicker>(gfx::Rect{0, 100, 320, 216});
    picker->setMode(ui::DatePickerMode::Time);
    picker->setDate(36000);
    scroll->addSubview(picker);

    // Towards the person: the hour under the pointer turns to the next.
    ASSERT_TRUE(wheelScroll({80, 208}, 0, -1));
    EXPECT_EQ(picker->date(), 36000 + 3600);
    EXPECT_EQ(scroll->contentOffset().y, 0);

    ASSERT_TRUE(wheelScroll({80, 400}, 0, -2));
    EXPECT_EQ(scroll->contentOffset().y, 2 * kWheelNotch);

    picker->setEnabled(false);
    ASSERT_TRUE(wheelScroll({80, 208 - 2 * kWheelNotch}, 0, 1));
    EXPECT_EQ(scroll->contentOffset().y, kWheelNotch);
    EXPECT_EQ(picker->date(), 36000 + 3600);
}

}  // namespace
}  // namespace shell
