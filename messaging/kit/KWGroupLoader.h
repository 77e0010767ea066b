// KWGroupLoader: how a cell or screen asks for a group record; as KWUserInfoLoader,
// under the names "kGroupNotificationLoaded-<hash>" and "kGroupNotificationLoadFailed-
// <hash>". A miss asks the application's group source once. The shared loader lives
// for the process; loads run on the caller's thread, answers on the thread of the
// source's completion.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "messaging/client/KWGroup.h"

class KWGroupLoaderObserver {
public:
    virtual ~KWGroupLoaderObserver() = default;
    virtual void groupDidLoad(std::shared_ptr<KWGroup>) {}
    // The record holds only the requested id.
    virtual void groupFailToLoad(std::shared_ptr<KWGroup>) {}
};

class KWGroupLoader {
public:
    static KWGroupLoader& shareInstance();
    static std::string loadedName(const void* observer);
    static std::string failedName(const void* observer);

    std::shared_ptr<KWGroup> loadGroupByGroupId(const std::optional<std::string>& groupId,
                                                KWGroupLoaderObserver* observer);
    void removeObserver(KWGroupLoaderObserver* observer);
};
