// LocationManager: the location services. Positions come from a script that a run
// or a test sets (where the device is, and when it moves, on the platform clock);
// permission is scripted too: the status the app starts with and the answer the
// user gives when asked. Configuration key "location": "denied" (permission
// refused), or "latitude,longitude" for where the device stands (the default is the
// sample kindergarten's street).
//
// Reports reach the delegate (held weakly) on the main run loop. Main thread only;
// the script may be set from any thread in test set-up.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "platform/base/Result.h"
#include "platform/base/Timer.h"
#include "platform/device/Location.h"

namespace device {

class LocationManager;

enum class AuthorizationStatus {
    NotDetermined = 0,
    Restricted = 1,
    Denied = 2,
    AuthorizedAlways = 3,
    AuthorizedWhenInUse = 4
};

class LocationManagerDelegate {
public:
    virtual ~LocationManagerDelegate() = default;
    virtual void didUpdateLocations(LocationManager& /*manager*/, const std::vector<Location>& /*locations*/) {}
    virtual void didFailWithError(LocationManager& /*manager*/, const base::Error& /*error*/) {}
    virtual void didChangeAuthorizationStatus(LocationManager& /*manager*/, AuthorizationStatus /*status*/) {}
};

class LocationManager : public std::enable_shared_from_this<LocationManager> {
public:
    static constexpr int kDeniedErrorCode = 1;
    static constexpr double kAccuracyKilometer = 1000;
    static constexpr double kAccuracyBest = -1;
    static constexpr double kDistanceFilterNone = -1;

    struct ScriptedPosition {
        double after = 0;  // seconds after updates start
        LocationCoordinate2D coordinate;
    };
    struct Script {
        AuthorizationStatus status = AuthorizationStatus::NotDetermined;
        AuthorizationStatus answer = AuthorizationStatus::AuthorizedWhenInUse;  // when asked
        std::vector<ScriptedPosition> positions;
    };
    static Script script();
    static void setScript(const Script& script);
    // Back to what the configuration says (the permission decided so far is forgotten).
    static void resetScript();

    static AuthorizationStatus authorizationStatus();
    static bool locationServicesEnabled() { return true; }

    void setDelegate(std::weak_ptr<LocationManagerDelegate> d) { delegate_ = std::move(d); }
    double desiredAccuracy = kAccuracyBest;
    double distanceFilter = kDistanceFilterNone;  // metres

    // Asks the user (when not decided yet); the answer arrives as a status change.
    void requestWhenInUseAuthorization();
    // Without permission the delegate gets didFailWithError (kDeniedErrorCode).
    void startUpdatingLocation();
    void stopUpdatingLocation();
    bool isUpdating() const { return updating_; }
    // The newest position reported, if any.
    const std::optional<Location>& location() const { return last_; }

    ~LocationManager();

private:
    void deliver(LocationCoordinate2D coordinate);

    std::weak_ptr<LocationManagerDelegate> delegate_;
    bool updating_ = false;
    std::vector<std::shared_ptr<base::Timer>> timers_;
    std::optional<Location> last_;
};

}  // namespace device
