// The small shared controls: download ring, toolbar, badge, load-more footer,
// overlay on a view, month calendar, and the text view's overridable setters.
#include <gtest/gtest.h>

#include "platform/graphics/Image.h"
#include "platform/ui/BadgeView.h"
#include "platform/ui/CircularProgressView.h"
#include "platform/ui/LoadMoreFooterView.h"
#include "platform/ui/MonthCalendarView.h"
#include "platform/ui/ProgressOverlayView.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TestDriver.h"
#include "platform/ui/TextView.h"
#include "platform/ui/Toolbar.h"
#include "platform/ui/testing/UiTestSupport.h"

namespace ui {
namespace {

using ControlsTest = testing::UiTest;

TEST_F(ControlsTest, DownloadRingDrawsTheFractionAndSurvivesUnknownTotals) {
    auto ring = std::make_shared<CircularProgressView>(gfx::Rect{0, 0, 40, 40}, CircularProgressType::Closed,
                                                       gfx::Color(0.93, 0.93, 0.98), gfx::Color(0.24, 0.75, 0.76), 0.5);
    ring->loadIndicator();
    struct Case {
        double total, downloaded, expected;
    };
    // A zero or negative total must give 0 without a division, and the fraction is held between 0
    // and 1: 150 of 100 reads 1 and -5 of 100 reads 0.
    for (const Case& c : std::vector<Case>{{200, 50, 0.25}, {0, 50, 0}, {-1, 5, 0}, {100, 150, 1}, {100, -5, 0}}) {
        ring->updateWithTotalBytes(c.total, c.downloaded);
        EXPECT_DOUBLE_EQ(ring->progress(), c.expected) << c.total << " " << c.downloaded;
    }
    // Half done: the arc covers the right half of the ring (stroke colour at three
    // o'clock), and the left half shows only the faint track.
    ring->updateWithTotalBytes(2, 1);
    // Drawn at scale 1, so pixel coordinates equal points and row 20 crosses the middle of the
    // 40-point ring.
    auto image = gfx::Image::drawn(
        {40, 40}, [&](cairo_t* cr) { ring->draw(cr, ring->bounds()); }, 1);
    int rightHits = 0, leftHits = 0;
    // The thresholds tell the two colours apart: the second (0.24, 0.75, 0.76) passes both, while
    // the first fails on its red of 0.93. Some ring pixels on the right must match, and none on
    // the left.
    for (int x = 30; x < 40; ++x) rightHits += image->pixel(x, 20).g() > 0.6 && image->pixel(x, 20).r() < 0.4;
    for (int x = 0; x < 10; ++x) leftHits += image->pixel(x, 20).g() > 0.6 && image->pixel(x, 20).r() < 0.4;
    EXPECT_GT(rightHits, 0);
    EXPECT_EQ(leftHits, 0);
}

TEST_F(ControlsTest, ToolbarPutsFlexibleSpaceBetweenItemsAndTapsReachTheirActions) {
    auto bar = std::make_shared<Toolbar>(gfx::Rect{0, 524, 320, 44});
    window_->addSubview(bar);
    int done = 0, cancelled = 0;
    auto cancel = BarButtonItem::withSystemItem(BarButtonSystemItem::Cancel, [&](BarButtonItem&) { ++cancelled; });
    auto doneItem = BarButtonItem::withTitle("完成", BarButtonItemStyle::Bordered, [&](BarButtonItem&) { ++done; });
    // The flexible space takes the slack between the two buttons, which pushes them against the
    // left and right margins.
    bar->setItems({cancel, BarButtonItem::withSystemItem(BarButtonSystemItem::FlexibleSpace), doneItem});
    bar->layoutIfNeeded();
    // Looked up by item, after the layout pass, so that the frames compared below are final.
    auto doneView = bar->viewForItem(*doneItem);
    ASSERT_TRUE(doneView);
    EXPECT_NEAR(doneView->frame().maxX(), 320 - Toolbar::kMargin, 0.5);
    EXPECT_NEAR(bar->viewForItem(*cancel)->frame().minX(), Toolbar::kMargin, 0.5);

    TestDriver driver(window_.get());
    ASSERT_TRUE(driver.tapText("完成"));
    // The test gave this item no title; the text comes from the system item itself.
    ASSERT_TRUE(driver.tapText("Cancel"));
    EXPECT_EQ(done, 1);
    EXPECT_EQ(cancelled, 1);

    // A changed item is rebuilt; a disabled one does nothing.
    doneItem->setTitle("发送");
    doneItem->setEnabled(false);
    bar->layoutIfNeeded();
    // Nothing may still show the old title, so the driver finds nothing to tap.
    EXPECT_FALSE(driver.tapText("完成"));
    // The result is ignored on purpose: what counts is that the disabled item's action does not
    // run, so done stays 1.
    driver.tapText("发送");
    EXPECT_EQ(done, 1);
}

TEST_F(ControlsTest, BadgeShowsCountsUpTo99AndHangsOnTheCorner) {
    auto portrait = std::make_shared<View>(gfx::Rect{10, 10, 48, 48});
    window_->addSubview(portrait);
    auto badge = BadgeView::attachedTo(portrait);
    struct Case {
        long long count;
        std::string text;
        bool hidden;
    };
    // Zero and negative counts empty the text and hide the badge. 99 is the last count shown as a
    // number; from 100 on three dots stand in for it.
    for (const Case& c : std::vector<Case>{{0, "", true},
                                           {1, "1", false},
                                           {99, "99", false},
                                           {100, "···", false},
                                           {250, "···", false},
                                           {-3, "", true}}) {
        badge->setBadgeNumber(c.count);
        EXPECT_EQ(badge->text(), c.text) << c.count;
        EXPECT_EQ(badge->isHidden(), c.hidden) << c.count;
    }
    badge->setBadgeNumber(7);
    // The centre is in the portrait's own coordinates: (48, 0) is the top right corner of a
    // 48-point square, so the badge hangs half outside it.
    EXPECT_DOUBLE_EQ(badge->center().x, 48);
    EXPECT_DOUBLE_EQ(badge->center().y, 0);
}

// Counts the calls, so the test can tell one request from a repeated one.
class FooterDelegate : public LoadMoreFooterDelegate {
public:
    void refreshViewBeginRefreshing(LoadMoreFooterView&) override { ++begun; }
    void refreshViewEndRefreshing(LoadMoreFooterView&) override { ++ended; }
    int begun = 0, ended = 0;
};

TEST_F(ControlsTest, PullingUpPastTheBottomLoadsMoreUntilEnded) {
    auto list = std::make_shared<ScrollView>(gfx::Rect{0, 0, 320, 400});
    list->setContentSize({320, 1000});
    window_->addSubview(list);
    auto delegate = std::make_shared<FooterDelegate>();
    auto footer = LoadMoreFooterView::attachTo(list, delegate);
    EXPECT_DOUBLE_EQ(footer->frame().minY(), 1000);

    TestDriver driver(window_.get());
    // 1000 points of content in a view 400 high end at offset 600.
    list->setContentOffset({0, 600});  // at the bottom
    driver.scroll(list.get(), 0, 20);  // a little: not enough
    // Moves the test clock on, so that whatever follows the release has happened before the counts
    // are read.
    advance(1);
    EXPECT_EQ(delegate->begun, 0);
    driver.scroll(list.get(), 0, 120);
    advance(1);
    EXPECT_EQ(delegate->begun, 1);
    EXPECT_TRUE(footer->isRefreshing());
    // While loading, the list keeps extra room at the bottom, as high as the footer, so the footer
    // can stay in view.
    EXPECT_DOUBLE_EQ(list->contentInset().bottom, LoadMoreFooterView::kHeight);

    footer->beginRefreshing();  // already loading: no second request
    EXPECT_EQ(delegate->begun, 1);
    // The content grows while the refresh is still open. Ending it must give back the extra inset
    // and leave the footer at the new end, 1500.
    list->setContentSize({320, 1500});  // the next page arrived
    footer->endRefreshing();
    EXPECT_EQ(delegate->ended, 1);
    EXPECT_DOUBLE_EQ(list->contentInset().bottom, 0);
    EXPECT_DOUBLE_EQ(footer->frame().minY(), 1500);

    // A short list: the footer sits below the visible area, and still triggers.
    list->setAlwaysBounceVertical(true);
    // 100 points of content in a 400-point view, so there is nothing to scroll and the pull works
    // on the bounce alone.
    list->setContentSize({320, 100});
    list->setContentOffset({0, 0});
    driver.scroll(list.get(), 0, 120);
    advance(1);
    EXPECT_EQ(delegate->begun, 2);
    // The second refresh was never ended, so detaching must itself remove the loading inset as
    // well as the footer.
    footer->detach();
    EXPECT_DOUBLE_EQ(list->contentInset().bottom, 0);
    EXPECT_EQ(footer->superview(), nullptr);
}

TEST_F(ControlsTest, OverlayCoversOnlyItsViewAndFadesOutOnTheClock) {
    auto panel = std::make_shared<View>(gfx::Rect{0, 64, 320, 300});
    window_->addSubview(panel);
    auto overlay = ProgressOverlayView::showAddedTo(panel, true);
    overlay->setLabelText("请稍候...");
    EXPECT_EQ(ProgressOverlayView::overlayFor(*panel), overlay);
    // Compared with the bounds, not the frame: the overlay lives in the panel's coordinates and
    // starts at y 0, not 64.
    EXPECT_EQ(overlay->frame(), panel->bounds());
    // The lookup covers the given view's own overlay only; one on a subview does not count.
    EXPECT_FALSE(ProgressOverlayView::overlayFor(*window_));

    EXPECT_TRUE(ProgressOverlayView::hideFor(*panel, true));
    // During the fade the overlay is still a subview but no longer counts as the panel's overlay,
    // so code asking for one gets none.
    EXPECT_FALSE(ProgressOverlayView::overlayFor(*panel));  // going, not gone
    EXPECT_EQ(overlay->superview(), panel.get());
    // A little past the fade's length, so the check does not depend on landing exactly on its end.
    advance(ProgressOverlayView::kFadeDuration + 0.01);
    EXPECT_EQ(overlay->superview(), nullptr);
    // With no overlay left, hideFor reports false.
    EXPECT_FALSE(ProgressOverlayView::hideFor(*panel, false));

    auto quick = ProgressOverlayView::showAddedTo(panel, false);
    // Without animation the overlay is removed within the call, so the clock need not advance.
    quick->hide(false);
    EXPECT_EQ(quick->superview(), nullptr);
}

class CalendarDelegate : public MonthCalendarDelegate {
public:
    void calendarDidChangeMonth(MonthCalendarView&, int year, int month, double height) override {
        // Year and month packed in one number, February 2015 as 201502, so a single list checks
        // both values and their order.
        months.push_back(year * 100 + month);
        heights.push_back(height);
    }
    void calendarDidSelectDate(MonthCalendarView&, const CalendarDate& d) override { picked.push_back(d); }
    std::vector<int> months;
    std::vector<double> heights;
    std::vector<CalendarDate> picked;
};

TEST_F(ControlsTest, MonthCalendarLaysOutWeeksAndReportsMonthsAndDays) {
    EXPECT_EQ(MonthCalendarView::daysInMonth(2024, 2), 29);
    EXPECT_EQ(MonthCalendarView::daysInMonth(2023, 2), 28);
    EXPECT_EQ(MonthCalendarView::daysInMonth(2026, 12), 31);
    // Weekdays count from Sunday as 0.
    EXPECT_EQ(MonthCalendarView::weekdayOf(2026, 12, 1), 2);  // a Tuesday
    EXPECT_EQ(MonthCalendarView::weekdayOf(2015, 2, 1), 0);   // a Sunday

    // Set before the calendar is made, because its first title and its idea of today follow this
    // clock.
    clock_->set(1764806400);  // 2025-12-04 in any zone within a few hours of UTC
    auto calendar = std::make_shared<MonthCalendarView>();
    EXPECT_EQ(calendar->title(), "2025年12月");
    EXPECT_EQ(calendar->today(), (CalendarDate{2025, 12, 4}));
    auto delegate = std::make_shared<CalendarDelegate>();
    // Attached after construction, so the month shown at the start is not in the log and the first
    // entry is 201502.
    calendar->setDelegate(delegate);
    window_->addSubview(calendar);

    calendar->showMonth(2015, 2);  // 28 days from a Sunday: four rows
    EXPECT_EQ(calendar->numberOfRows(), 4);
    calendar->showNextMonth();
    // Months outside 1 to 12 carry into the neighbouring year: month 13 of 2016 is January 2017,
    // and month 0 below is December 2015. Stepping back from January 2017 crosses the year as well
    // and gives 201612.
    calendar->showMonth(2016, 13);
    calendar->showPreviousMonth();
    calendar->showMonth(2016, 0);
    EXPECT_EQ(delegate->months, (std::vector<int>{201502, 201503, 201701, 201612, 201512}));
    // The reported height follows the number of week rows, four for this month, so an owner can
    // resize around the calendar.
    EXPECT_DOUBLE_EQ(delegate->heights[0], MonthCalendarView::kTitleHeight + MonthCalendarView::kWeekdayHeight +
                                               4 * MonthCalendarView::kRowHeight);

    TestDriver driver(window_.get());
    // Asked for only now, because a day's place depends on the month shown, here December 2015.
    const gfx::Rect day31 = calendar->rectForDay(31);
    driver.tap(gfx::Point{day31.midX(), day31.midY()});
    // December has no day 32: the call fails and must not reach the delegate, so the tap on the
    // 31st stays the only pick.
    EXPECT_FALSE(calendar->selectDay(32));
    ASSERT_EQ(delegate->picked.size(), 1u);
    EXPECT_EQ(delegate->picked[0], (CalendarDate{2015, 12, 31}));
    driver.tap(gfx::Point{MonthCalendarView::kWidth - 10, 10});  // the next-month arrow
    EXPECT_EQ(calendar->title(), "2016年1月");
}

// What a placeholder text view does with the hooks: keep real text's colour and
// autocorrection apart from the hint's, and pin the caret while the hint shows.
class HintTextView : public TextView {
public:
    using TextView::TextView;
    // Passes the colour on to the base class and also records it, so the test can see that a call
    // made from outside arrived at the override.
    void setTextColor(const gfx::Color& c) override {
        TextView::setTextColor(c);
        realColor = c;
    }
    void setAutocorrectionType(AutocorrectionType t) override {
        TextView::setAutocorrectionType(t);
        realCorrection = t;
    }
    // While the hint shows, whatever range is asked for becomes an empty one at the start.
    void setSelectedRange(TextRange r) override { TextView::setSelectedRange(showingHint ? TextRange{0, 0} : r); }
    bool canPerformAction(const std::string& action, const void* sender) const override {
        // With the hint showing, paste is the one action offered, as there is no real text to copy
        // or cut; otherwise the base class decides.
        return showingHint ? action == "paste:" : TextView::canPerformAction(action, sender);
    }
    gfx::Color realColor;
    AutocorrectionType realCorrection = AutocorrectionType::Default;
    bool showingHint = true;
};

TEST_F(ControlsTest, TextViewSettersAndTapsGoThroughOverridableHooks) {
    auto view = std::make_shared<HintTextView>(gfx::Rect{0, 100, 320, 100});
    window_->addSubview(view);
    view->setText("写下你的想法");
    view->setTextColor(gfx::Color::gray());
    view->setAutocorrectionType(AutocorrectionType::No);
    EXPECT_EQ(view->realColor, gfx::Color::gray());
    EXPECT_EQ(view->realCorrection, AutocorrectionType::No);
    // The value must also have reached the base class, not just the override's own copy.
    EXPECT_EQ(view->autocorrectionType(), AutocorrectionType::No);

    TestDriver driver(window_.get());
    // Taps (200, 115), 15 points below the view's top. The tap has to set the caret through the
    // virtual setSelectedRange, or the pinning above would be bypassed.
    driver.tap(gfx::Point{200, 115});  // inside the hint: the caret stays at the start
    EXPECT_EQ(view->selectedRange(), (TextRange{0, 0}));
    EXPECT_TRUE(view->canPerformAction("paste:", nullptr));
    EXPECT_FALSE(view->canPerformAction("copy:", nullptr));
}

}  // namespace
}  // namespace ui
