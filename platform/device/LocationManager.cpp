/*
 * Plays location services from one process-wide script, filled from the configuration on first
 * use. A permission request writes the answer into the script and posts the status change; a start
 * checks that status, then sets one timer per position, each ending in deliver. A start made
 * before the answer leaves nothing pending, so the caller must start again afterwards. Tasks and
 * timers hold the manager weakly, so it must be owned by a shared_ptr for reports to arrive.
 */
#include "platform/device/LocationManager.h"

#include <cstdlib>
#include <mutex>
#include <optional>

#include "platform/base/Clock.h"
#include "platform/base/Config.h"
#include "platform/base/RunLoop.h"

namespace device {

namespace {

// The sample kindergarten's street.
constexpr LocationCoordinate2D kDefaultPosition{39.9087, 116.3975};

std::mutex gLocationMutex;
std::optional<LocationManager::Script> gScript;  // guarded by gLocationMutex

LocationManager::Script fromConfig() {
    LocationManager::Script s;
    const std::string value = base::Config::shared().get("location");
    LocationCoordinate2D where = kDefaultPosition;
    if (value == "denied") {
        // Only the answer changes: the status stays NotDetermined until the app asks.
        s.answer = AuthorizationStatus::Denied;
    } else if (auto comma = value.find(','); comma != std::string::npos) {
        LocationCoordinate2D c{std::atof(value.substr(0, comma).c_str()), std::atof(value.substr(comma + 1).c_str())};
        // Out-of-range values such as "95,10" leave the default position in place.
        if (c.isValid()) where = c;
    }
    s.positions.push_back({0.5, where});
    return s;
}

}  // namespace

LocationManager::Script LocationManager::script() {
    std::lock_guard lock(gLocationMutex);
    if (!gScript) gScript = fromConfig();
    return *gScript;
}

void LocationManager::setScript(const Script& script) {
    std::lock_guard lock(gLocationMutex);
    gScript = script;
}

void LocationManager::resetScript() {
    std::lock_guard lock(gLocationMutex);
    gScript.reset();
}

AuthorizationStatus LocationManager::authorizationStatus() { return script().status; }

LocationManager::~LocationManager() {
    for (auto& t : timers_) t->invalidate();
}

void LocationManager::requestWhenInUseAuthorization() {
    Script s = script();
    if (s.status != AuthorizationStatus::NotDetermined) return;
    {
        std::lock_guard lock(gLocationMutex);
        // Stored before the post, so a second request already returns at the check above and the
        // user is asked once.
        gScript->status = s.answer;
    }
    std::weak_ptr<LocationManager> weak = weak_from_this();
    base::RunLoop::main().post([weak, answer = s.answer] {
        auto self = weak.lock();
        if (!self) return;
        if (auto d = self->delegate_.lock()) d->didChangeAuthorizationStatus(*self, answer);
    });
}

void LocationManager::startUpdatingLocation() {
    // A second start would otherwise schedule every position twice.
    if (updating_) return;
    std::weak_ptr<LocationManager> weak = weak_from_this();
    const Script s = script();
    if (s.status != AuthorizationStatus::AuthorizedAlways && s.status != AuthorizationStatus::AuthorizedWhenInUse) {
        if (s.status == AuthorizationStatus::NotDetermined) return;  // waits for the answer
        base::RunLoop::main().post([weak] {
            auto self = weak.lock();
            if (!self) return;
            if (auto d = self->delegate_.lock())
                d->didFailWithError(*self, base::fail("location access denied", kDeniedErrorCode));
        });
        return;
    }
    updating_ = true;
    for (const auto& p : s.positions) {
        // Delays all count from the start, not from the previous position: 1 and 2 arrive one
        // second apart. Negative ones are raised to zero.
        timers_.push_back(base::Timer::scheduled(std::max(0.0, p.after), false, [weak, c = p.coordinate](base::Timer&) {
            if (auto self = weak.lock()) self->deliver(c);
        }));
    }
}

void LocationManager::stopUpdatingLocation() {
    // last_ survives a stop, so after a restart the distance filter still compares with the last
    // reported position.
    updating_ = false;
    for (auto& t : timers_) t->invalidate();
    timers_.clear();
}

void LocationManager::deliver(LocationCoordinate2D coordinate) {
    // kAccuracyBest is -1 and so yields 10, while kAccuracyKilometer yields 1000.
    Location next(coordinate, base::clock().now(), desiredAccuracy > 0 ? desiredAccuracy : 10);
    // Movements shorter than the distance filter are not reported.
    if (last_ && distanceFilter > 0 && next.distanceFromLocation(*last_) < distanceFilter) return;
    // Moves only when a report goes out, so small steps add up: with a filter of 200, two steps of
    // 150 m in one direction hold back the first and report the second.
    last_ = next;
    if (auto d = delegate_.lock()) d->didUpdateLocations(*this, {next});
}

}  // namespace device
