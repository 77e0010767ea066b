// The small shared views: the placeholder text view, the banner and the calendar.
#include <gtest/gtest.h>

#include "frame/views/Calendar.h"
#include "frame/views/MCTableViewCell.h"
#include "frame/views/NotificationView.h"
#include "frame/views/PHTextView.h"
#include "platform/ui/Application.h"
#include "platform/ui/TestDriver.h"
#include "platform/ui/testing/UiTestSupport.h"

namespace frame {
namespace {

class SharedViewsTest : public ui::testing::UiTest {};

// No screen shows the class-management row yet; a tap on its button reaches the
// delegate with that button, and the row is dropped by its table without keeping the
// delegate alive.
TEST_F(SharedViewsTest, TheManageClassRowTellsItsDelegateOfItsButton) {
    struct Manager : MCTableViewCellDelegate {
        std::vector<int> tags;
        void ManageClass(ui::Button& button) override { tags.push_back(button.tag()); }
    };
    auto manager = std::make_shared<Manager>();
    // The 7 goes in as the row's number and is expected back as the button's tag.
    auto row = std::make_shared<MCTableViewCell>(ui::TableViewCellStyle::Default, "mc", gfx::Rect{0, 100, 360, 50}, 7,
                                                 manager);
    window_->addSubview(row);
    const gfx::Rect button = row->MCButton()->frame();
    EXPECT_EQ(button.size, (gfx::Size{100, 35}));
    // The row is 360 wide, so its middle is 180; the button's centre lies 8 to the left, at 172.
    EXPECT_EQ(button.midX(), 180 - 8);
    EXPECT_EQ(row->MCButton()->currentTitle(), "管理班级");
    ASSERT_TRUE(ui::TestDriver(window_.get()).findByText("管理班级"));
    ASSERT_TRUE(ui::TestDriver(window_.get()).tap(row->MCButton().get()));
    EXPECT_EQ(manager->tags, std::vector<int>{7});
    // The test holds the only strong reference it knows of. If the row kept one as well, the
    // pointer would not expire after the reset.
    std::weak_ptr<Manager> gone = manager;
    manager.reset();
    EXPECT_TRUE(gone.expired());
    EXPECT_TRUE(ui::TestDriver(window_.get()).tap(row->MCButton().get()));  // nobody to tell: nothing happens
}

TEST_F(SharedViewsTest, ThePlaceholderGoesWithTheFirstCharacterAndComesBackWhenEmpty) {
    auto view = PHTextView::make({0, 0, 300, 100});
    auto other = PHTextView::make({0, 100, 300, 100});
    window_->addSubview(view);
    window_->addSubview(other);
    // Set before the hint, so that black is the colour to bring back when the hint's light grey
    // goes.
    view->setTextColor(gfx::Color::black());
    view->setPlaceholder("说点什么");
    EXPECT_TRUE(view->isUsingPlaceholder());
    EXPECT_EQ(view->text(), "说点什么");
    EXPECT_EQ(view->textColor(), gfx::Color::lightGray());
    // Copying or selecting would work on the hint as if the user had typed it; paste is still
    // offered.
    EXPECT_FALSE(view->canPerformAction("copy:", nullptr));
    EXPECT_FALSE(view->canPerformAction("select:", nullptr));
    EXPECT_TRUE(view->canPerformAction("paste:", nullptr));
    // The caret is asked to go to 2 and must stay at 0, as the hint is not text to move through.
    view->setSelectedRange({2, 0});
    EXPECT_EQ(view->selectedRange(), (ui::TextRange{0, 0}));

    ui::TestDriver driver(window_.get());
    view->becomeFirstResponder();
    advance(0.02);
    driver.type("好");
    EXPECT_FALSE(view->isUsingPlaceholder());
    // The typed character replaces the hint; were it merely inserted, the text would have five
    // characters.
    EXPECT_EQ(view->text(), "好");
    EXPECT_EQ(view->textColor(), gfx::Color::black());
    // Removing the only character empties the view, which brings back the hint, its state and the
    // caret at the beginning.
    view->deleteBackward();
    advance(0.02);
    EXPECT_TRUE(view->isUsingPlaceholder());
    EXPECT_EQ(view->text(), "说点什么");
    EXPECT_EQ(view->selectedRange(), (ui::TextRange{0, 0}));

    // Another view's editing leaves this one alone.
    other->setPlaceholder("x");
    // Beginning and ending are both tried, since a view that reacted to another's editing could
    // change its own text at either.
    other->becomeFirstResponder();
    other->resignFirstResponder();
    advance(0.02);
    EXPECT_EQ(view->text(), "说点什么");
}

// While an input method composes, the hint steps aside for the composing text (it
// is still the view's text, and shows again when composing ends with nothing).
TEST_F(SharedViewsTest, TheHintStepsAsideWhileAnInputMethodComposes) {
    window_->setBackgroundColor(gfx::Color::white());
    auto view = PHTextView::make({0, 0, 300, 100});
    window_->addSubview(view);
    view->setPlaceholder("说点什么说点什么说点什么");
    ASSERT_TRUE(view->becomeFirstResponder());
    advance(0.02);
    // The strip runs from x 80 to 280. The hint's twelve characters reach into it and the single
    // "n" does not, so ink there tells which of the two is drawn.
    const gfx::Rect tail{80, 0, 200, 30};  // right of one composed letter
    EXPECT_GT(inkIn(tail), 50);
    view->setMarkedText("n");
    EXPECT_EQ(inkIn(tail), 0);
    // Composing hides the hint without ending its use: the flag stays true, and just the drawing
    // changes.
    EXPECT_TRUE(view->isUsingPlaceholder());
    // Empty marked text ends the composing with nothing entered, so the hint is drawn again.
    view->setMarkedText("");
    EXPECT_GT(inkIn(tail), 50);
}

TEST_F(SharedViewsTest, TheBannerIsShownOnceWithTheLatestMessage) {
    auto host = std::make_shared<ui::View>(gfx::Rect{0, 0, 320, 568});
    window_->addSubview(host);
    NotificationView::showNotificationWithStatus("一条新作业", host);
    // The second call comes while the first banner is still up, which is the case that could leave
    // two of them or the old message.
    NotificationView::showNotificationWithStatus("两条新作业", host);
    size_t banners = 0;
    // Each comparison adds 0 or 1, so this counts how often the shared banner is among the host's
    // subviews.
    for (const auto& v : host->subviews()) banners += v == NotificationView::shareNotification();
    EXPECT_EQ(banners, 1u);
    EXPECT_EQ(NotificationView::shareNotification()->frame(), (gfx::Rect{0, 0, 320, 40}));
    EXPECT_EQ(NotificationView::shareNotification()->label()->text(), "两条新作业");
    // The label is used for both messages; a recogniser added at each showing would make this 2.
    EXPECT_EQ(NotificationView::shareNotification()->label()->gestureRecognizers().size(), 1u);
    EXPECT_EQ(ui::Application::shared().applicationIconBadgeNumber(), 0);
    NotificationView::dismiss_Notification();
    // Dismissing takes the banner out of its host, but the shared object is still there to be
    // asked.
    EXPECT_EQ(NotificationView::shareNotification()->superview(), nullptr);
}

TEST_F(SharedViewsTest, TheCalendarSitsAboveTheCentreAndATapBesideHidesIt) {
    auto calendar = Calendar::make({0, 0, 320, 568}, {});
    window_->addSubview(calendar);
    // The middle of a height of 568 is 284, and 120 above it is 164.
    EXPECT_EQ(calendar->calendarView()->center(), (gfx::Point{160, 284 - 120}));
    // The event is sent to the backdrop itself, so the test does not depend on where a touch would
    // land.
    calendar->backdrop()->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
    // Hiding waits for the end of an animation: the calendar still counts as visible right after
    // the tap and is hidden by 0.31 seconds.
    EXPECT_FALSE(calendar->isHidden());
    advance(0.31);
    EXPECT_TRUE(calendar->isHidden());
}

}  // namespace
}  // namespace frame
