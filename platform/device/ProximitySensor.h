// ProximitySensor: the stand-in for the phone's proximity sensor, which tells when
// the phone is held to the ear. While monitoring is on, a change of the state posts
// kProximityStateDidChangeNotification (no object) through the notification centre;
// while it is off the state reads "not near", as on a phone.
//
// Nothing physical exists here: tests and the demo's scripts move an object near
// or away with setNear(). shared() lives for the process; every method may be
// called from any thread, and the notification is posted on the calling thread.
#pragma once

#include <mutex>

namespace device {

inline constexpr const char* kProximityStateDidChangeNotification = "DeviceProximityStateDidChange";

class ProximitySensor {
public:
    static ProximitySensor& shared();

    void setMonitoringEnabled(bool enabled);
    bool monitoringEnabled() const;
    // True while monitoring and something is near the screen.
    bool proximityState() const;

    // The world's side: something comes near the sensor or goes away.
    void setNear(bool near);
    // Monitoring off, nothing near (for tests).
    void reset();

private:
    // Applies a change and posts when the reported state changed.
    void update(bool monitoring, bool near);

    mutable std::mutex mutex_;  // guards both fields
    bool monitoring_ = false;
    bool near_ = false;
};

}  // namespace device
