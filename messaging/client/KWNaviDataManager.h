// KWNaviDataManager: keeps the latest navigation data: decodes each reply the engine
// hands on, stores the raw text under "KW_NAVIDATAINFO_KEY" for the next start and
// tells its observers (location sharing) synchronously. One per process; any thread
// (the engine's channel thread delivers, the facade reads): the data is swapped
// under a lock and handed out as a shared snapshot.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "messaging/client/KWNaviDataInfo.h"

inline constexpr const char* kKWNaviDataInfoKey = "KW_NAVIDATAINFO_KEY";

class KWNaviObserver {
public:
    virtual ~KWNaviObserver() = default;
    virtual void OnNaviDataRefresh(std::shared_ptr<const KWNaviDataInfo> data) = 0;
};

class KWNaviDataManager {
public:
    static KWNaviDataManager& sharedInstance();

    void OnNaviData(const std::string& xml);
    // The data in memory, else the stored reply decoded once; null when neither.
    std::shared_ptr<const KWNaviDataInfo> getNaviData();
    // Observers are kept (the same one may be added twice).
    void addNaviObserver(std::shared_ptr<KWNaviObserver> observer);
    void removeNaviObserver(const KWNaviObserver* observer);
    // Forgets the data in memory (tests that start over).
    void resetForTesting();
    // Holds the given data, as a decoded reply would leave it (tests that switch on
    // what no navigation reply here switches on, such as read receipts).
    void setNaviDataForTesting(std::shared_ptr<const KWNaviDataInfo> data);

private:
    KWNaviDataManager() = default;
    std::mutex mutex_;
    std::shared_ptr<const KWNaviDataInfo> naviData_;
    std::vector<std::shared_ptr<KWNaviObserver>> observers_;
};
