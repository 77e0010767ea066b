/*
 * Finds the places within kRadius of a position and hands them to a completion posted on the main
 * run loop. The table and the pending failure are shared by all geocoders under one mutex. A
 * lookup takes the failure first, and reads the table only if there was none.
 */
#include "platform/device/Geocoder.h"

#include <algorithm>
#include <memory>
#include <mutex>

#include "platform/base/RunLoop.h"

namespace device {

namespace {

std::mutex gGeocoderMutex;
// Unset means the sample table; a table set to an empty list is used as it is and finds nothing.
std::optional<std::vector<Placemark>> gTable;  // guarded by gGeocoderMutex
std::optional<base::Error> gNextFailure;       // guarded by gGeocoderMutex

std::vector<Placemark> sampleTable() {
    auto at = [](const char* name, double lat, double lon) { return Placemark{name, Location({lat, lon})}; };
    return {
        at("阳光幼儿园", 39.9087, 116.3975),
        at("前门大街", 39.8990, 116.3976),
        at("天安门广场", 39.9055, 116.3976),
        at("王府井书店", 39.9139, 116.4103),
        at("中山公园", 39.9106, 116.3925),
        at("国家大剧院", 39.9033, 116.3894),
        at("Sunshine Kindergarten Gate", 39.9089, 116.3979),
    };
}

}  // namespace

std::vector<Placemark> Geocoder::table() {
    std::lock_guard lock(gGeocoderMutex);
    return gTable ? *gTable : sampleTable();
}

void Geocoder::setTable(std::vector<Placemark> places) {
    std::lock_guard lock(gGeocoderMutex);
    gTable = std::move(places);
}

void Geocoder::resetTable() {
    std::lock_guard lock(gGeocoderMutex);
    gTable.reset();
    gNextFailure.reset();
}

void Geocoder::failNextLookup(base::Error error) {
    std::lock_guard lock(gGeocoderMutex);
    gNextFailure = std::move(error);
}

void Geocoder::reverseGeocodeLocation(const Location& location, Completion completion) {
    std::optional<base::Error> failure;
    {
        // The lock must end with this block, because table() below takes the same non-recursive
        // mutex. Swapping with an empty local also clears the failure, so one lookup uses it up.
        std::lock_guard lock(gGeocoderMutex);
        failure.swap(gNextFailure);
    }
    std::vector<Placemark> near;
    if (!failure) {
        for (const auto& p : table())
            if (p.location.distanceFromLocation(location) <= kRadius) near.push_back(p);
        // Places at equal distance keep their table order.
        std::stable_sort(near.begin(), near.end(), [&](const Placemark& a, const Placemark& b) {
            return a.location.distanceFromLocation(location) < b.location.distanceFromLocation(location);
        });
        if (near.empty()) failure = base::fail("no place known near the position", kNoResultCode);
    }
    // Captured by copy, since the locals are gone when the task runs.
    base::RunLoop::main().post([near, failure, completion] {
        if (completion) completion(near, failure);
    });
}

}  // namespace device
