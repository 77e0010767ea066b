// DatePicker: picks a date (seconds since the Unix epoch) in one of four modes. The
// wheels are not modelled: a person's pick arrives through pick() (TestDriver or
// the desktop shell), which clamps to the limits, rounds to the minute interval
// and sends value-changed. Drawn as the chosen value in a highlighted row.
// Main thread only.
#pragma once

#include <optional>
#include <string>

#include "platform/ui/Control.h"

namespace ui {

enum class DatePickerMode { Time, Date, DateAndTime, CountDownTimer };

class DatePicker : public Control {
public:
    DatePicker();
    explicit DatePicker(const gfx::Rect& frame);
    std::string className() const override { return "DatePicker"; }
    std::string visibleText() const override;

    DatePickerMode mode() const { return mode_; }
    void setMode(DatePickerMode m) {
        mode_ = m;
        setNeedsDisplay();
    }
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

    gfx::Size sizeThatFits(gfx::Size size) const override { return {size.width > 0 ? size.width : 320, 216}; }
    void draw(cairo_t* cr, const gfx::Rect& rect) override;

private:
    double clamp(double d) const;
    DatePickerMode mode_ = DatePickerMode::DateAndTime;
    double date_;
    std::optional<double> min_, max_;
    int minuteInterval_ = 1;
    double countDown_ = 0;
    std::string zone_;
};

}  // namespace ui
