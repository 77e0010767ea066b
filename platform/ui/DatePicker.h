// DatePicker: picks a date (seconds since the Unix epoch) in one of four modes, on
// wheels side by side: year, month and day for a date; hour and minute for a time;
// the day, the hour and the minute for a date and time; hours and minutes for a
// count-down. Each wheel shows its value in the highlighted middle row between its
// neighbours.
//
// A person turns a wheel by dragging it (one row per row's height the finger
// moves), by the desktop's mouse wheel over it (a row per notch), or with the arrow
// keys while the picker is in front (left and right choose the wheel, up and down
// turn it). Month, day, hour and minute go round; the year runs on, the day stays
// within its month. The date lands as pick() lands it: clamped to the limits,
// rounded down to the minute interval, with value-changed; a drag sends it once
// the finger lifts, the mouse wheel and the keys at every row.
// Main thread only.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/ui/Control.h"

namespace ui {

enum class DatePickerMode { Time, Date, DateAndTime, CountDownTimer };

class DatePicker : public Control {
public:
    static constexpr double kRowHeight = 36;

    DatePicker();
    explicit DatePicker(const gfx::Rect& frame);
    std::string className() const override { return "DatePicker"; }
    // The chosen value ("yyyy-MM-dd" for a date), for look-ups; readTexts gives the
    // wheels' rows as drawn.
    std::string visibleText() const override;
    std::vector<ReadText> readTexts() const override;

    DatePickerMode mode() const { return mode_; }
    void setMode(DatePickerMode m);
    double date() const { return date_; }
    // Programmatic: clamped to the limits, no event.
    void setDate(double seconds, bool animated = false);
    const std::optional<double>& minimumDate() const { return min_; }
    void setMinimumDate(std::optional<double> d);
    const std::optional<double>& maximumDate() const { return max_; }
    void setMaximumDate(std::optional<double> d);
    // 1..30 minutes, a divisor of 60 (others fall back to 1).
    int minuteInterval() const { return minuteInterval_; }
    void setMinuteInterval(int minutes);
    // Seconds of the count-down timer mode.
    double countDownDuration() const { return countDown_; }
    void setCountDownDuration(double s) { countDown_ = s; }
    // Zone name for showing the date ("" = the device zone).
    void setTimeZone(std::string name) {
        zone_ = std::move(name);
        setNeedsDisplay();
    }

    // A user's choice: clamped, rounded down to the minute interval, value-changed.
    void pick(double seconds);

    // The wheels, left to right, and the one the arrow keys turn (the last one a
    // person turned; the first at the start).
    size_t wheelCount() const;
    size_t keyWheel() const { return keyWheel_; }
    // Where a wheel lies, in the picker's own coordinates.
    gfx::Rect wheelRect(size_t wheel) const;
    // Turns a wheel by `rows` (positive: to later values) as a person does.
    void turn(size_t wheel, int rows);

    bool wheelTurned(gfx::Point at, double notches) override;
    bool arrowKey(ArrowKey key) override;

    gfx::Size sizeThatFits(gfx::Size size) const override { return {size.width > 0 ? size.width : 320, 216}; }
    void draw(cairo_t* cr, const gfx::Rect& rect) override;

protected:
    bool beginTracking(const Touch& touch) override;
    bool continueTracking(const Touch& touch) override;
    void endTracking(const Touch* touch) override;
    void cancelTracking() override;

private:
    enum class Wheel { Year, Month, Day, Days, Hour, Minute, Hours, Minutes };
    struct Fields {
        int year = 1970, month = 1, day = 1, hour = 0, minute = 0;
    };
    struct Row {
        std::string text;
        gfx::Rect rect;
        double alpha;
    };

    double clamp(double d) const;
    // The mode's value: the date, or the count-down's seconds.
    double value() const;
    std::vector<Wheel> wheels() const;
    Fields fieldsOf(double seconds) const;
    double timeOf(const Fields& f) const;
    // The value `rows` further round `wheel` from `from`, before the limits.
    double turned(double from, Wheel wheel, int rows) const;
    std::string label(double from, Wheel wheel, int rows) const;
    size_t wheelAt(double x) const;
    // The rows drawn, every wheel's, the dragged one moved with the finger.
    std::vector<Row> rows() const;

    DatePickerMode mode_ = DatePickerMode::DateAndTime;
    double date_;
    std::optional<double> min_, max_;
    int minuteInterval_ = 1;
    double countDown_ = 0;
    std::string zone_;
    size_t keyWheel_ = 0;
    double notches_ = 0;  // mouse-wheel notches not yet a whole row
    // A drag: the wheel, where the finger went down, the value it turns from, the
    // value it has turned to so far, and the finger's distance from that row.
    struct Drag {
        size_t wheel = 0;
        double startY = 0;
        double from = 0;
        double to = 0;
        double offset = 0;
    };
    std::optional<Drag> drag_;
};

}  // namespace ui
