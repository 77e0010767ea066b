/*
 * Tests distances, scripted location reports and geocoding on a manual clock that starts at 100
 * seconds. A logging delegate turns each callback into a short string, so order and content are
 * compared together. The script, geocoder table, run loop and clock are process-wide, so the
 * fixture sets them up and puts them back around each test. Callbacks are posted or timed, so a
 * test must drive the run loop before it looks at the results.
 */
#include "platform/device/Geocoder.h"
#include "platform/device/Location.h"
#include "platform/device/LocationManager.h"

#include <gtest/gtest.h>

#include "platform/base/Clock.h"
#include "platform/base/RunLoop.h"

namespace device {
namespace {

struct Log : LocationManagerDelegate {
    std::vector<std::string> events;
    void didUpdateLocations(LocationManager&, const std::vector<Location>& l) override {
        char buf[64];
        // Subtracting the clock's starting 100 makes t the seconds since the test began.
        std::snprintf(buf, sizeof buf, "at %.4f,%.4f t=%.1f", l.back().coordinate().latitude,
                      l.back().coordinate().longitude, l.back().timestamp() - 100);
        events.push_back(buf);
    }
    void didFailWithError(LocationManager&, const base::Error& e) override {
        events.push_back("fail " + std::to_string(e.code));
    }
    void didChangeAuthorizationStatus(LocationManager&, AuthorizationStatus s) override {
        events.push_back("status " + std::to_string(static_cast<int>(s)));
    }
};

class LocationTest : public ::testing::Test {
protected:
    void SetUp() override {
        base::setClock(std::make_shared<base::ManualClock>(100.0));
        base::RunLoop::main().reset();
        LocationManager::resetScript();
        Geocoder::resetTable();
        manager_->setDelegate(log_);
    }
    void TearDown() override {
        LocationManager::resetScript();
        Geocoder::resetTable();
        base::RunLoop::main().reset();
        base::setClock(nullptr);
    }
    // The manager holds its delegate weakly, so this member is what keeps the log alive.
    std::shared_ptr<Log> log_ = std::make_shared<Log>();
    // Has to be a shared_ptr: the manager's callbacks go through weak_from_this, which would be
    // empty otherwise.
    std::shared_ptr<LocationManager> manager_ = std::make_shared<LocationManager>();
};

TEST_F(LocationTest, DistancesFollowTheEarthsSurface) {
    const Location a({39.9087, 116.3975});
    // One degree of latitude is the radius times pi / 180, about 111,195 m.
    EXPECT_NEAR(a.distanceFromLocation(Location({40.9087, 116.3975})), 111195, 5);
    // Half way round the earth, where h reaches 1. Pi times the radius is about 20,015,114 m, 27 m
    // from this figure and within the tolerance.
    EXPECT_NEAR(Location({0, 0}).distanceFromLocation(Location({0, 180})), 20015087, 50);
    EXPECT_DOUBLE_EQ(a.distanceFromLocation(a), 0);
    EXPECT_TRUE((LocationCoordinate2D{-90, 180}).isValid());
    EXPECT_FALSE((LocationCoordinate2D{90.01, 0}).isValid());
    EXPECT_FALSE((LocationCoordinate2D{0, -180.5}).isValid());
}

TEST_F(LocationTest, AskingFirstThenScriptedPositionsArriveOnTheClockThroughTheDistanceFilter) {
    LocationManager::Script s;
    s.positions = {{1.0, {39.9000, 116.4000}}, {2.0, {39.9001, 116.4000}}, {3.0, {39.9100, 116.4000}}};
    LocationManager::setScript(s);
    EXPECT_EQ(LocationManager::authorizationStatus(), AuthorizationStatus::NotDetermined);
    // Returns without timers or an error, which is why the start has to be repeated after the
    // answer.
    manager_->startUpdatingLocation();  // waits for the user's answer
    manager_->requestWhenInUseAuthorization();
    // The script already holds the answer, but the delegate hears of it only when the loop runs.
    EXPECT_TRUE(log_->events.empty());
    base::RunLoop::main().runUntilIdle();
    // 4 is AuthorizedWhenInUse, the script's default answer.
    EXPECT_EQ(log_->events, std::vector<std::string>{"status 4"});
    manager_->distanceFilter = 200;
    manager_->startUpdatingLocation();
    // Stops just short of the first position at 1.0, so the log still holds only the status.
    base::RunLoop::main().advance(0.9);
    EXPECT_EQ(log_->events.size(), 1u);
    // Runs past the last position at 3.0, which lies about 1.1 km from the first and so passes the
    // filter of 200.
    base::RunLoop::main().advance(5);
    // The second position is 11 m from the first: filtered out.
    EXPECT_EQ(log_->events,
              (std::vector<std::string>{"status 4", "at 39.9000,116.4000 t=1.0", "at 39.9100,116.4000 t=3.0"}));
    manager_->stopUpdatingLocation();
    EXPECT_FALSE(manager_->isUpdating());
}

TEST_F(LocationTest, ADenialIsReportedAndNothingMoves) {
    LocationManager::Script s;
    s.answer = AuthorizationStatus::Denied;
    s.positions = {{0.5, {39.9, 116.4}}};
    LocationManager::setScript(s);
    manager_->requestWhenInUseAuthorization();
    // The status is already Denied here, so this call returns early and "status 2" appears once.
    manager_->requestWhenInUseAuthorization();  // asked once only
    base::RunLoop::main().runUntilIdle();
    manager_->startUpdatingLocation();
    // Well past the scripted 0.5 seconds, to show that a refused start set no timer.
    base::RunLoop::main().advance(2);
    EXPECT_EQ(log_->events, (std::vector<std::string>{"status 2", "fail 1"}));
}

TEST_F(LocationTest, TheGeocoderNamesNearbyPlacesNearestFirst) {
    // "far" is about 5.6 km away, outside kRadius. "near" (11 m) is listed before "nearer" (1 m),
    // so the expected order appears only if the results are sorted.
    Geocoder::setTable({{"far", Location({39.95, 116.40})},
                        {"near", Location({39.9001, 116.4})},
                        {"nearer", Location({39.90001, 116.4})}});
    Geocoder geocoder;
    std::vector<std::string> names;
    std::optional<base::Error> error;
    // Each answer replaces the previous one. The captured variables must outlive the loop run that
    // calls this.
    auto collect = [&](const std::vector<Placemark>& p, const std::optional<base::Error>& e) {
        names.clear();
        for (auto& m : p) names.push_back(m.name);
        error = e;
    };
    geocoder.reverseGeocodeLocation(Location({39.9, 116.4}), collect);
    // Still empty because the answer is posted, not given during the call.
    EXPECT_TRUE(names.empty());
    base::RunLoop::main().runUntilIdle();
    EXPECT_EQ(names, (std::vector<std::string>{"nearer", "near"}));
    EXPECT_FALSE(error);

    geocoder.reverseGeocodeLocation(Location({10, 10}), collect);
    base::RunLoop::main().runUntilIdle();
    EXPECT_TRUE(names.empty());
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, Geocoder::kNoResultCode);

    // The position has places near it, so error 2 can come only from the planned failure; the
    // lookup after it finds both places again, as the failure is used once.
    Geocoder::failNextLookup(base::fail("network", 2));
    geocoder.reverseGeocodeLocation(Location({39.9, 116.4}), collect);
    base::RunLoop::main().runUntilIdle();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, 2);
    geocoder.reverseGeocodeLocation(Location({39.9, 116.4}), collect);
    base::RunLoop::main().runUntilIdle();
    EXPECT_EQ(names.size(), 2u);
}

}  // namespace
}  // namespace device
