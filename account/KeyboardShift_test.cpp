// How far the account screens move up for the keyboard: the shift itself over whole
// points, and each screen's idea of what must stay visible (the edited field's
// bottom, or a share of the view by the edited row).
#include "account/KeyboardShift.h"

#include <gtest/gtest.h>

#include "account/ChangePasswordViewController.h"
#include "account/EditInfViewController.h"
#include "account/PersonInfMode.h"
#include "account/testing/AccountTestSupport.h"
#include "platform/base/Json.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/TextField.h"

namespace account {
namespace {

void keyboard(const char* name, double height) {
    base::Json info = {{ui::kKeyboardFrameEndUserInfoKey, ui::Keyboard::rectToJson({0, 568 - height, 320, height})}};
    base::NotificationCenter::shared().post(name, {}, info);
}

TEST(KeyboardShiftTest, TheViewRisesOnlyWhenTheKeyboardWouldCoverWhatMustShow) {
    struct Case {
        double viewHeight, bottom, keyboardHeight;
        std::optional<double> y;
    } cases[] = {
        {568, 300.7, 216.9, std::nullopt},  // 268 - 216: clear of the keyboard
        {568, 400.5, 216, -48},
        {480, 263.9, 216.5, std::nullopt},  // 217 - 216 = 1: stays
        {480, 264, 216, 0},                 // 216 - 216 = 0 already counts
        {567.5, 351.9, 216.9, 0},           // each part truncated: 216 - 216
        {568, 0, 600, -32},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.viewHeight << " " << c.bottom << " " << c.keyboardHeight);
        EXPECT_EQ(KeyboardShift::offset(c.viewHeight, c.bottom, c.keyboardHeight), c.y);
    }

    auto view = std::make_shared<ui::View>(gfx::Rect{0, 0, 320, 568});
    double bottom = 400;
    auto shift = std::make_unique<KeyboardShift>(view, [&] { return bottom; });
    keyboard(ui::kKeyboardWillShowNotification, 216);
    EXPECT_EQ(view->frame(), (gfx::Rect{0, -48, 320, 568}));
    keyboard(ui::kKeyboardWillHideNotification, 216);
    EXPECT_EQ(view->frame(), (gfx::Rect{0, 0, 320, 568}));
    bottom = 100;
    keyboard(ui::kKeyboardWillShowNotification, 216);
    EXPECT_EQ(view->frame().y(), 0);
    // Gone with its owner: a later keyboard moves nothing.
    shift.reset();
    bottom = 500;
    keyboard(ui::kKeyboardWillShowNotification, 216);
    EXPECT_EQ(view->frame().y(), 0);
}

class ScreenShiftTest : public testing::AccountTest {};

TEST_F(ScreenShiftTest, EachScreenKeepsItsEditedPlaceInView) {
    // The password screen (and the phone screens) keep the edited field's bottom.
    auto password = push(std::make_shared<ChangePasswordViewController>());
    ASSERT_EQ(password->view()->frame().height(), 568);
    auto field = std::make_shared<ui::TextField>(gfx::Rect{20, 350, 280, 44.8});
    password->textFieldDidBeginEditing(*field);
    keyboard(ui::kKeyboardWillShowNotification, 216.5);
    EXPECT_EQ(password->view()->frame().y(), 568 - 394 - 216);  // the bottom 394.8 counts as 394
    keyboard(ui::kKeyboardWillHideNotification, 216.5);
    EXPECT_EQ(password->view()->frame().y(), 0);

    // The editor keeps (row + 3) x 8.3 % of the view: the rows above and the bars.
    auto editor = std::make_shared<EditInfViewController>();
    editor->InitInf(PersonInfMode::fromReply({{"mainPhone", "13800138000"}}));
    push(editor);
    // The share is truncated before it is taken from the height: row 5 keeps
    // trunc(8 x 0.083 x 568) = 377, so 568 - 377 - 216 = -25 (not -26).
    struct Case {
        long row;
        double y;
    } cases[] = {{0, 0}, {4, 0}, {5, -25}, {6, -72}, {8, -166}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        auto edited = std::make_shared<ui::TextField>();
        edited->setTag(c.row);
        editor->textFieldDidBeginEditing(*edited);
        keyboard(ui::kKeyboardWillShowNotification, 216);
        EXPECT_EQ(editor->view()->frame().y(), c.y);
        keyboard(ui::kKeyboardWillHideNotification, 216);
        EXPECT_EQ(editor->view()->frame().y(), 0);
    }
}

}  // namespace
}  // namespace account
