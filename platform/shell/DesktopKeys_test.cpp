// The desktop's keys: escape closes the top-most overlay first, then lets the screen
// in front close what it has open or cancel, then does what the back button a parent
// sees does (whatever that is), and nothing where there is no back; the tour's key
// names.
#include "platform/shell/DesktopKeys.h"

#include <gtest/gtest.h>

#include "platform/ui/ActionSheet.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/DatePicker.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/MenuController.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TextField.h"
#include "platform/ui/testing/UiTestSupport.h"

namespace shell {
namespace {

// A pop-up of a screen that closes itself when asked.
class Veil : public ui::View {
public:
    using ui::View::View;
    bool closeOverlay() override {
        ++closed;
        removeFromSuperview();
        return true;
    }
    int closed = 0;
};

// A screen with a board it can close (while `open`), or a stack of screens that a cancel
// closes whole.
class Boarded : public ui::ViewController {
public:
    bool closeOverlay() override {
        if (!open) return false;
        open = false;
        ++closed;
        return true;
    }
    bool open = true;
    int closed = 0;
};
class CancelledStack : public ui::NavigationController {
public:
    using ui::NavigationController::NavigationController;
    bool closeOverlay() override {
        ++cancelled;
        dismissViewController(false);
        return true;
    }
    int cancelled = 0;
};

class DesktopKeysTest : public ui::testing::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        root_ = std::make_shared<ui::ViewController>();
        nav_ = std::make_shared<ui::NavigationController>(root_);
        window_->setRootViewController(nav_);
        middle_ = std::make_shared<ui::ViewController>();
        top_ = std::make_shared<ui::ViewController>();
        nav_->pushViewController(middle_, false);
        nav_->pushViewController(top_, false);
        settle();
    }
    void TearDown() override {
        ui::AlertView::dismissAll();
        ui::ActionSheet::dismissAll();
        ui::MenuController::shared().reset();
        UiTest::TearDown();
    }
    void settle() {
        advance(1);
        window_->layoutIfNeeded();
    }
    size_t depth() const { return nav_->viewControllers().size(); }
    // The screen's own back button, as the screens make theirs: its action is the
    // screen's to choose.
    void giveTopABackButton(std::function<void()> action) {
        auto back = std::make_shared<ui::Button>(ui::ButtonType::Custom, gfx::Rect{0, 0, 44, 44});
        back->addTarget(ui::ControlEventTouchUpInside, [action](ui::Control&) { action(); });
        top_->navigationItem().setLeftBarButtonItem(ui::BarButtonItem::withCustomView(back));
        settle();
    }
    std::shared_ptr<ui::ViewController> root_, middle_, top_;
    std::shared_ptr<ui::NavigationController> nav_;
};

TEST_F(DesktopKeysTest, EscapeClosesTheTopMostOverlayFirstThenGoesBack) {
    auto veil = std::make_shared<Veil>(gfx::Rect{0, 0, 320, 568});
    top_->view()->addSubview(veil);
    long sheetAnswer = -2;
    auto sheet = std::make_shared<ui::ActionSheet>(std::nullopt, std::weak_ptr<ui::ActionSheetDelegate>{},
                                                   std::string("取消"), std::nullopt, std::vector<std::string>{"删除"});
    sheet->setHandler([&](ui::ActionSheet&, long index) { sheetAnswer = index; });
    sheet->showInView(top_->view().get());

    // The sheet lies over the veil; the cancel button answers it.
    ASSERT_TRUE(DesktopKeys::press(Key::Escape));
    EXPECT_EQ(sheetAnswer, sheet->cancelButtonIndex());
    EXPECT_EQ(veil->closed, 0);
    ASSERT_TRUE(DesktopKeys::press(Key::Escape));
    EXPECT_EQ(veil->closed, 1);
    EXPECT_EQ(depth(), 3u);
    // Then the screen's back: one screen, as its bar's back button goes.
    ASSERT_TRUE(DesktopKeys::press(Key::Escape));
    settle();
    EXPECT_EQ(depth(), 2u);
    ASSERT_TRUE(DesktopKeys::press(Key::Escape));
    settle();
    EXPECT_EQ(depth(), 1u);
    // The root has no back: nothing.
    EXPECT_FALSE(DesktopKeys::press(Key::Escape));
    EXPECT_EQ(depth(), 1u);
}

