/*
 * Plays the messaging kit and its client from results scripted in memory, so a connect ends as the
 * test chose beforehand. A connect copies the scripted result under the mutex, then passes it to
 * the callbacks through the main or a global queue; user lookups go through a cache that the data
 * source fills. The mutex is not recursive, so callbacks, delegates and the data source are called
 * with it released and may call back into the same object. Queued blocks hold a plain `this`: a
 * fake must outlive them.
 */
#include "app/testing/FakeMessagingKit.h"

#include "platform/base/DispatchQueue.h"
#include "platform/base/NotificationCenter.h"
#include "platform/base/Text.h"
#include "platform/base/UserDefaults.h"

namespace app {

// The script is not used up by a connect: later connects with other tokens succeed with this id
// until a new script is set.
void FakeKWIM::scriptConnectSuccess(std::string userId) {
    std::lock_guard lock(mutex_);
    nextUserId_ = std::move(userId);
}

// Clearing the id is what selects failure, as a connect reads the code only when no id is set.
void FakeKWIM::scriptConnectError(int code) {
    std::lock_guard lock(mutex_);
    nextUserId_.reset();
    nextError_ = code;
}

void FakeKWIM::initWithAppKey(const std::string& appKey) {
    std::lock_guard lock(mutex_);
    appKey_ = appKey;
}

void FakeKWIM::connectWithToken(const std::string& token, std::function<void(const std::string&)> success,
                                std::function<void(int)> error, std::function<void()> tokenIncorrect) {
    auto global = base::DispatchQueue::global();
    // A token with blanks around it differs from its trimmed form (" tok " against "tok") and
    // fails here, before the script is read or the token kept.
    if (token.empty() || base::Text::trim(token) != token) {
        if (error) global->async([error] { error(kKWErrorInvalidArgument); });
        return;
    }
    std::optional<std::string> userId;
    int code;
    bool sameToken;
    {
        std::lock_guard lock(mutex_);
        // The kept token is the last one accepted. A failed connect keeps none, so its token can
        // be tried again, and logout empties it, so the same token can reconnect.
        sameToken = !token_.empty() && token == token_;
    }
    if (sameToken) {
        if (error) error(kKWErrorInvalidArgument);
        return;
    }
    {
        std::lock_guard lock(mutex_);
        userId = nextUserId_;
        code = nextError_;
        // Kept before success is reported, so a repeated connect is refused even while the first
        // callback is still queued.
        if (userId) token_ = token;
    }
    if (userId) {
        // The acknowledgement reaches the main queue first (status), then the
        // caller's block runs on a global queue.
        base::DispatchQueue::main()->async([this, global, success, id = *userId] {
            // Already on the main queue, reportStatus delivers in place, so the delegate has
            // returned before success is queued.
            reportStatus(KWConnectionStatusConnected);
            if (success) global->async([success, id] { success(id); });
        });
        return;
    }
    if (code == kKWErrorTokenIncorrect) {
        if (tokenIncorrect) global->async([tokenIncorrect] { tokenIncorrect(); });
        return;
    }
    // Falls through to the error callback as well. The two go to different queues, so either may
    // arrive first.
    if (code == kKWErrorKickedOffline) {
        base::DispatchQueue::main()->async([this] { reportStatus(KWConnectionStatusKickedOfflineByOtherClient); });
    }
    if (error) global->async([error, code] { error(code); });
}

void FakeKWIM::refreshUserInfoCache(const KWUserInfo& info, const std::string& userId) {
    std::lock_guard lock(mutex_);
    cache_[userId] = info;
}

void FakeKWIM::clearUserInfoCache() {
    std::lock_guard lock(mutex_);
    cache_.clear();
}

// Sets the status directly instead of through reportStatus, so neither the notification nor the
// delegate hears of it. The user cache and the script stay.
void FakeKWIM::logout() {
    std::lock_guard lock(mutex_);
    token_.clear();
    status_ = KWConnectionStatusSignOut;
}

// Even a source that answers inside the call only fills the cache: this lookup still returns
// nothing and the next one finds the record. A null answer is not cached, so the source is asked
// again.
std::optional<KWUserInfo> FakeKWIM::requestUserInfo(const std::string& userId) {
    if (auto cached = cachedUserInfo(userId)) return cached;
    if (auto source = userInfoDataSource()) {
        source->getUserInfoWithUserId(userId, [this, userId](std::shared_ptr<KWUserInfo> info) {
            if (!info) return;
            std::lock_guard lock(mutex_);
            cache_[userId] = *info;
        });
    }
    return std::nullopt;
}

std::optional<KWUserInfo> FakeKWIM::cachedUserInfo(const std::string& userId) const {
    std::lock_guard lock(mutex_);
    if (auto it = cache_.find(userId); it != cache_.end()) return it->second;
    return std::nullopt;
}

void FakeKWIM::deliverMessage(const KWMessage& message, int left) {
    base::NotificationCenter::shared().post(kKWKitDispatchMessageNotification, std::make_shared<KWMessage>(message),
                                            base::Json{{"left", left}});
}

void FakeKWIM::reportStatus(int status) {
    auto deliver = [this, status] {
        status_ = status;
        // As the kit does, a status other than a lost connection is posted at once.
        if (status != KWConnectionStatusUnknown && status != KWConnectionStatusUnconnected)
            base::NotificationCenter::shared().post(kKWKitDispatchConnectionStatusChangedNotification,
                                                    std::make_shared<int>(status));
        // The delegate hears every status, including the two withheld from the notification, and
        // hears it after the observers.
        if (auto delegate = connectionStatusDelegate()) delegate->onKWIMConnectionStatusChanged(status);
    };
    // From another thread the call returns before the status is stored, so status() may still give
    // the old value.
    if (base::DispatchQueue::currentLabel() == "main")
        deliver();
    else
        base::DispatchQueue::main()->async(deliver);
}

std::string FakeKWIM::appKey() const {
    std::lock_guard lock(mutex_);
    return appKey_;
}

std::string FakeKWIM::connectedToken() const {
    std::lock_guard lock(mutex_);
    return token_;
}

// No value counts as an empty token, which is also what a new client holds, so clearing a new
// client writes nothing. Storing under the lock keeps the settings and the field in the same order
// when threads compete.
void FakeKWIMClient::setDeviceToken(const std::optional<std::string>& value) {
    const std::string token = value.value_or("");
    std::lock_guard lock(mutex_);
    if (token == deviceToken_) return;
    deviceToken_ = token;
    base::UserDefaults::standard().set("kwDeviceToken", token);
}

std::string FakeKWIMClient::deviceToken() const {
    std::lock_guard lock(mutex_);
    return deviceToken_;
}

void FakeKWIMClient::addProfile(const std::string& userId, const std::string& name) {
    std::lock_guard lock(mutex_);
    profiles_[userId] = name;
}

void FakeKWIMClient::getUserInfo(const std::optional<std::string>& userId,
                                 std::function<void(std::shared_ptr<KWUserInfo>)> success, ErrorBlock error) {
    std::optional<std::string> name;
    {
        std::lock_guard lock(mutex_);
        if (auto it = profiles_.find(userId.value_or("")); it != profiles_.end()) name = it->second;
    }
    if (!name) {
        if (error) error(404);
        return;
    }
    if (success) success(std::make_shared<KWUserInfo>(userId, name, std::nullopt));
}

}  // namespace app
