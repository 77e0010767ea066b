/*
 * Hands out one process-wide monitor and posts its status writes.
 */
#include "messaging/client/KWReachability.h"

#include "platform/base/NotificationCenter.h"

std::shared_ptr<KWReachability> KWReachability::reachabilityForInternetConnection() {
    // One network, so every monitor shares its state.
    static auto shared = std::make_shared<KWReachability>();
    return shared;
}

void KWReachability::setStatus(int status) {
    // Stored first, so observers reading the monitor find the new status.
    status_.store(status);
    base::NotificationCenter::shared().post(kKWNetworkReachabilityChangedNotification, shared_from_this());
}
