/*
 * Shows a date or a count-down as side-by-side wheels and turns them by drag, mouse wheel or arrow
 * keys. The mode decides the columns through wheels(), and value() gives the number they start
 * from. turned() works out the value some rows away without changing any state, and both the row
 * labels and the input handlers build on it. Input lands through pick(), which rounds, limits,
 * stores and sends the event. During a drag the tentative value lives in drag_ alone, so dragging
 * leaves date_ and countDown_ untouched until endTracking().
 */
#include "platform/ui/DatePicker.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/base/Clock.h"
#include "platform/base/DateFormat.h"
#include "platform/graphics/TextLayout.h"
#include "platform/ui/Touch.h"

namespace ui {

namespace {

constexpr int kFirstYear = 1, kLastYear = 9999;
constexpr const char* kFieldsPattern = "yyyy-MM-dd HH:mm";
// Rows drawn on each side of the middle one; fewer show when the picker is short.
constexpr int kRowsAround = 3;

// In C++ the remainder of a negative number is negative or zero, so count is added before the
// second remainder. For -1 and 12 that goes -1, then 11, then 11. The count must be positive.
int wrap(int value, int count) { return ((value % count) + count) % count; }

bool leapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// Takes month as 1 to 12, since it indexes the table with month - 1. 1900 gives 28 days for
// February, 2000 gives 29.
int daysInMonth(int year, int month) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && leapYear(year) ? 29 : kDays[month - 1];
}

}  // namespace

DatePicker::DatePicker() : DatePicker(gfx::Rect{0, 0, 320, 216}) {}
DatePicker::DatePicker(const gfx::Rect& frame) : Control(frame), date_(base::clock().now()) {}

double DatePicker::clamp(double d) const {
    // Either limit may be unset. The maximum is applied last, so it wins should the two cross.
    if (min_) d = std::max(d, *min_);
    if (max_) d = std::min(d, *max_);
    return d;
}

void DatePicker::setMode(DatePickerMode m) {
    mode_ = m;
    // The new mode may have fewer wheels. Going from Date with the third wheel keyed (2) to Time,
    // which has two, brings the index down to 1.
    keyWheel_ = std::min(keyWheel_, wheelCount() - 1);
    setNeedsDisplay();
}

void DatePicker::setDate(double seconds, bool) {
    date_ = clamp(seconds);
    setNeedsDisplay();
}

void DatePicker::setMinimumDate(std::optional<double> d) {
    min_ = d;
    date_ = clamp(date_);
}

void DatePicker::setMaximumDate(std::optional<double> d) {
    max_ = d;
    date_ = clamp(date_);
}

void DatePicker::setMinuteInterval(int minutes) {
    // The date already held is not rounded here; the new interval takes effect from the next turn
    // or pick.
    minuteInterval_ = minutes >= 1 && minutes <= 30 && 60 % minutes == 0 ? minutes : 1;
}

void DatePicker::pick(double seconds) {
    double step = minuteInterval_ * 60.0;
    // Rounding comes before the limits, so a limit that lies off the interval can still be reached
    // exactly. With a 30 minute step 10:45 becomes 10:30, and a minimum of 10:40 then lifts it to
    // 10:40.
    double rounded = std::floor(seconds / step) * step;
    double next = clamp(rounded);
    if (mode_ == DatePickerMode::CountDownTimer) {
        // A duration is not a date, so the date limits don't apply to it; it is only kept from
        // going below zero.
        countDown_ = std::max(0.0, std::floor(seconds / step) * step);
    } else {
        date_ = next;
    }
    setNeedsDisplay();
    // Sent after the value is stored, so a handler reads the new one. It goes out even when the
    // limits left the value where it was.
    sendActionsForControlEvents(ControlEventValueChanged);
}

double DatePicker::value() const { return mode_ == DatePickerMode::CountDownTimer ? countDown_ : date_; }

std::string DatePicker::visibleText() const {
    switch (mode_) {
        case DatePickerMode::Time:
            return base::DateFormat::format(date_, "HH:mm", zone_);
        case DatePickerMode::Date:
            return base::DateFormat::format(date_, "yyyy-MM-dd", zone_);
        case DatePickerMode::DateAndTime:
            return base::DateFormat::format(date_, "yyyy-MM-dd HH:mm", zone_);
        case DatePickerMode::CountDownTimer: {
            // Part minutes are dropped. 3900 seconds give 65 minutes, shown as "1:05"; the extra
            // "0" pads minutes below ten.
            int m = int(countDown_ / 60);
            return std::to_string(m / 60) + ":" + (m % 60 < 10 ? "0" : "") + std::to_string(m % 60);
        }
    }
    return {};
}

