/*
 * Turns chains of signed amounts into seconds and measures them from one hour that is fixed on
 * first use. offsetOf parses without touching any state; at adds the run's hour to its result, and
 * resolved and formatted build on at, handing back any text it rejects unchanged.
 */
#include "standin/appserver/SampleTimes.h"

#include "platform/base/Clock.h"
#include "platform/base/DateFormat.h"

namespace standin {

std::optional<int64_t> SampleTimes::offsetOf(std::string_view text) {
    if (text.empty() || (text.front() != '+' && text.front() != '-')) return std::nullopt;
    int64_t total = 0;
    size_t at = 0;
    while (at < text.size()) {
        const char sign = text[at++];
        if (sign != '+' && sign != '-') return std::nullopt;
        int64_t amount = 0;
        size_t digits = 0;
        // At most six digits are taken. A seventh is then read as the unit and fails the switch,
        // so "-9999999d" is rejected and one term stays below about 3.2e13 seconds.
        for (; at < text.size() && text[at] >= '0' && text[at] <= '9' && digits < 6; ++at, ++digits)
            amount = amount * 10 + (text[at] - '0');
        if (digits == 0 || at >= text.size()) return std::nullopt;
        int64_t unit = 0;
        switch (text[at++]) {
            case 'y':
                unit = 365 * 86400;
                break;
            case 'd':
                unit = 86400;
                break;
            case 'h':
                unit = 3600;
                break;
            case 'm':
                unit = 60;
                break;
            default:
                return std::nullopt;
        }
        total += (sign == '-' ? -1 : 1) * amount * unit;
    }
    return total;
}

int64_t SampleTimes::runHour() {
    std::lock_guard lock(mutex_);
    // The integer division drops minutes and seconds: a clock at 7384 gives 2 * 3600 = 7200. Later
    // calls return the stored hour.
    if (!hour_) hour_ = static_cast<int64_t>(base::clock().now()) / 3600 * 3600;
    return *hour_;
}

std::optional<int64_t> SampleTimes::at(std::string_view text) {
    const auto offset = offsetOf(text);
    if (!offset) return std::nullopt;
    return runHour() + *offset;
}

std::string SampleTimes::resolved(const std::string& text) {
    const auto time = at(text);
    return time ? std::to_string(*time) : text;
}

std::string SampleTimes::formatted(const std::string& text, std::string_view pattern) {
    const auto time = at(text);
    return time ? base::DateFormat::format(static_cast<double>(*time), pattern) : text;
}

}  // namespace standin
