// Location: a position on the earth as the location services report it, with the
// great-circle distance between two positions. A value; any thread.
#pragma once

namespace device {

struct LocationCoordinate2D {
    double latitude = 0;
    double longitude = 0;
    bool operator==(const LocationCoordinate2D&) const = default;
    // Latitude within -90..90 and longitude within -180..180, bounds included.
    bool isValid() const;
};

struct CoordinateSpan {
    double latitudeDelta = 0;
    double longitudeDelta = 0;
    bool operator==(const CoordinateSpan&) const = default;
};

struct CoordinateRegion {
    LocationCoordinate2D center;
    CoordinateSpan span;
    bool operator==(const CoordinateRegion&) const = default;
};

class Location {
public:
    Location() = default;
    Location(LocationCoordinate2D coordinate, double timestamp = 0, double horizontalAccuracy = 65)
        : coordinate_(coordinate), timestamp_(timestamp), accuracy_(horizontalAccuracy) {}

    const LocationCoordinate2D& coordinate() const { return coordinate_; }
    double timestamp() const { return timestamp_; }  // seconds since 1970, platform clock
    double horizontalAccuracy() const { return accuracy_; }
    // Metres along the earth's surface (a sphere of the mean radius).
    double distanceFromLocation(const Location& other) const;

private:
    LocationCoordinate2D coordinate_;
    double timestamp_ = 0;
    double accuracy_ = 65;
};

}  // namespace device
