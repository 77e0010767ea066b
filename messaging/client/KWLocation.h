// KWLocation: a position as location sharing and location messages hold it
// (coordinate, altitude, accuracies and the time it was taken). A plain value.
#pragma once

struct KWLocation {
    double latitude = 0;
    double longitude = 0;
    double altitude = 0;
    double horizontalAccuracy = 0;
    double verticalAccuracy = 0;
    double timestamp = 0;  // seconds since 1970 (base::clock())
};
