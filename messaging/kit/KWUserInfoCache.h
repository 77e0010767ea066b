// KWUserInfoCache: the kit's in-memory cache of the user records the application
// answered, keyed by the id under which they were stored. The dictionary is touched
// only on the serial queue "com.kestwin.userInfoQueue": stores are queued, reads and
// clearing wait for the queue. A read made from the queue itself would wait for ever;
// it is refused, logged, and answered as a miss. sharedCache() lives for the process;
// any thread may call it.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "messaging/client/KWUserInfo.h"
#include "platform/base/DispatchQueue.h"

class KWUserInfoCache {
public:
    static KWUserInfoCache& sharedCache();
    KWUserInfoCache();

    void insertOrUpdateUserInfo(std::shared_ptr<KWUserInfo> info, const std::optional<std::string>& userId);
    // A miss asks the application's user source; its answer is stored for the next
    // read (so this call still answers nothing).
    std::shared_ptr<KWUserInfo> fetchUserInfo(const std::optional<std::string>& userId);
    // The entry alone, without asking the application.
    std::shared_ptr<KWUserInfo> cachedUserInfo(const std::string& userId);
    void clearCache();

    const std::shared_ptr<base::DispatchQueue>& queue() const { return queue_; }

private:
    std::shared_ptr<base::DispatchQueue> queue_;
    std::map<std::string, std::shared_ptr<KWUserInfo>> cacheDictionary_;
};
