/*
 * Keeps user records in a map that is touched only by blocks on one serial queue. A fetch reads
 * the map and, on a miss, asks the application's source, whose answer comes back through
 * insertOrUpdateUserInfo. As the queue runs its blocks in order, a read that follows a store from
 * the same thread sees it.
 */
#include "messaging/kit/KWUserInfoCache.h"

#include "messaging/kit/KWIM.h"
#include "platform/base/Log.h"

namespace {

void reportReentry(const char* what) {
    base::log(base::LogLevel::Error,
              std::string("KWUserInfoCache: ") + what + " called from its own queue; answered as a miss");
}

}  // namespace

KWUserInfoCache& KWUserInfoCache::sharedCache() {
    // Never destroyed: other threads may still call it while the process exits.
    static auto* cache = new KWUserInfoCache();
    return *cache;
}

KWUserInfoCache::KWUserInfoCache() : queue_(base::DispatchQueue::serial("com.kestwin.userInfoQueue")) {}

void KWUserInfoCache::insertOrUpdateUserInfo(std::shared_ptr<KWUserInfo> info,
                                             const std::optional<std::string>& userId) {
    // A null record does not erase an entry; storing under a known id replaces its record.
    if (!info || !userId) return;
    queue_->async([this, info = std::move(info), id = *userId] { cacheDictionary_[id] = info; });
}

std::shared_ptr<KWUserInfo> KWUserInfoCache::cachedUserInfo(const std::string& userId) {
    std::shared_ptr<KWUserInfo> found;
    if (!queue_->sync([&] {
            auto it = cacheDictionary_.find(userId);
            if (it != cacheDictionary_.end()) found = it->second;
        })) {
        reportReentry("a read");
        return nullptr;
    }
    return found;
}

std::shared_ptr<KWUserInfo> KWUserInfoCache::fetchUserInfo(const std::optional<std::string>& userId) {
    if (!userId) return nullptr;
    // Checked here as well as in cachedUserInfo, whose refusal looks like a plain miss and would
    // send a request to the source.
    if (queue_->isCurrent()) {
        reportReentry("fetchUserInfo");
        return nullptr;
    }
    if (auto found = cachedUserInfo(*userId)) return found;
    if (auto source = KWIM::sharedKWIM()->userInfoDataSource()) {
        source->getUserInfoWithUserId(*userId, [this, id = *userId](std::shared_ptr<KWUserInfo> info) {
            // The record is stored under the requested id, whatever id it carries itself; one
            // without an id is dropped.
            if (info && info->userId) insertOrUpdateUserInfo(info, id);
        });
    }
    return nullptr;
}

void KWUserInfoCache::clearCache() {
    if (!queue_->sync([&] { cacheDictionary_.clear(); })) reportReentry("clearCache");
}
