/*
 * Shows one month as a seven-column grid, Sunday first, under a title bar and a weekday row, and
 * lets a tap choose a day or turn the month. The grid follows from year_ and month_: the weekday
 * of the 1st fixes the first cell, and rectForDay serves both drawing and hit testing, so the two
 * agree. Month changes pass through showMonth, which resizes the view before telling the delegate
 * its new height. The selection is a full date, so it survives turning to another month and back.
 */
#include "platform/ui/MonthCalendarView.h"

#include <chrono>
#include <cstdio>

#include "platform/base/Clock.h"
#include "platform/base/DateFormat.h"
#include "platform/graphics/TextLayout.h"
#include "platform/ui/Touch.h"

namespace ui {

namespace {
// Indexed like the result of weekdayOf, with 0 for Sunday.
constexpr const char* kWeekdays[] = {"日", "一", "二", "三", "四", "五", "六"};
constexpr double kArrowWidth = 44;
}  // namespace

MonthCalendarView::MonthCalendarView() : View(gfx::Rect{0, 0, kWidth, 0}) {
    setBackgroundColor(gfx::Color::white());
    const CalendarDate t = today();
    year_ = t.year;
    month_ = t.month;
    // The view is created with height 0; its real height depends on the month's rows, so year_ and
    // month_ must be set first.
    changed();
}

CalendarDate MonthCalendarView::today() const {
    CalendarDate d;
    // Read from the clock on each call, so a redraw after midnight marks the new day.
    const std::string text = base::DateFormat::format(base::clock().now(), "yyyy-MM-dd");
    std::sscanf(text.c_str(), "%d-%d-%d", &d.year, &d.month, &d.day);
    return d;
}

std::string MonthCalendarView::title() const { return std::to_string(year_) + "年" + std::to_string(month_) + "月"; }

// Takes months 1 to 12 and follows leap years: February has 29 days in 2024 and 28 in 2023.
int MonthCalendarView::daysInMonth(int year, int month) {
    using namespace std::chrono;
    const year_month_day_last last{std::chrono::year{year} / std::chrono::month{static_cast<unsigned>(month)} /
                                   std::chrono::last};
    return static_cast<int>(static_cast<unsigned>(last.day()));
}

// Returns 0 for Sunday up to 6 for Saturday. 1 March 2024, a Friday, gives 5.
int MonthCalendarView::weekdayOf(int year, int month, int day) {
    using namespace std::chrono;
    const weekday w{sys_days{std::chrono::year{year} / std::chrono::month{static_cast<unsigned>(month)} /
                             std::chrono::day{static_cast<unsigned>(day)}}};
    return static_cast<int>(w.c_encoding());
}

int MonthCalendarView::numberOfRows() const {
    const int cells = weekdayOf(year_, month_, 1) + daysInMonth(year_, month_);
    // Adding 6 rounds up to whole weeks. March 2024 has 5 + 31 = 36 cells, so 42 / 7 = 6 rows;
    // February 2026 starts on a Sunday and needs only 28 / 7 = 4.
    return (cells + 6) / 7;
}

gfx::Rect MonthCalendarView::rectForDay(int day) const {
    // Counts cells from the top left, starting at 0. For 10 March 2024 it is 5 + 10 - 1 = 14,
    // which is column 0 of the third row.
    const int index = weekdayOf(year_, month_, 1) + day - 1;
    const double cell = bounds().width() / 7;
    return {cell * (index % 7), kTitleHeight + kWeekdayHeight + kRowHeight * (index / 7), cell, kRowHeight};
}

void MonthCalendarView::changed() {
    const double height = kTitleHeight + kWeekdayHeight + kRowHeight * numberOfRows();
    // Only the height follows the month; position and width stay as the owner set them.
    gfx::Rect f = frame();
    setFrame({f.x(), f.y(), f.width(), height});
    setNeedsDisplay();
}

void MonthCalendarView::showMonth(int year, int month) {
    // Month 13 is January of the next year, month 0 December of the one before.
    const int total = year * 12 + (month - 1);
    // Integer division rounds toward zero, so negative totals need the - 11 to round down. Month
    // 13 of 2024 gives 24300, hence January 2025. A total of -1 gives year -1 and month -1 + 12 +
    // 1 = 12.
    year_ = total >= 0 ? total / 12 : (total - 11) / 12;
    month_ = total - year_ * 12 + 1;
    changed();
    if (auto d = delegate_.lock()) d->calendarDidChangeMonth(*this, year_, month_, frame().height());
}

void MonthCalendarView::showNextMonth() { showMonth(month_ == 12 ? year_ + 1 : year_, month_ == 12 ? 1 : month_ + 1); }

void MonthCalendarView::showPreviousMonth() {
    showMonth(month_ == 1 ? year_ - 1 : year_, month_ == 1 ? 12 : month_ - 1);
}

bool MonthCalendarView::selectDay(int day) {
    // A day the shown month does not have leaves the selection as it was and the delegate
    // uncalled.
    if (day < 1 || day > daysInMonth(year_, month_)) return false;
    selected_ = CalendarDate{year_, month_, day};
    setNeedsDisplay();
    if (auto d = delegate_.lock()) d->calendarDidSelectDate(*this, *selected_);
    return true;
}

void MonthCalendarView::touchesEnded(const TouchSet& touches) {
    if (touches.empty()) return;
    // One touch decides, even when several end together.
    const gfx::Point p = (*touches.begin())->locationInView(this);
    if (p.y < kTitleHeight) {
        if (p.x < kArrowWidth)
            showPreviousMonth();
        else if (p.x > bounds().width() - kArrowWidth)
            showNextMonth();
        // A tap on the title between the arrows ends here and does nothing.
        return;
    }
    // Only the shown month's days are tried, so a tap on a grey day of a neighbouring month
    // selects nothing.
    for (int day = 1; day <= daysInMonth(year_, month_); ++day) {
        if (rectForDay(day).contains(p)) {
            selectDay(day);
            return;
        }
    }
}

void MonthCalendarView::draw(cairo_t* cr, const gfx::Rect&) {
    const gfx::Rect b = bounds();
    const gfx::Font titleFont = gfx::Font::boldSystemFont(17);
    const gfx::Font dayFont = gfx::Font::systemFont(15);
    const gfx::Font smallFont = gfx::Font::systemFont(12);
    const gfx::Color accent = gfx::Color::fromRGB(61, 191, 194);
    auto centred = [&](const std::string& text, const gfx::Rect& r, const gfx::Font& font, const gfx::Color& color) {
        // The text is drawn in a box of its own line height around the middle of r, which centres
        // it vertically; the alignment centres it across.
        const double h = gfx::TextLayout::lineSize(text, font).height;
        gfx::TextLayout::drawText(cr, text, {r.minX(), r.midY() - h / 2, r.width(), h}, font, color,
                                  gfx::TextAlignment::Center);
    };
    centred(title(), {0, 0, b.width(), kTitleHeight}, titleFont, gfx::Color::black());
    centred("‹", {0, 0, kArrowWidth, kTitleHeight}, titleFont, accent);
    centred("›", {b.width() - kArrowWidth, 0, kArrowWidth, kTitleHeight}, titleFont, accent);
    const double cell = b.width() / 7;
    for (int i = 0; i < 7; ++i)
        centred(kWeekdays[i], {cell * i, kTitleHeight, cell, kWeekdayHeight}, smallFont, gfx::Color::white(0.45));

    // Neighbouring months' days, grey.
    const int lead = weekdayOf(year_, month_, 1);
    const int prevMonth = month_ == 1 ? 12 : month_ - 1;
    // These days fill the cells before the 1st. For March 2024, lead is 5 and February has 29
    // days, so the row starts with 29 - 5 + 1 = 25 and runs to 29.
    const int prevDays = daysInMonth(month_ == 1 ? year_ - 1 : year_, prevMonth);
    const double top = kTitleHeight + kWeekdayHeight;
    for (int i = 0; i < lead; ++i)
        centred(std::to_string(prevDays - lead + 1 + i), {cell * i, top, cell, kRowHeight}, dayFont,
                gfx::Color::white(0.8));
    const int days = daysInMonth(year_, month_);
    // The cells left in the last row: for March 2024, 42 - 5 - 31 = 6, numbered 1 to 6.
    const int trailing = numberOfRows() * 7 - lead - days;
    for (int i = 0; i < trailing; ++i) {
        const int index = lead + days + i;
        centred(std::to_string(i + 1), {cell * (index % 7), top + kRowHeight * (index / 7), cell, kRowHeight}, dayFont,
                gfx::Color::white(0.8));
    }
    const CalendarDate now = today();
    for (int day = 1; day <= days; ++day) {
        const gfx::Rect r = rectForDay(day);
        // Half the shorter side of the cell, less 4, so circles in adjacent cells do not touch.
        const double radius = std::min(r.width(), r.height()) / 2 - 4;
        const bool isSelected = selected_ && *selected_ == CalendarDate{year_, month_, day};
        const bool isToday = now == CalendarDate{year_, month_, day};
        // Selection wins over today: when both fall on one day, the disc is drawn and the ring is
        // not.
        if (isSelected) {
            // Drops any path left over from earlier drawing; cairo_arc would otherwise join it to
            // the circle with a line.
            cairo_new_path(cr);
            cairo_arc(cr, r.midX(), r.midY(), radius, 0, 2 * M_PI);
            accent.setSource(cr);
            cairo_fill(cr);
        } else if (isToday) {
            cairo_new_path(cr);
            cairo_arc(cr, r.midX(), r.midY(), radius, 0, 2 * M_PI);
            cairo_set_line_width(cr, 1.5);
            accent.setSource(cr);
            cairo_stroke(cr);
        }
        // Drawn after the disc or ring so the number lies on top, in white where the accent colour
        // is behind it.
        centred(std::to_string(day), r, dayFont, isSelected ? gfx::Color::white() : gfx::Color::black());
    }
}

}  // namespace ui