TEST_F(DesktopKeysTest, EscapeDoesWhatTheVisibleBackButtonDoes) {
    // A back button that goes home (the library's) or steps back inside a page (a
    // notice's): escape does the same, never a pop of its own.
    int pressed = 0;
    giveTopABackButton([&] {
        ++pressed;
        nav_->popToRootViewController(false);
    });
    ASSERT_TRUE(DesktopKeys::press(Key::Escape));
    settle();
    EXPECT_EQ(pressed, 1);
    EXPECT_EQ(depth(), 1u);

    nav_->pushViewController(middle_, false);
    nav_->pushViewController(top_, false);
    giveTopABackButton([&] { ++pressed; });
    ASSERT_TRUE(DesktopKeys::press(Key::Escape));
    settle();
    EXPECT_EQ(pressed, 2);
    EXPECT_EQ(depth(), 3u);

    // A screen that hides the bar shows no back: nothing.
    nav_->setNavigationBarHidden(true, false);
    EXPECT_FALSE(DesktopKeys::press(Key::Escape));
    EXPECT_EQ(pressed, 2);
    EXPECT_EQ(depth(), 3u);
}

TEST_F(DesktopKeysTest, AnAlertIsCancelledOrWaitsForItsAnswer) {
    long answer = -2;
    auto cancellable = std::make_shared<ui::AlertView>("提示", "确定吗？", std::weak_ptr<ui::AlertViewDelegate>{},
                                                       std::string("取消"), std::vector<std::string>{"确定"});
    cancellable->setHandler([&](ui::AlertView&, long index) { answer = index; });
    cancellable->show();
    ASSERT_TRUE(DesktopKeys::press(Key::Escape));
    EXPECT_EQ(answer, 0);
    EXPECT_FALSE(cancellable->isVisible());

    // Two answers and no cancel: escape neither picks one nor goes behind the alert.
    auto choice = std::make_shared<ui::AlertView>("提示", "选哪个？", std::weak_ptr<ui::AlertViewDelegate>{},
                                                  std::nullopt, std::vector<std::string>{"甲", "乙"});
    choice->show();
    EXPECT_TRUE(DesktopKeys::press(Key::Escape));
    EXPECT_TRUE(choice->isVisible());
    EXPECT_EQ(depth(), 3u);
    // Return takes its first answer.
    ASSERT_TRUE(DesktopKeys::press(Key::Return));
    EXPECT_FALSE(choice->isVisible());
}

// A message's copy menu, shown for a responder that copies.
class Copyable : public ui::View {
public:
    using ui::View::View;
    bool canBecomeFirstResponder() const override { return true; }
    bool canPerformAction(const std::string& action, const void*) const override { return action == "copy:"; }
};

TEST_F(DesktopKeysTest, AMenuClosesBeforeTheScreenGoesBack) {
    auto message = std::make_shared<Copyable>(gfx::Rect{20, 200, 200, 40});
    top_->view()->addSubview(message);
    ASSERT_TRUE(message->becomeFirstResponder());
    auto& menu = ui::MenuController::shared();
    menu.setTargetRect(message->bounds(), message.get());
    menu.setMenuVisible(true);
    ASSERT_TRUE(menu.isMenuVisible());
    ASSERT_TRUE(DesktopKeys::press(Key::Escape));
    EXPECT_FALSE(menu.isMenuVisible());
    EXPECT_EQ(depth(), 3u);
}

