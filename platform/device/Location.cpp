/*
 * Checks coordinate ranges and computes great-circle distances with the haversine formula.
 */
#include "platform/device/Location.h"

#include <cmath>

namespace device {

namespace {
constexpr double kEarthRadius = 6371008.8;  // metres, the mean radius
constexpr double kDegree = 3.14159265358979323846 / 180;
}  // namespace

bool LocationCoordinate2D::isValid() const {
    // NaN fails these comparisons, so it counts as invalid.
    return latitude >= -90 && latitude <= 90 && longitude >= -180 && longitude <= 180;
}

double Location::distanceFromLocation(const Location& other) const {
    const double lat1 = coordinate_.latitude * kDegree, lat2 = other.coordinate_.latitude * kDegree;
    const double dLat = lat2 - lat1;
    const double dLon = (other.coordinate_.longitude - coordinate_.longitude) * kDegree;
    const double h = std::sin(dLat / 2) * std::sin(dLat / 2) +
                     std::cos(lat1) * std::cos(lat2) * std::sin(dLon / 2) * std::sin(dLon / 2);
    // Rounding can lift h just above 1 for opposite points, where asin would return NaN; the cap
    // prevents that.
    return 2 * kEarthRadius * std::asin(std::min(1.0, std::sqrt(h)));
}

}  // namespace device
