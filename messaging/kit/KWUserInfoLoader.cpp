/*
 * Answers from the cache when it can; otherwise it registers the observer, asks the application's
 * source and returns nothing. The source's answer is stored in the cache and then posted under
 * names built from the observer's address, so observers waiting at the same time hear only their
 * own requests.
 */
#include "messaging/kit/KWUserInfoLoader.h"

#include "messaging/kit/KWIM.h"
#include "messaging/kit/KWUserInfoCache.h"
#include "platform/base/NotificationCenter.h"

namespace {

std::string userObserverHash(const void* observer) { return std::to_string(reinterpret_cast<long>(observer)); }

}  // namespace

KWUserInfoLoader& KWUserInfoLoader::sharedUserInfoLoader() {
    // Never destroyed: other threads may still call it while the process exits.
    static auto* loader = new KWUserInfoLoader();
    return *loader;
}

std::string KWUserInfoLoader::loadedName(const void* observer) {
    return "kUserInfoNotificationLoaded-" + userObserverHash(observer);
}

std::string KWUserInfoLoader::failedName(const void* observer) {
    return "kUserInfoNotificationLoadFailed-" + userObserverHash(observer);
}

std::shared_ptr<KWUserInfo> KWUserInfoLoader::loadUserInfo(const std::optional<std::string>& userId,
                                                           KWUserInfoLoaderObserver* observer) {
    if (!userId) return nullptr;
    if (auto found = KWUserInfoCache::sharedCache().fetchUserInfo(userId)) return found;
    auto& center = base::NotificationCenter::shared();
    if (observer) {
        // Removing first keeps one registration per name; without it, a second load by the same
        // observer would deliver each answer twice.
        center.removeObserver(observer, loadedName(observer));
        center.removeObserver(observer, failedName(observer));
        // Registration comes before the request because the source may answer before its call
        // returns.
        center.addObserver(observer, loadedName(observer), nullptr, [observer](const base::Notification& n) {
            observer->userInfoDidLoad(std::static_pointer_cast<KWUserInfo>(n.object));
        });
        center.addObserver(observer, failedName(observer), nullptr, [observer](const base::Notification& n) {
            observer->userInfoFailToLoad(std::static_pointer_cast<KWUserInfo>(n.object));
        });
    }
    if (auto source = KWIM::sharedKWIM()->userInfoDataSource()) {
        // The pointer only forms the names here. After removeObserver, or with a null observer, a
        // good answer is still cached but finds no registration made by this request.
        source->getUserInfoWithUserId(*userId, [id = *userId, observer](std::shared_ptr<KWUserInfo> info) {
            if (info && info->userId) {
                // Stored before the post, so an observer that reads the cache from its callback
                // finds the record.
                KWUserInfoCache::sharedCache().insertOrUpdateUserInfo(info, id);
                base::NotificationCenter::shared().post(loadedName(observer), info);
            } else {
                // A null record and one without an id both count as failure.
                base::NotificationCenter::shared().post(failedName(observer),
                                                        std::make_shared<KWUserInfo>(id, std::nullopt, std::nullopt));
            }
        });
    }
    return nullptr;
}

void KWUserInfoLoader::removeObserver(KWUserInfoLoaderObserver* observer) {
    base::NotificationCenter::shared().removeObserver(observer, loadedName(observer));
    base::NotificationCenter::shared().removeObserver(observer, failedName(observer));
}
