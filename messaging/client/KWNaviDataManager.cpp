/*
 * Holds the current navigation data as an immutable snapshot that is replaced whole, never edited,
 * so a reader keeps a consistent view while a new reply arrives. Memory is filled by a delivered
 * reply or, on the first read, from the stored text.
 */
#include "messaging/client/KWNaviDataManager.h"

#include <algorithm>

#include "platform/base/UserDefaults.h"

KWNaviDataManager& KWNaviDataManager::sharedInstance() {
    static KWNaviDataManager* manager = new KWNaviDataManager();
    return *manager;
}

void KWNaviDataManager::OnNaviData(const std::string& xml) {
    auto data = std::make_shared<const KWNaviDataInfo>(KWNaviDataInfo::decodeWithXmlString(xml));
    std::vector<std::shared_ptr<KWNaviObserver>> observers;
    {
        std::lock_guard lock(mutex_);
        naviData_ = data;
        observers = observers_;
    }
    auto& defaults = base::UserDefaults::standard();
    defaults.set(kKWNaviDataInfoKey, xml);
    defaults.synchronize();
    // Called from a copy with the lock released, so an observer may call back into the manager
    // without deadlock on mutex_. One removed in the meantime can still hear this refresh.
    for (auto& o : observers) o->OnNaviDataRefresh(data);
}

std::shared_ptr<const KWNaviDataInfo> KWNaviDataManager::getNaviData() {
    std::lock_guard lock(mutex_);
    if (naviData_) return naviData_;
    auto stored = base::UserDefaults::standard().string(kKWNaviDataInfoKey);
    if (!stored || stored->empty()) return nullptr;
    // Decoded with the lock held, so readers arriving together decode it once.
    naviData_ = std::make_shared<const KWNaviDataInfo>(KWNaviDataInfo::decodeWithXmlString(*stored));
    return naviData_;
}

void KWNaviDataManager::addNaviObserver(std::shared_ptr<KWNaviObserver> observer) {
    std::lock_guard lock(mutex_);
    observers_.push_back(std::move(observer));
}

void KWNaviDataManager::removeNaviObserver(const KWNaviObserver* observer) {
    std::lock_guard lock(mutex_);
    // One call removes every entry of this observer, even if it was added twice.
    std::erase_if(observers_, [&](const auto& o) { return o.get() == observer; });
}

void KWNaviDataManager::resetForTesting() {
    std::lock_guard lock(mutex_);
    naviData_.reset();
}

void KWNaviDataManager::setNaviDataForTesting(std::shared_ptr<const KWNaviDataInfo> data) {
    std::lock_guard lock(mutex_);
    naviData_ = std::move(data);
}
