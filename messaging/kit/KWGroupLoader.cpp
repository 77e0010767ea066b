/*
 * Looks a group up in the kit's cache and, on a miss, asks the application's group source and
 * passes the answer to the observer that asked. The answer travels through the shared notification
 * center under names built from the observer's address, so two waiting screens do not hear each
 * other's results. A cached record is returned at once, without a call to the observer.
 */
#include "messaging/kit/KWGroupLoader.h"

#include "messaging/kit/KWGroupCache.h"
#include "messaging/kit/KWIM.h"
#include "platform/base/NotificationCenter.h"

namespace {

std::string hashOf(const void* observer) { return std::to_string(reinterpret_cast<long>(observer)); }

}  // namespace

KWGroupLoader& KWGroupLoader::shareInstance() {
    // Never destroyed: the engine's threads may still reach it while the process exits.
    static auto* loader = new KWGroupLoader();
    return *loader;
}

std::string KWGroupLoader::loadedName(const void* observer) { return "kGroupNotificationLoaded-" + hashOf(observer); }

std::string KWGroupLoader::failedName(const void* observer) {
    return "kGroupNotificationLoadFailed-" + hashOf(observer);
}

std::shared_ptr<KWGroup> KWGroupLoader::loadGroupByGroupId(const std::optional<std::string>& groupId,
                                                           KWGroupLoaderObserver* observer) {
    if (!groupId) return nullptr;
    if (auto found = KWGroupCache::shareInstace().getGroupByGroupId(groupId)) return found;
    auto& center = base::NotificationCenter::shared();
    if (observer) {
        // Registrations from an earlier miss go first; otherwise a second load by the same
        // observer would bring it two calls for one answer.
        center.removeObserver(observer, loadedName(observer));
        center.removeObserver(observer, failedName(observer));
        center.addObserver(observer, loadedName(observer), nullptr, [observer](const base::Notification& n) {
            observer->groupDidLoad(std::static_pointer_cast<KWGroup>(n.object));
        });
        center.addObserver(observer, failedName(observer), nullptr, [observer](const base::Notification& n) {
            observer->groupFailToLoad(std::static_pointer_cast<KWGroup>(n.object));
        });
    }
    if (auto source = KWIM::sharedKWIM()->groupInfoDataSource()) {
        // The completion uses the observer's pointer merely to build the name, so an answer that
        // comes after removeObserver finds no registration.
        source->getGroupInfoWithGroupId(*groupId, [id = *groupId, observer](std::shared_ptr<KWGroup> group) {
            if (group) {
                KWGroupCache::shareInstace().insertOrUpdateGroup(group, id);
                base::NotificationCenter::shared().post(loadedName(observer), group);
            } else {
                base::NotificationCenter::shared().post(
                    failedName(observer), std::make_shared<KWGroup>(KWGroup{id, std::nullopt, std::nullopt}));
            }
        });
    }
    return nullptr;
}

// The registered handlers hold a raw pointer, so an observer that has loaded must call this before
// it is destroyed.
void KWGroupLoader::removeObserver(KWGroupLoaderObserver* observer) {
    base::NotificationCenter::shared().removeObserver(observer, loadedName(observer));
    base::NotificationCenter::shared().removeObserver(observer, failedName(observer));
}
