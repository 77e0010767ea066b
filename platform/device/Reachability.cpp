/*
 * Keeps one process-wide network status behind a mutex, with weak references to the monitors that
 * asked to hear of changes. Starting a notifier adds a monitor to that list; setting a different
 * status walks the list and posts one notification for each monitor still alive. Reads go to the
 * same shared status, so all monitors give the same answer.
 */
#include "platform/device/Reachability.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "platform/base/NotificationCenter.h"

namespace device {

namespace {

struct Registry {
    std::mutex mutex;
    NetworkStatus status = ReachableViaWiFi;
    std::vector<std::weak_ptr<Reachability>> notifiers;
};

Registry& registry() {
    static Registry r;
    return r;
}

}  // namespace

std::shared_ptr<Reachability> Reachability::reachabilityForInternetConnection() {
    return std::shared_ptr<Reachability>(new Reachability());
}

Reachability::~Reachability() {
    // Expired entries are dropped when the status next changes.
}

NetworkStatus Reachability::currentReachabilityStatus() const { return simulatedStatus(); }

bool Reachability::startNotifier() {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    // The flag keeps a repeated start from adding a second entry, which would post twice per
    // change.
    if (!notifying_) r.notifiers.push_back(weak_from_this());
    notifying_ = true;
    return true;
}

void Reachability::stopNotifier() {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    notifying_ = false;
    std::erase_if(r.notifiers, [this](const std::weak_ptr<Reachability>& w) {
        auto s = w.lock();
        return !s || s.get() == this;
    });
}

void Reachability::setSimulatedStatus(NetworkStatus status) {
    std::vector<std::shared_ptr<Reachability>> targets;
    {
        Registry& r = registry();
        std::lock_guard lock(r.mutex);
        if (r.status == status) return;
        r.status = status;
        std::erase_if(r.notifiers, [](const std::weak_ptr<Reachability>& w) { return w.expired(); });
        for (auto& w : r.notifiers) {
            if (auto s = w.lock()) targets.push_back(std::move(s));
        }
    }
    // Posted after the lock is released, since an observer that reads the status locks the same
    // non-recursive mutex. The strong references keep each monitor alive until its post.
    for (auto& t : targets) base::NotificationCenter::shared().post(kReachabilityChangedNotification, t);
}

NetworkStatus Reachability::simulatedStatus() {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    return r.status;
}

}  // namespace device
