// KWGroupCache: the kit's in-memory cache of the group records the application
// answered, keyed by the id under which they were stored. The dictionary is touched
// only on the serial queue "com.kestwin.groupInfoQueue": stores are queued, reads and
// clearing wait for the queue. A read made from the queue itself is refused, logged,
// and answered as a miss. A miss never asks the application. shareInstace() lives
// for the process; any thread may call it.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "messaging/client/KWGroup.h"
#include "platform/base/DispatchQueue.h"

class KWGroupCache {
public:
    static KWGroupCache& shareInstace();
    KWGroupCache();

    void insertOrUpdateGroup(std::shared_ptr<KWGroup> group, const std::optional<std::string>& groupId);
    std::shared_ptr<KWGroup> getGroupByGroupId(const std::optional<std::string>& groupId);
    void clearCache();

    const std::shared_ptr<base::DispatchQueue>& queue() const { return queue_; }

private:
    std::shared_ptr<base::DispatchQueue> queue_;
    std::map<std::string, std::shared_ptr<KWGroup>> groupDictionary_;
};
