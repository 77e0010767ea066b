// KWUserInfoLoader: how a cell or screen asks for a user record. A cached record is
// answered at once; on a miss the asker is registered as an observer under names of
// its own ("kUserInfoNotificationLoaded-<hash>", "kUserInfoNotificationLoadFailed-
// <hash>") and told when the application's user source answers. An observer stays
// registered (and hears its later requests too) until removeObserver, which it must
// call before it is destroyed. The shared loader lives for the process; loads run on
// the caller's thread, answers on the thread of the source's completion.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "messaging/client/KWUserInfo.h"

class KWUserInfoLoaderObserver {
public:
    virtual ~KWUserInfoLoaderObserver() = default;
    virtual void userInfoDidLoad(std::shared_ptr<KWUserInfo>) {}
    // The record holds only the requested id.
    virtual void userInfoFailToLoad(std::shared_ptr<KWUserInfo>) {}
};

class KWUserInfoLoader {
public:
    static KWUserInfoLoader& sharedUserInfoLoader();
    static std::string loadedName(const void* observer);
    static std::string failedName(const void* observer);

    std::shared_ptr<KWUserInfo> loadUserInfo(const std::optional<std::string>& userId,
                                             KWUserInfoLoaderObserver* observer);
    void removeObserver(KWUserInfoLoaderObserver* observer);
};