// Escape in a field ends its editing. When the editing shows more than the caret (the
// on-screen keys up, a composition, a selection), that is all it does; a caret alone,
// the keys slid away because the desktop's keyboard typed, goes with what escape does
// without a field.
TEST_F(DesktopKeysTest, EscapeEndsEditingAndGoesOnWhenOnlyTheCaretWent) {
    struct Case {
        const char* name;
        bool keysSlidAway;
        const char* marked;
        bool selected;
        size_t depthAfter;
    };
    const Case cases[] = {
        {"the on-screen keys up", false, "", false, 3},
        {"a composition", true, "ni", false, 3},
        {"a selection", true, "", true, 3},
        {"the caret alone", true, "", false, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ui::Keyboard::shared().reset();
        auto field = std::make_shared<ui::TextField>(gfx::Rect{20, 100, 200, 30});
        field->setText("abc");
        top_->view()->addSubview(field);
        ASSERT_TRUE(field->becomeFirstResponder());
        if (c.keysSlidAway) ui::Keyboard::shared().hardwareKeyTyped();
        if (*c.marked) field->setMarkedText(c.marked);
        if (c.selected) field->selectAll();
        ASSERT_TRUE(DesktopKeys::press(Key::Escape));
        settle();
        EXPECT_FALSE(field->isFirstResponder());
        EXPECT_EQ(depth(), c.depthAfter);
        field->removeFromSuperview();
        if (depth() < 3) nav_->pushViewController(top_, false);
        settle();
    }
}

TEST_F(DesktopKeysTest, TheScreenInFrontClosesWhatItHasOpenOrCancelsBeforeTheBackButton) {
    auto chat = std::make_shared<Boarded>();
    nav_->pushViewController(chat, false);
    settle();
    auto field = std::make_shared<ui::TextField>(gfx::Rect{20, 100, 200, 30});
    chat->view()->addSubview(field);
    ASSERT_TRUE(field->becomeFirstResponder());
    // Editing ends first, then the board closes, then the screen goes back.
    ASSERT_TRUE(DesktopKeys::press(Key::Escape));
    EXPECT_FALSE(field->isFirstResponder());
    EXPECT_EQ(chat->closed, 0);
    ASSERT_TRUE(DesktopKeys::press(Key::Escape));
    EXPECT_EQ(chat->closed, 1);
    EXPECT_EQ(depth(), 4u);
    ASSERT_TRUE(DesktopKeys::press(Key::Escape));
    settle();
    EXPECT_EQ(depth(), 3u);

    // A stack presented over the screens, with no back on its first screen: its
    // cancel, asked after the screen in front, closes it; the screens under it are
    // not asked.
    auto under = std::make_shared<Boarded>();
    nav_->pushViewController(under, false);
    auto picker = std::make_shared<CancelledStack>(std::make_shared<ui::ViewController>());
    nav_->presentViewController(picker, false);
    settle();
    ASSERT_TRUE(DesktopKeys::press(Key::Escape));
    settle();
    EXPECT_EQ(picker->cancelled, 1);
    EXPECT_FALSE(nav_->presentedViewController());
    EXPECT_EQ(under->closed, 0);
}

// The arrows go to what is in front: a picker laid over a field being edited turns;
// a field over the picker moves its caret and leaves the picker as it was.
TEST_F(DesktopKeysTest, TheArrowsTurnAPickerInFrontAndEditTheTextInFront) {
    auto field = std::make_shared<ui::TextField>(gfx::Rect{20, 100, 200, 30});
    field->setText("abc");
    top_->view()->addSubview(field);
    ASSERT_TRUE(field->becomeFirstResponder());
    field->setSelectedRange({3, 0});
    auto picker = std::make_shared<ui::DatePicker>(gfx::Rect{0, 150, 320, 216});
    picker->setMode(ui::DatePickerMode::Time);
    picker->setDate(36000);
    top_->view()->addSubview(picker);
    const double start = picker->date();
    ASSERT_TRUE(DesktopKeys::press(Key::Down));
    EXPECT_EQ(picker->date(), start + 3600);  // the hour, the first wheel
    ASSERT_TRUE(DesktopKeys::press(Key::Right));
    ASSERT_TRUE(DesktopKeys::press(Key::Up));
    EXPECT_EQ(picker->date(), start + 3600 + 59 * 60);  // the minutes go round, the hour stays
    EXPECT_EQ(field->selectedRange().location, 3u);

    top_->view()->bringSubviewToFront(field.get());
    ASSERT_TRUE(DesktopKeys::press(Key::Left));
    EXPECT_EQ(field->selectedRange().location, 2u);
    DesktopKeys::press(Key::Up);
    EXPECT_EQ(picker->date(), start + 3600 + 59 * 60);
}

TEST(DesktopKeyNamesTest, NamesAreTheToursSpellingsAndCtrlTakesEitherCase) {
    const struct {
        const char* name;
        std::optional<Key> key;
    } cases[] = {
        {"Escape", Key::Escape}, {"Return", Key::Return},
        {"Tab", Key::Tab},       {"BackSpace", Key::Backspace},
        {"Delete", Key::Delete}, {"ctrl+a", Key::SelectAll},
        {"CTRL+C", Key::Copy},   {"ctrl+X", Key::Cut},
        {"ctrl+v", Key::Paste},  {"Up", Key::Up},
        {"Down", Key::Down},     {"escape", std::nullopt},
        {"Esc", std::nullopt},   {"ctrl+", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(DesktopKeys::named(c.name), c.key) << c.name;
}

}  // namespace
}  // namespace shell