// --- the wheels ------------------------------------------------------------------------

std::vector<DatePicker::Wheel> DatePicker::wheels() const {
    switch (mode_) {
        case DatePickerMode::Time:
            return {Wheel::Hour, Wheel::Minute};
        case DatePickerMode::Date:
            return {Wheel::Year, Wheel::Month, Wheel::Day};
        case DatePickerMode::DateAndTime:
            return {Wheel::Days, Wheel::Hour, Wheel::Minute};
        case DatePickerMode::CountDownTimer:
            return {Wheel::Hours, Wheel::Minutes};
    }
    return {};
}

size_t DatePicker::wheelCount() const { return wheels().size(); }

gfx::Rect DatePicker::wheelRect(size_t wheel) const {
    const gfx::Rect b = bounds();
    const double width = b.width() / double(wheelCount());
    return {b.minX() + width * double(wheel), b.minY(), width, b.height()};
}

size_t DatePicker::wheelAt(double x) const {
    const double width = bounds().width() / double(wheelCount());
    // The lower bound of 1 keeps a picker without width from dividing by zero. At width 262 with
    // three wheels, x = 200 gives 200 / 87.3 = 2.29, so wheel 2.
    const double at = std::floor((x - bounds().minX()) / std::max(1.0, width));
    // Clamped while still a double, because converting a negative double to size_t is undefined. A
    // point beyond either edge therefore counts for the nearest wheel.
    return static_cast<size_t>(std::clamp(at, 0.0, double(wheelCount() - 1)));
}

DatePicker::Fields DatePicker::fieldsOf(double seconds) const {
    Fields f;
    const std::string text = base::DateFormat::format(seconds, kFieldsPattern, zone_);
    // Goes through text so that DateFormat alone deals with the time zone. The pattern stops at
    // minutes, so seconds are lost on the way, and a field that can't be read keeps its default.
    std::sscanf(text.c_str(), "%d-%d-%d %d:%d", &f.year, &f.month, &f.day, &f.hour, &f.minute);
    return f;
}

double DatePicker::timeOf(const Fields& f) const {
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d", f.year, f.month, f.day, f.hour, f.minute);
    // Must use the same pattern and zone as fieldsOf(), whose inverse this is. If the text can't
    // be parsed, the current date stands in.
    return base::DateFormat::parse(text, kFieldsPattern, zone_).value_or(date_);
}

// Pure calculation, shared by labels, drags and turns. It ignores the minimum and maximum, so rows
// beyond them are still shown and pick() pulls the result back.
double DatePicker::turned(double from, Wheel wheel, int rows) const {
    const double step = minuteInterval_ * 60.0;
    if (wheel == Wheel::Hours || wheel == Wheel::Minutes) {
        const long minutes = std::lround(std::max(0.0, from) / 60);
        long hours = minutes / 60 % 24, within = minutes % 60;
        const int steps = 60 / minuteInterval_;
        if (wheel == Wheel::Hours) hours = wrap(int(hours) + rows, 24);
        // Counts in interval steps and scales back to minutes. From 3600 seconds with an interval
        // of 1, one row back takes minute 0 to 59 while the hour stays 1, which gives 7140
        // seconds.
        if (wheel == Wheel::Minutes) within = long(wrap(int(within / minuteInterval_) + rows, steps)) * minuteInterval_;
        return double(hours * 3600 + within * 60);
    }
    Fields f = fieldsOf(from);
    switch (wheel) {
        case Wheel::Year:
            f.year = std::clamp(f.year + rows, kFirstYear, kLastYear);
            break;
        case Wheel::Month:
            // Shifted to 0 to 11 for the wrap and back afterwards. July plus 6 rows is 12, which
            // wraps to 0 and becomes January of the same year.
            f.month = wrap(f.month - 1 + rows, 12) + 1;
            break;
        case Wheel::Day:
            f.day = wrap(f.day - 1 + rows, daysInMonth(f.year, f.month)) + 1;
            break;
        case Wheel::Days: {
            // Whole days counted from noon, so a change of the clocks moves no day.
            Fields noon = f;
            noon.hour = 12;
            noon.minute = 0;
            // Only the calendar day is taken from this; f keeps its own hour and minute. July 31
            // plus one row becomes August 1, so unlike the Day wheel this one carries into the
            // next month.
            const Fields day = fieldsOf(timeOf(noon) + rows * 86400.0);
            f.year = day.year;
            f.month = day.month;
            f.day = day.day;
            break;
        }
        case Wheel::Hour:
            f.hour = wrap(f.hour + rows, 24);
            break;
        case Wheel::Minute:
            // An hour holds 3600 / step positions. At a 30 minute interval, 10:30 plus one row is
            // position 2 of 2, which wraps to 0 and gives 10:00 with the hour unchanged.
            f.minute = wrap(f.minute / minuteInterval_ + rows, int(3600 / step)) * minuteInterval_;
            break;
        case Wheel::Hours:
        case Wheel::Minutes:
            break;
    }
    // A year or month turn can leave a day the new month lacks. January 31 plus one month becomes
    // February 28, or 29 in a leap year, before timeOf() has to parse it.
    f.day = std::min(f.day, daysInMonth(f.year, f.month));
    return timeOf(f);
}

