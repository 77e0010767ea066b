// SampleTimes: the times of the sample data are written relative to the run, so a run
// on any day sees a world in order: published before answered, answered before
// submitted, sent back before today, deadlines ahead. A relative time is a chain of
// signed amounts with a unit: "-3d", "-2d-5h", "+7d", "-40m", "-4y-120d" (y is 365
// days); each is measured from the run's hour, the hour base::clock() shows the first
// time a sample time is asked for on the server (so a test that sets its clock first
// gets times around it), the same for the rest of the server's life.
//
// Owned by the AppServer; thread-safe.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace standin {

class SampleTimes {
public:
    // The seconds a relative time stands for, or nullopt when the text is none.
    static std::optional<int64_t> offsetOf(std::string_view text);

    // Seconds since the epoch: the whole hour of base::clock() when first asked.
    int64_t runHour();
    // The time (seconds since the epoch) a relative time stands for; nullopt when the
    // text is none.
    std::optional<int64_t> at(std::string_view text);
    // A relative time as the epoch seconds text the replies carry; any other text
    // (an absolute time, "0" for none) as it is.
    std::string resolved(const std::string& text);
    // A relative time formatted with a date pattern ("MM-dd", "yyyy-MM-dd") in the
    // device's zone; any other text as it is.
    std::string formatted(const std::string& text, std::string_view pattern);

private:
    std::mutex mutex_;
    std::optional<int64_t> hour_;
};

}  // namespace standin
