// MonthCalendarView: a month calendar: a title row with the month ("2026年12月")
// and buttons for the previous and next month, a row of weekday names starting on
// Sunday, and a grid of the month's days in weeks (4 to 6 rows). Today is ringed
// and the selected day filled. Its delegate hears each month change (with the
// view's new height) and each day the user taps; days of the neighbouring months
// are drawn grey and not selectable. Today comes from the clock in the device's
// time zone. Owned by its superview; delegate held weakly; main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/ui/View.h"

namespace ui {

struct CalendarDate {
    int year = 1970;
    int month = 1;  // 1..12
    int day = 1;    // 1..31
    bool operator==(const CalendarDate&) const = default;
};

class MonthCalendarView;

class MonthCalendarDelegate {
public:
    virtual ~MonthCalendarDelegate() = default;
    virtual void calendarDidChangeMonth(MonthCalendarView&, int /*year*/, int /*month*/, double /*height*/) {}
    virtual void calendarDidSelectDate(MonthCalendarView&, const CalendarDate&) {}
};

class MonthCalendarView : public View {
public:
    static constexpr double kWidth = 320;
    static constexpr double kTitleHeight = 44;
    static constexpr double kWeekdayHeight = 22;
    static constexpr double kRowHeight = 44;

    // Its default size, showing the month of today.
    MonthCalendarView();
    std::string className() const override { return "MonthCalendarView"; }
    std::string visibleText() const override { return title(); }

    void setDelegate(std::weak_ptr<MonthCalendarDelegate> d) { delegate_ = std::move(d); }

    int year() const { return year_; }
    int month() const { return month_; }
    std::string title() const;
    CalendarDate today() const;
    const std::optional<CalendarDate>& selectedDate() const { return selected_; }

    void showMonth(int year, int month);
    void showNextMonth();
    void showPreviousMonth();
    // Selects a day of the shown month as a tap would (the delegate is told); false
    // for a day outside it.
    bool selectDay(int day);

    static int daysInMonth(int year, int month);
    // 0 = Sunday.
    static int weekdayOf(int year, int month, int day);
    // Weeks the month's grid needs.
    int numberOfRows() const;
    // The rect of a day of the shown month, in the view's coordinates.
    gfx::Rect rectForDay(int day) const;

    void touchesEnded(const TouchSet& touches) override;
    void draw(cairo_t* cr, const gfx::Rect& rect) override;

private:
    void changed();
    int year_ = 1970;
    int month_ = 1;
    std::optional<CalendarDate> selected_;
    std::weak_ptr<MonthCalendarDelegate> delegate_;
};

}  // namespace ui
