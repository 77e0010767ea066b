/*
 * Exercises Control and the controls built on it, mostly by sending touches through the fixture's
 * window, so that reaching the right view is tested along with the events it sends. Targets count
 * or log what arrives, and the tests compare that with the control's state afterwards. A control
 * must be added to window_ before it can be touched this way; tests that only read titles,
 * rectangles or dates skip that step. Several tests also check that setting a value from code
 * reports nothing, while a user's change does.
 */
#include "platform/ui/Control.h"

#include <gtest/gtest.h>

#include "platform/ui/Button.h"
#include "platform/ui/DatePicker.h"
#include "platform/ui/PageControl.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Switch.h"
#include "platform/ui/testing/UiTestSupport.h"

namespace ui {
namespace {

class ControlTest : public testing::UiTest {
protected:
    // Records every touch event a control sends, as event bits.
    std::shared_ptr<std::vector<unsigned>> record(Control& c) {
        // Shared between the returned pointer and the lambdas, so the log stays valid for as long
        // as either the test or the control's targets hold it.
        auto log = std::make_shared<std::vector<unsigned>>();
        // One registration per bit, lowest first, from touch down to touch cancel. A send that
        // carries two bits therefore appears as two entries in ascending bit order, which the
        // expected lists rely on.
        for (unsigned bit = 1; bit <= ControlEventTouchCancel; bit <<= 1)
            c.addTarget(bit, [log, bit](Control&) { log->push_back(bit); });
        return log;
    }
};

TEST_F(ControlTest, TouchEventsIncludingDragEnterAndExit) {
    auto c = std::make_shared<Control>(gfx::Rect{100, 100, 100, 100});
    window_->addSubview(c);
    auto log = record(*c);
    window_->touchBegan(1, {150, 150});
    EXPECT_TRUE(c->isHighlighted());
    window_->touchMoved(1, {160, 150});
    // The control spans x 100 to 200, so this move sends outside and exit together. The next one,
    // to 260, is still outside and sends outside alone.
    window_->touchMoved(1, {250, 150});  // leaves
    EXPECT_FALSE(c->isHighlighted());
    window_->touchMoved(1, {260, 150});
    window_->touchMoved(1, {150, 150});  // comes back
    window_->touchEnded(1, {150, 150});
    EXPECT_EQ(*log, (std::vector<unsigned>{ControlEventTouchDown, ControlEventTouchDragInside,
                                           // One move sends both bits; targets run in registration order.
                                           ControlEventTouchDragOutside, ControlEventTouchDragExit,
                                           ControlEventTouchDragOutside, ControlEventTouchDragInside,
                                           ControlEventTouchDragEnter, ControlEventTouchUpInside}));
    log->clear();
    window_->touchBegan(1, {150, 150});
    // There is no move before the lift, so up outside must be decided from the lifting point
    // itself, not from the last drag.
    window_->touchEnded(1, {300, 300});
    EXPECT_EQ(log->back(), ControlEventTouchUpOutside);
    log->clear();
    window_->touchBegan(1, {150, 150});
    window_->touchCancelled(1);
    EXPECT_EQ(log->back(), ControlEventTouchCancel);
    EXPECT_FALSE(c->isHighlighted());
}

TEST_F(ControlTest, DisabledControlsSendNothingAndTargetsCanBeRemoved) {
    auto c = std::make_shared<Control>(gfx::Rect{0, 0, 100, 100});
    window_->addSubview(c);
    int hits = 0;
    int owner;
    // Only the address of owner matters, as the key for removeTarget; its value is never read.
    c->addTarget(&owner, ControlEventTouchUpInside, [&](Control&) { ++hits; });
    c->setEnabled(false);
    window_->tapAt({50, 50});
    EXPECT_EQ(hits, 0);
    c->setEnabled(true);
    window_->tapAt({50, 50});
    EXPECT_EQ(hits, 1);
    c->removeTarget(&owner, ControlEventTouchUpInside);
    window_->tapAt({50, 50});
    EXPECT_EQ(hits, 1);
    // Up inside was the entry's only bit, so removing it drops the whole registration and leaves
    // an empty mask.
    EXPECT_EQ(c->allControlEvents(), 0u);
}

TEST_F(ControlTest, ButtonPerStateValuesFallBackToNormal) {
    auto b = std::make_shared<Button>(ButtonType::Custom, gfx::Rect{0, 0, 100, 44});
    auto normal = gfx::Image::colorImage(gfx::Color::red(), {20, 20});
    auto selected = gfx::Image::colorImage(gfx::Color::blue(), {20, 20});
    b->setTitle("关注");
    b->setTitle("已关注", ControlStateSelected);
    b->setTitleColor(gfx::Color::black());
    b->setImage(normal);
    b->setImage(selected, ControlStateSelected);
    EXPECT_EQ(b->currentTitle(), "关注");
    EXPECT_EQ(b->currentImage(), normal);
    b->setSelected(true);
    EXPECT_EQ(b->currentTitle(), "已关注");
    EXPECT_EQ(b->currentImage(), selected);
    EXPECT_EQ(b->currentTitleColor(), gfx::Color::black());  // from normal
    b->setHighlighted(true);                                 // selected + highlighted has no value: the selected one
    EXPECT_EQ(b->currentTitle(), "已关注");
    // The button is still highlighted here, but no highlighted title was set, so the lookup ends
    // at the normal one.
    b->setSelected(false);
    EXPECT_EQ(b->currentTitle(), "关注");
    EXPECT_EQ(b->titleForState(ControlStateDisabled), "关注");
    EXPECT_EQ(b->visibleText(), "关注");
    // A custom button's default title colour is white; a system one uses its tint.
    auto sys = Button::withType(ButtonType::System);
    sys->setTitle("OK");
    EXPECT_EQ(sys->currentTitleColor(), sys->tintColor());
}

TEST_F(ControlTest, ButtonLaysOutImageAndTitleWithInsets) {
    auto b = std::make_shared<Button>(ButtonType::Custom, gfx::Rect{0, 0, 100, 40});
    b->setImage(gfx::Image::colorImage(gfx::Color::red(), {20, 20}));
    // Centred in the 100 by 40 button: (100 - 20) / 2 = 40 and (40 - 20) / 2 = 10.
    EXPECT_EQ(b->imageRect(), (gfx::Rect{40, 10, 20, 20}));
    // A left inset of 10 shrinks the room to 90 and the image is centred in that: 10 + (90 - 20) /
    // 2 = 45. The image moves by half the inset, not all of it.
    b->setImageEdgeInsets({0, 10, 0, 0});
    EXPECT_EQ(b->imageRect(), (gfx::Rect{45, 10, 20, 20}));
    // Insets bigger than the room squeeze the image.
    b->setImageEdgeInsets({15, 0, 15, 0});
    // 40 - 15 - 15 leaves 10 points for an image 20 high.
    EXPECT_EQ(b->imageRect().height(), 10);
    b->setImageEdgeInsets({});
    b->setTitle("Go");
    gfx::Rect image = b->imageRect(), title = b->titleRect();
    EXPECT_DOUBLE_EQ(title.minX(), image.maxX());  // side by side, centred together
    EXPECT_NEAR((image.minX() + title.maxX()) / 2, 50, 0.5);
    // titleRect() can be asked before any layout, but the label's own frame follows it only after
    // a pass.
    b->layoutIfNeeded();
    EXPECT_EQ(b->titleLabel().frame(), title);
}

TEST_F(ControlTest, ButtonHoldingLabelsStillTakesTheTap) {
    auto b = std::make_shared<Button>(ButtonType::Custom, gfx::Rect{0, 0, 200, 60});
    // The label covers the whole button, so the tapped point lies in both views; the button must
    // still see exactly one down and one up.
    auto label = std::make_shared<Label>(gfx::Rect{0, 0, 200, 60});
    label->setText("登录");
    b->addSubview(label);
    window_->addSubview(b);
    int downs = 0, ups = 0;
    b->addTarget(ControlEventTouchDown, [&](Control&) { ++downs; });
    b->addTarget(ControlEventTouchUpInside, [&](Control&) { ++ups; });
    window_->tapAt({100, 30});
    EXPECT_EQ(downs, 1);
    EXPECT_EQ(ups, 1);
}

TEST_F(ControlTest, SwitchFlipsOnTapOnlyAndSetOnIsSilent) {
    auto s = std::make_shared<Switch>(gfx::Rect{10, 10, 100, 100});
    // The switch keeps its own size whatever frame is asked for. It covers x 10 to 61 and y 10 to
    // 41, which is why the taps below aim at (30, 25).
    EXPECT_EQ(s->frame().size, (gfx::Size{51, 31}));
    window_->addSubview(s);
    int changes = 0;
    s->addTarget(ControlEventValueChanged, [&](Control&) { ++changes; });
    s->setOn(true);
    EXPECT_EQ(changes, 0);
    // The switch was turned on from code without a report; this tap turns it off and is the one
    // counted change.
    window_->tapAt({30, 25});
    EXPECT_FALSE(s->isOn());
    EXPECT_EQ(changes, 1);
    window_->touchBegan(1, {30, 25});
    window_->touchEnded(1, {200, 200});  // lifted outside: no flip
    EXPECT_FALSE(s->isOn());
}

TEST_F(ControlTest, SliderFollowsTheThumbAndClamps) {
    auto s = std::make_shared<Slider>(gfx::Rect{0, 0, 228, 31});  // 200 points of travel
    window_->addSubview(s);
    std::vector<double> values;
    s->addTarget(ControlEventValueChanged, [&](Control& c) { values.push_back(static_cast<Slider&>(c).value()); });
    // Out of range on purpose: the value is clamped to 1.
    s->setValue(2);
    EXPECT_EQ(s->value(), 1);
    s->setValue(0);
    gfx::Point thumb = s->thumbRect().center();
    window_->touchBegan(1, thumb);
    // 50 of 200 points of travel gives 0.25. The next move goes far past the end and is clamped to
    // 1.
    window_->touchMoved(1, {thumb.x + 50, thumb.y});
    window_->touchMoved(1, {thumb.x + 500, thumb.y});
    window_->touchEnded(1, {thumb.x + 500, thumb.y});
    // One report per move. The two setValue calls above, made with the target already attached,
    // and the final lift add none.
    ASSERT_EQ(values.size(), 2u);
    EXPECT_DOUBLE_EQ(values[0], 0.25);
    EXPECT_DOUBLE_EQ(values[1], 1.0);
    // Without continuous reports the moves stay silent and the lift sends one value: 1 - 100 / 200
    // = 0.5.
    s->setContinuous(false);
    values.clear();
    // Read again because the thumb now sits at the far end.
    thumb = s->thumbRect().center();
    window_->touchBegan(1, thumb);
    window_->touchMoved(1, {thumb.x - 100, thumb.y});
    window_->touchEnded(1, {thumb.x - 100, thumb.y});
    EXPECT_EQ(values, std::vector<double>{0.5});
}

TEST_F(ControlTest, PageControlDotsAndTaps) {
    auto pc = std::make_shared<PageControl>(gfx::Rect{0, 0, 320, 37});
    window_->addSubview(pc);
    pc->setNumberOfPages(3);
    EXPECT_EQ(pc->subviews().size(), 3u);
    int changes = 0;
    pc->addTarget(ControlEventValueChanged, [&](Control&) { ++changes; });
    // A tap near the right end goes forward one page, not straight to the last: the page becomes 1
    // here and 2 on the next tap. The third tap changes nothing and must not report, so two
    // changes are counted.
    window_->tapAt({300, 18});
    EXPECT_EQ(pc->currentPage(), 1);
    window_->tapAt({300, 18});
    window_->tapAt({300, 18});  // already on the last page
    EXPECT_EQ(pc->currentPage(), 2);
    EXPECT_EQ(changes, 2);
    // The subviews are the dots, in page order.
    EXPECT_EQ(pc->subviews()[2]->backgroundColor(), pc->currentPageIndicatorTintColor());
    pc->setHidesForSinglePage(true);
    // The current page was 2, which no longer exists, so it must drop to 0; with a single page
    // left the control also hides.
    pc->setNumberOfPages(1);
    EXPECT_TRUE(pc->isHidden());
    EXPECT_EQ(pc->currentPage(), 0);
}

TEST_F(ControlTest, DatePickerPickClampsRoundsAndReports) {
    auto dp = std::make_shared<DatePicker>();
    dp->setMinuteInterval(30);
    dp->setMinimumDate(1000.0 * 60);
    int changes = 0;
    dp->addTarget(ControlEventValueChanged, [&](Control&) { ++changes; });
    // 181000 seconds lies 1000 past a multiple of 1800, so it becomes 180000.
    dp->pick(1800.0 * 100 + 1000);  // rounds down to the half hour
    EXPECT_EQ(dp->date(), 1800.0 * 100);
    // Below the minimum, so the minimum itself is the result. 60000 is not a multiple of 1800, and
    // rounding it down would give 59400, which is out of range again.
    dp->pick(0);
    EXPECT_EQ(dp->date(), 60000.0);
    EXPECT_EQ(changes, 2);
    dp->setMinuteInterval(7);  // not a divisor of 60
    // The refused interval falls back to 1 and does not keep the earlier 30.
    EXPECT_EQ(dp->minuteInterval(), 1);
}

}  // namespace
}  // namespace ui
