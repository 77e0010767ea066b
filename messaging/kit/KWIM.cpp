#include "messaging/kit/KWIM.h"

#include "platform/base/DispatchQueue.h"
#include "platform/base/NotificationCenter.h"

namespace {

std::mutex& sharedMutex() {
    static std::mutex m;
    return m;
}

std::shared_ptr<KWIM>& kitSlot() {
    static std::shared_ptr<KWIM> kit;
    return kit;
}

}  // namespace

std::shared_ptr<KWIM> KWIM::sharedKWIM() {
    std::lock_guard lock(sharedMutex());
    auto& slot = kitSlot();
    if (!slot) slot = std::make_shared<KWIM>();
    return slot;
}

void KWIM::setShared(std::shared_ptr<KWIM> kit) {
    std::lock_guard lock(sharedMutex());
    kitSlot() = std::move(kit);
}

void KWIM::initWithAppKey(const std::string& appKey) {
    auto client = KWIMClient::sharedKWIMClient();
    client->init(appKey);
    client->setReceiveMessageDelegate(std::static_pointer_cast<KWIMClientReceiveMessageDelegate>(shared_from_this()),
                                      nullptr);
    client->setKWConnectionStatusChangeDelegate(
        std::static_pointer_cast<KWConnectionStatusChangeDelegate>(shared_from_this()));
}

void KWIM::connectWithToken(const std::string& token, std::function<void(const std::string&)> success,
                            std::function<void(int)> error, std::function<void()> tokenIncorrect) {
    KWIMClient::sharedKWIMClient()->connectWithToken(token, std::move(success), std::move(error),
                                                     std::move(tokenIncorrect));
}

void KWIM::setUserInfoDataSource(std::weak_ptr<KWIMUserInfoDataSource> source) {
    std::lock_guard lock(mutex_);
    dataSource_ = std::move(source);
}

void KWIM::setConnectionStatusDelegate(std::weak_ptr<KWIMConnectionStatusDelegate> delegate) {
    std::lock_guard lock(mutex_);
    statusDelegate_ = std::move(delegate);
}

void KWIM::refreshUserInfoCache(const KWUserInfo& info, const std::string& userId) {
    std::lock_guard lock(mutex_);
    userCache_[userId] = info;
}

std::optional<KWUserInfo> KWIM::cachedUserInfo(const std::string& userId) const {
    std::lock_guard lock(mutex_);
    auto it = userCache_.find(userId);
    if (it == userCache_.end()) return std::nullopt;
    return it->second;
}

void KWIM::logout() { KWIMClient::sharedKWIMClient()->logout(); }

int KWIM::getConnectionStatus() const { return KWIMClient::sharedKWIMClient()->getConnectionStatus(); }

void KWIM::onReceived(std::shared_ptr<KWMessage> message, int left, std::shared_ptr<void>) {
    base::NotificationCenter::shared().post(kKWKitDispatchMessageNotification, message, {{"left", left}});
}

void KWIM::onConnectionStatusChanged(int status) {
    std::shared_ptr<KWIMConnectionStatusDelegate> delegate;
    {
        std::lock_guard lock(mutex_);
        delegate = statusDelegate_.lock();
    }
    base::NotificationCenter::shared().post(kKWKitDispatchConnectionStatusChangedNotification,
                                            std::make_shared<int>(status));
    if (delegate) delegate->onKWIMConnectionStatusChanged(status);
}