std::string DatePicker::label(double from, Wheel wheel, int rows) const {
    const double v = turned(from, wheel, rows);
    if (wheel == Wheel::Hours) return std::to_string(long(v) / 3600) + " 小时";
    if (wheel == Wheel::Minutes) return std::to_string(long(v) / 60 % 60) + " 分钟";
    const Fields f = fieldsOf(v);
    char text[32];
    switch (wheel) {
        case Wheel::Year:
            std::snprintf(text, sizeof text, "%d年", f.year);
            break;
        case Wheel::Month:
            std::snprintf(text, sizeof text, "%d月", f.month);
            break;
        case Wheel::Day:
            std::snprintf(text, sizeof text, "%d日", f.day);
            break;
        case Wheel::Days:
            std::snprintf(text, sizeof text, "%d月%d日", f.month, f.day);
            break;
        case Wheel::Hour:
            std::snprintf(text, sizeof text, "%02d", f.hour);
            break;
        default:
            std::snprintf(text, sizeof text, "%02d", f.minute);
            break;
    }
    return text;
}

void DatePicker::turn(size_t wheel, int rows) {
    const auto all = wheels();
    if (wheel >= all.size()) return;
    keyWheel_ = wheel;
    // Zero rows only selects the wheel: it is redrawn as keyed, but nothing is picked and no event
    // goes out. The left and right arrow keys rely on this.
    if (rows == 0) return setNeedsDisplay();
    pick(turned(value(), all[wheel], rows));
}

bool DatePicker::wheelTurned(gfx::Point at, double notches) {
    if (!isEnabled()) return false;
    const size_t wheel = wheelAt(at.x);
    // A fraction gathered over one wheel must not carry into another. turn() below sets keyWheel_
    // even for zero rows, so the next part notch over the same wheel adds up.
    if (wheel != keyWheel_) notches_ = 0;
    // Away from the person the wheel's rows move down, as a list's do: earlier values.
    notches_ += notches;
    // Only whole rows are taken and the rest is kept. Two notches of 0.5 give 0 rows and then 1,
    // which turns the wheel by -1.
    const int rows = static_cast<int>(std::trunc(notches_));
    notches_ -= rows;
    turn(wheel, -rows);
    return true;
}

bool DatePicker::arrowKey(ArrowKey key) {
    if (!isEnabled()) return false;
    switch (key) {
        case ArrowKey::Left:
            // keyWheel_ is unsigned, so it is tested before subtracting; 0 - 1 would become a huge
            // index.
            turn(keyWheel_ > 0 ? keyWheel_ - 1 : 0, 0);
            break;
        case ArrowKey::Right:
            turn(std::min(keyWheel_ + 1, wheelCount() - 1), 0);
            break;
        case ArrowKey::Up:
            turn(keyWheel_, -1);
            break;
        case ArrowKey::Down:
            turn(keyWheel_, 1);
            break;
    }
    return true;
}

// --- dragging --------------------------------------------------------------------------

bool DatePicker::beginTracking(const Touch& touch) {
    const gfx::Point p = touch.locationInView(this);
    drag_ = Drag{wheelAt(p.x), p.y, value(), value(), 0};
    keyWheel_ = drag_->wheel;
    setNeedsDisplay();
    return true;
}

