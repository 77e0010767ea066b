/*
 * Passes device positions and errors to the two callbacks given to start. If permission is already
 * granted, updates begin at once; if it is undecided, it is requested and the delegate begins
 * updates when the grant arrives. Under other statuses start requests nothing and does not call
 * the failure callback itself.
 */
#include "messaging/client/KWDeviceLocationSource.h"

#include "platform/device/LocationManager.h"

namespace {

bool authorised(device::AuthorizationStatus s) {
    return s == device::AuthorizationStatus::AuthorizedAlways || s == device::AuthorizationStatus::AuthorizedWhenInUse;
}

void startTracking(device::LocationManager& manager) {
    auto status = device::LocationManager::authorizationStatus();
    if (status == device::AuthorizationStatus::NotDetermined)
        manager.requestWhenInUseAuthorization();
    else if (authorised(status))
        manager.startUpdatingLocation();
}

}  // namespace

class KWDeviceLocationSource::Delegate : public device::LocationManagerDelegate {
public:
    void didUpdateLocations(device::LocationManager&, const std::vector<device::Location>& locations) override {
        // Only the last location of a batch is passed on. The callback may be empty, because stop
        // clears it.
        if (locations.empty() || !update) return;
        const auto& l = locations.back();
        update(
            KWLocation{l.coordinate().latitude, l.coordinate().longitude, 0, l.horizontalAccuracy(), 0, l.timestamp()});
    }
    void didFailWithError(device::LocationManager&, const base::Error& error) override {
        if (failure) failure(error.message);
    }
    // This completes a start made before the user had decided.
    void didChangeAuthorizationStatus(device::LocationManager& manager, device::AuthorizationStatus status) override {
        if (status == device::AuthorizationStatus::NotDetermined)
            manager.requestWhenInUseAuthorization();
        else if (authorised(status))
            manager.startUpdatingLocation();
    }
    Update update;
    Failure failure;
};

KWDeviceLocationSource::KWDeviceLocationSource()
    : manager_(std::make_shared<device::LocationManager>()), delegate_(std::make_shared<Delegate>()) {
    manager_->desiredAccuracy = device::LocationManager::kAccuracyBest;
    manager_->distanceFilter = device::LocationManager::kDistanceFilterNone;
    manager_->setDelegate(delegate_);
}

KWDeviceLocationSource::~KWDeviceLocationSource() { stop(); }

void KWDeviceLocationSource::start(Update update, Failure failure) {
    // The callbacks are set before tracking begins, so the first position is not dropped.
    delegate_->update = std::move(update);
    delegate_->failure = std::move(failure);
    startTracking(*manager_);
}

void KWDeviceLocationSource::stop() {
    if (authorised(device::LocationManager::authorizationStatus())) manager_->stopUpdatingLocation();
    // Clearing both callbacks keeps events that still arrive from reaching the caller.
    delegate_->update = nullptr;
    delegate_->failure = nullptr;
}
