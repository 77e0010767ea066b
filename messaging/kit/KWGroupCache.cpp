/*
 * Keeps groups by id in one process-wide map that is touched only on a serial queue. Inserts are
 * queued and return at once, while reads and clears wait their turn, so a read sees the inserts
 * queued before it.
 */
#include "messaging/kit/KWGroupCache.h"

#include "platform/base/Log.h"

KWGroupCache& KWGroupCache::shareInstace() {
    // Never destroyed: the engine's threads may still reach it while the process exits.
    static auto* cache = new KWGroupCache();
    return *cache;
}

KWGroupCache::KWGroupCache() : queue_(base::DispatchQueue::serial("com.kestwin.groupInfoQueue")) {}

void KWGroupCache::insertOrUpdateGroup(std::shared_ptr<KWGroup> group, const std::optional<std::string>& groupId) {
    if (!group || !groupId) return;
    queue_->async([this, group = std::move(group), id = *groupId] { groupDictionary_[id] = group; });
}

std::shared_ptr<KWGroup> KWGroupCache::getGroupByGroupId(const std::optional<std::string>& groupId) {
    if (!groupId) return nullptr;
    std::shared_ptr<KWGroup> found;
    // sync returns false when called from this same queue, where waiting would never end. The
    // caller gets nullptr, as for an unknown id; only the log tells them apart.
    if (!queue_->sync([&] {
            auto it = groupDictionary_.find(*groupId);
            if (it != groupDictionary_.end()) found = it->second;
        })) {
        base::log(base::LogLevel::Error, "KWGroupCache: a read called from its own queue; answered as a miss");
        return nullptr;
    }
    return found;
}

void KWGroupCache::clearCache() {
    if (!queue_->sync([&] { groupDictionary_.clear(); }))
        base::log(base::LogLevel::Error, "KWGroupCache: clearCache called from its own queue; nothing cleared");
}