bool DatePicker::continueTracking(const Touch& touch) {
    if (!drag_) return false;
    // A finger moving down brings the rows above it, the earlier values, to the middle.
    const double moved = touch.locationInView(this).y - drag_->startY;
    const int rows = -static_cast<int>(std::lround(moved / kRowHeight));
    // Turns from the starting value each time, not from the last step. Dragging January 31 over
    // February to March thus gives March 31, not the 28th.
    drag_->to = turned(drag_->from, wheels()[drag_->wheel], rows);
    // What is left after whole rows, at most half a row either way. Moving down 77 with rows of 36
    // rounds to 2, so rows is -2 and the offset is 77 - 72 = 5.
    drag_->offset = moved + rows * kRowHeight;
    setNeedsDisplay();
    return true;
}

void DatePicker::endTracking(const Touch* touch) {
    if (touch) continueTracking(*touch);
    if (!drag_) return;
    const Drag done = *drag_;
    // The drag is copied and cleared before pick(), so a value-changed handler finds the picker at
    // rest.
    drag_.reset();
    setNeedsDisplay();
    if (done.to != done.from) pick(done.to);
}

void DatePicker::cancelTracking() {
    drag_.reset();
    setNeedsDisplay();
}

// --- drawing ---------------------------------------------------------------------------

std::vector<DatePicker::Row> DatePicker::rows() const {
    std::vector<Row> out;
    const gfx::Rect b = bounds();
    const auto all = wheels();
    const double middle = b.midY() - kRowHeight / 2;
    for (size_t w = 0; w < all.size(); ++w) {
        const bool dragged = drag_ && drag_->wheel == w;
        const double from = dragged ? drag_->to : value();
        const double offset = dragged ? drag_->offset : 0;
        const gfx::Rect column = wheelRect(w);
        for (int k = -kRowsAround; k <= kRowsAround; ++k) {
            const gfx::Rect rect{column.minX(), middle + k * kRowHeight + offset, column.width(), kRowHeight};
            // Rows that don't fit whole are left out, not cut. At height 216 the middle row starts
            // at 90, so rows two away fit (from 18) and rows three away (from -18) don't.
            if (rect.minY() < b.minY() || rect.maxY() > b.maxY()) continue;
            // Farther rows fade, as on a wheel seen from the front.
            const double distance = std::abs(rect.midY() - b.midY()) / kRowHeight;
            // One row off the middle has alpha 0.72, two rows 0.44 and three 0.16. readTexts()
            // cuts off at 0.5, so at rest it reports the middle row and its direct neighbours.
            out.push_back({label(from, all[w], k), rect, std::max(0.15, 1.0 - distance * 0.28)});
        }
    }
    return out;
}

std::vector<View::ReadText> DatePicker::readTexts() const {
    std::vector<ReadText> out;
    for (const Row& row : rows())
        if (row.alpha >= 0.5) out.push_back({row.text, row.text, row.rect});
    return out;
}

void DatePicker::draw(cairo_t* cr, const gfx::Rect&) {
    const gfx::Rect b = bounds();
    // The band is painted before the rows so that their text lies on top, and it stays put while a
    // dragged wheel's rows slide over it.
    const gfx::Rect band{b.minX(), b.midY() - kRowHeight / 2, b.width(), kRowHeight};
    cairo_set_source_rgb(cr, 0.93, 0.93, 0.95);
    cairo_rectangle(cr, band.minX(), band.minY(), band.width(), band.height());
    cairo_fill(cr);
    // The wheel the arrow keys turn is marked by a darker stretch of the band.
    const gfx::Rect keyed = wheelRect(keyWheel_);
    cairo_set_source_rgb(cr, 0.86, 0.86, 0.9);
    cairo_rectangle(cr, keyed.minX() + 4, band.minY(), keyed.width() - 8, band.height());
    cairo_fill(cr);
    const gfx::Font font = gfx::Font::systemFont(21);
    const double lh = font.lineHeight();
    for (const Row& row : rows())
        gfx::TextLayout::drawText(cr, row.text, {row.rect.minX(), row.rect.midY() - lh / 2, row.rect.width(), lh}, font,
                                  gfx::Color(0, 0, 0, row.alpha), gfx::TextAlignment::Center);
}

}  // namespace ui
