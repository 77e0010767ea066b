// Geocoder: turns a position into the names of places near it, from a small table
// of places (the sample set by default; a test or a run may set its own), nearest
// first, within kRadius. Answers arrive on the main run loop. A test may make the
// next answer fail. Main thread only; the table may be set from any thread.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/Result.h"
#include "platform/device/Location.h"

namespace device {

struct Placemark {
    std::string name;
    Location location;
};

class Geocoder {
public:
    static constexpr double kRadius = 2000;  // metres
    static constexpr int kNoResultCode = 8;

    using Completion = std::function<void(const std::vector<Placemark>&, const std::optional<base::Error>&)>;

    static std::vector<Placemark> table();
    static void setTable(std::vector<Placemark> places);
    static void resetTable();
    // The next lookup (of any geocoder) fails with this error.
    static void failNextLookup(base::Error error);

    // No place near it is the error kNoResultCode with no placemarks.
    void reverseGeocodeLocation(const Location& location, Completion completion);
};

}  // namespace device
