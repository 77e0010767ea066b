// DateFormat: dates as text with ICU patterns ("yyyy", "MM-dd HH:mm",
// "yyyy-MM-dd HH:mm:ss", quoted literals such as "HH'h'"), in a named time zone.
// A zone name that is no known zone ("beijing") means the device's zone, which
// tests may set. Digits are always ASCII (a fixed POSIX locale). Times are seconds
// since the Unix epoch. Static functions; any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace base {

class DateFormat {
public:
    static std::string format(double seconds, std::string_view pattern, std::string_view zoneName = {});
    // base::clock()'s now, formatted.
    static std::string formatNow(std::string_view pattern, std::string_view zoneName = {});
    // The time a text gives under a pattern; nullopt when it does not fit.
    static std::optional<double> parse(std::string_view text, std::string_view pattern, std::string_view zoneName = {});

    // The device's zone: an IANA name ("Asia/Shanghai"). Setting it is for tests
    // and start-up; an unknown name leaves it unchanged and returns false.
    static bool setDeviceTimeZone(std::string_view name);
    static std::string deviceTimeZone();
    // True when the name is a zone ICU knows.
    static bool isKnownZone(std::string_view name);
};

}  // namespace base
