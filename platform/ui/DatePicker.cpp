#include "platform/ui/DatePicker.h"

#include <algorithm>
#include <cmath>

#include "platform/base/Clock.h"
#include "platform/base/DateFormat.h"
#include "platform/graphics/TextLayout.h"

namespace ui {

DatePicker::DatePicker() : DatePicker(gfx::Rect{0, 0, 320, 216}) {}
DatePicker::DatePicker(const gfx::Rect& frame) : Control(frame), date_(base::clock().now()) {}

double DatePicker::clamp(double d) const {
    if (min_) d = std::max(d, *min_);
    if (max_) d = std::min(d, *max_);
    return d;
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
    minuteInterval_ = minutes >= 1 && minutes <= 30 && 60 % minutes == 0 ? minutes : 1;
}

void DatePicker::pick(double seconds) {
    double step = minuteInterval_ * 60.0;
    double rounded = std::floor(seconds / step) * step;
    double next = clamp(rounded);
    if (mode_ == DatePickerMode::CountDownTimer) {
        countDown_ = std::max(0.0, std::floor(seconds / step) * step);
    } else {
        date_ = next;
    }
    setNeedsDisplay();
    sendActionsForControlEvents(ControlEventValueChanged);
}

std::string DatePicker::visibleText() const {
    switch (mode_) {
        case DatePickerMode::Time:
            return base::DateFormat::format(date_, "HH:mm", zone_);
        case DatePickerMode::Date:
            return base::DateFormat::format(date_, "yyyy-MM-dd", zone_);
        case DatePickerMode::DateAndTime:
            return base::DateFormat::format(date_, "yyyy-MM-dd HH:mm", zone_);
        case DatePickerMode::CountDownTimer: {
            int m = int(countDown_ / 60);
            return std::to_string(m / 60) + ":" + (m % 60 < 10 ? "0" : "") + std::to_string(m % 60);
        }
    }
    return {};
}

void DatePicker::draw(cairo_t* cr, const gfx::Rect&) {
    gfx::Rect b = bounds();
    gfx::Font font = gfx::Font::systemFont(21);
    double rowH = 36;
    gfx::Rect row{b.minX(), b.midY() - rowH / 2, b.width(), rowH};
    cairo_set_source_rgb(cr, 0.93, 0.93, 0.95);
    cairo_rectangle(cr, row.minX(), row.minY(), row.width(), row.height());
    cairo_fill(cr);
    double lh = font.lineHeight();
    gfx::TextLayout::drawText(cr, visibleText(), {row.minX(), row.midY() - lh / 2, row.width(), lh}, font,
                              gfx::Color::black(), gfx::TextAlignment::Center, gfx::LineBreakMode::Clip, 1);
}

}  // namespace ui
