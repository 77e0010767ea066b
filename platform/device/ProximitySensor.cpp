/*
 * Keeps two flags and reports near only while both are set; each setter hands update() its new
 * value together with the other flag's current one.
 */
#include "platform/device/ProximitySensor.h"

#include "platform/base/NotificationCenter.h"

namespace device {

ProximitySensor& ProximitySensor::shared() {
    // Never destroyed: other threads may still call it while the process exits.
    static auto* sensor = new ProximitySensor();
    return *sensor;
}

void ProximitySensor::setMonitoringEnabled(bool enabled) {
    std::unique_lock lock(mutex_);
    const bool near = near_;
    lock.unlock();
    update(enabled, near);
}

bool ProximitySensor::monitoringEnabled() const {
    std::lock_guard lock(mutex_);
    return monitoring_;
}

bool ProximitySensor::proximityState() const {
    std::lock_guard lock(mutex_);
    return monitoring_ && near_;
}

void ProximitySensor::setNear(bool near) {
    std::unique_lock lock(mutex_);
    const bool monitoring = monitoring_;
    lock.unlock();
    update(monitoring, near);
}

void ProximitySensor::reset() {
    std::lock_guard lock(mutex_);
    // Clears both flags without posting, even if the reported state was near.
    monitoring_ = near_ = false;
}

void ProximitySensor::update(bool monitoring, bool near) {
    bool changed;
    {
        std::lock_guard lock(mutex_);
        // Compares the reported state, not the flags: something coming near while monitoring is
        // off posts nothing, but switching monitoring on with it still near does.
        changed = (monitoring_ && near_) != (monitoring && near);
        monitoring_ = monitoring;
        near_ = near;
    }
    // Posted outside the lock: observers read the state back.
    if (changed) base::NotificationCenter::shared().post(kProximityStateDidChangeNotification);
}

}  // namespace device
