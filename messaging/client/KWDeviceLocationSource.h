// KWDeviceLocationSource: the device's location services as location sharing's
// position source: best accuracy, no distance filter, permission asked when not yet
// decided, updates only while authorised (a refusal reports nothing). Made on the
// main thread by the share that starts updates and used there; reports on main.
#pragma once

#include <memory>

#include "messaging/client/KWLocationSource.h"

namespace device {
class LocationManager;
}

class KWDeviceLocationSource : public KWLocationSource {
public:
    KWDeviceLocationSource();
    ~KWDeviceLocationSource() override;
    void start(Update update, Failure failure) override;
    void stop() override;

private:
    class Delegate;
    std::shared_ptr<device::LocationManager> manager_;
    std::shared_ptr<Delegate> delegate_;
};
