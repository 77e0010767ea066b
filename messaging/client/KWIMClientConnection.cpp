// The facade's connection: the token, connecting and its acknowledgement, the
// engine's status codes told to the delegate, reconnecting with the retry series and
// the connect time-out, network changes, and the grace the engine keeps while the
// application is in the background.
#include "messaging/client/KWIMClient.h"

#include <algorithm>
#include <iterator>

#include "messaging/client/KWListeners.h"
#include "messaging/client/KWNaviDataManager.h"
#include "messaging/client/KWReachability.h"
#include "messaging/wire/ResultCodes.h"
#include "platform/base/Config.h"
#include "platform/base/DispatchQueue.h"
#include "platform/base/Log.h"
#include "platform/base/Timer.h"
#include "platform/base/UserDefaults.h"
#include "platform/ui/Application.h"

namespace {

std::string trimmedToken(const std::string& s) {
    const char* ws = " \t\r\n\v\f";
    auto b = s.find_first_not_of(ws);
    if (b == std::string::npos) return "";
    return s.substr(b, s.find_last_not_of(ws) - b + 1);
}

}  // namespace

void KWIMClient::tellDelegate(int status) {
    std::shared_ptr<KWConnectionStatusChangeDelegate> d;
    {
        std::lock_guard lock(mutex_);
        d = statusDelegate_.lock();
    }
    if (d) d->onConnectionStatusChanged(status);
}

std::optional<std::string> KWIMClient::currentToken() const {
    std::lock_guard lock(mutex_);
    return currentToken_;
}

void KWIMClient::setCurrentToken(std::optional<std::string> token) {
    std::lock_guard lock(mutex_);
    currentToken_ = std::move(token);
}

void KWIMClient::clearCurrentToken() { setCurrentToken(std::nullopt); }

std::shared_ptr<KWUserInfo> KWIMClient::currentUserInfo() const {
    std::lock_guard lock(mutex_);
    return currentUserInfo_;
}

std::string KWIMClient::deviceId() const {
    std::lock_guard lock(mutex_);
    return deviceId_;
}

void KWIMClient::connectWithToken(const std::optional<std::string>& token, SuccessBlock success, ErrorBlock error,
                                  VoidBlock tokenIncorrect) {
    if (!token || token->empty() || trimmedToken(*token) != *token) {
        if (error) error(kKWErrorInvalidArgument);
        tellDelegate(KWConnectionStatusUnconnected);
        setStatus(KWConnectionStatusUnconnected);
        setCurrentToken(std::nullopt);
        return;
    }
    tellDelegate(KWConnectionStatusConnecting);
    setDeviceInfo();
    if (token == currentToken()) {
        LOG_WARN("Warning: 不要用同一个token多次connect，sdk会自动做好重连工作！！！");
        if (error) error(kKWErrorInvalidArgument);
        return;
    }
    if (status_.load() == KWConnectionStatusConnecting) {
        LOG_WARN("Warning: connect只能调用一次，仅当token无效时才会再次调用connect。");
        if (error) base::DispatchQueue::global()->async([error] { error(kKWErrorInvalidArgument); });
        return;
    }
    tellDelegate(KWConnectionStatusConnecting);
    setStatus(KWConnectionStatusConnecting);
    setCurrentToken(*token);
    engine_.connect(token->c_str(), new KWConnectAckListener(weak_from_this(), std::move(success), std::move(error),
                                                             std::move(tokenIncorrect)));
}

void KWIMClient::onConnectAck(int code, const std::optional<std::string>& userId, const SuccessBlock& success,
                              const ErrorBlock& error, const VoidBlock& tokenIncorrect) {
    clearConnectTimer();
    // Signed out meanwhile: the answer belongs to a session that is over.
    if (status_.load() == KWConnectionStatusSignOut) return;
    auto global = base::DispatchQueue::global();
    // A client used without a sign-in of its own (no chat session was ever begun: a
    // program over the library alone) acts for the user its connect names.
    if ((code == 0 || code == ResultCode::kStoreUnavailable) && userId && !userId->empty() && !connectionChat())
        beginChatSession(std::make_shared<KWChatSession>(KWChatSession::Key(), *userId));
    // The answer is for the chat session the connection is for. A retry's answer may name
    // no user (the engine's own for the same token): the store held stays held.
    const auto chat = connectionChat();
    if (code == ResultCode::kStoreUnavailable && chat && userId && !userId->empty()) {
        chat->setStoreHeld(true);
        // What she made while it was held before the last end is hers again.
        takeInKeptFile(chat);
    }
    if (code != 0) {
        // A store held at its open (a full disk, a lock) is tried again with the connect,
        // as a link that failed is, so it opens once there is room.
        if ((code >= ResultCode::kNetUnavailable && code <= ResultCode::kConnAckTimeout) ||
            code == ResultCode::kStoreUnavailable)
            startRetry();
        if (code == kKWErrorTokenIncorrect) {
            setCurrentToken(std::nullopt);
            if (tokenIncorrect)
                global->async(tokenIncorrect);
            else
                tellDelegate(KWConnectionStatusTokenIncorrect);
        } else {
            if (error) global->async([error, code] { error(code); });
            tellDelegate(KWConnectionStatusUnconnected);
        }
        setStatus(KWConnectionStatusUnconnected);
        notifyWatch([](KWWatchKitStatusDelegate& w) {
            w.notifyWatchKitConnectionStatusChanged(KWConnectionStatusUnconnected);
        });
        return;
    }
    if (chat) {
        chat->setStoreHeld(false);
        chat->setConnected();
    }
    // What was made while the store was held is in it before anyone hears of the connect
    // (into her store only: nothing is written while another user's is open).
    writeKeptWhileHeld(chat);
    {
        std::lock_guard lock(mutex_);
        if (!currentUserInfo_ || currentUserInfo_->userId != userId)
            currentUserInfo_ = std::make_shared<KWUserInfo>(userId, std::nullopt, std::nullopt);
    }
    if (success) {
        std::weak_ptr<KWIMClient> weak = weak_from_this();
        global->async([weak, success] {
            auto c = weak.lock();
            auto user = c ? c->currentUserInfo() : nullptr;
            success(user && user->userId ? *user->userId : std::string());
        });
    }
    tellDelegate(KWConnectionStatusConnected);
    setStatus(KWConnectionStatusConnected);
    stopRetry();
    auto navi = KWNaviDataManager::sharedInstance().getNaviData();
    if (navi && navi->isOpenMessageReceipt) resendPendingReceipts();
    notifyWatch(
        [](KWWatchKitStatusDelegate& w) { w.notifyWatchKitConnectionStatusChanged(KWConnectionStatusConnected); });
}

void KWIMClient::onEngineStatus(int code) {
    int status = status_.load();
    LOG_INFO("KWConnectionStatusChangeListener ==>" << code);
    LOG_INFO("__global_last_connection_status : " << status);
    if (suspended_.load()) return;
    bool heldStatus = status == KWConnectionStatusKickedOfflineByOtherClient ||
                      status == KWConnectionStatusConnecting || status == KWConnectionStatusSignOut;
    if (code == 33005)
        stopRetry();
    else if (code == ResultCode::kNetUnavailable || code == ResultCode::kSocketDisconnect)
        startRetry();
    else if ((code == ResultCode::kNoChannel || code == ResultCode::kPingTimeout || code == ResultCode::kSendFailed) &&
             !heldStatus)
        startRetry();
    if (status == KWConnectionStatusConnecting) {
        LOG_INFO("is connecting, wait response");
        return;
    }
    if (status != KWConnectionStatusKickedOfflineByOtherClient && status != KWConnectionStatusSignOut &&
        status != KWConnectionStatusDisconnectException) {
        status = KWMapConnectionStatus(code);
        setStatus(status);
        tellDelegate(status);
    }
    notifyWatch([status](KWWatchKitStatusDelegate& w) { w.notifyWatchKitConnectionStatusChanged(status); });
}

void KWIMClient::reconnect(SuccessBlock success, ErrorBlock error) {
    int status = status_.load();
    if (status == KWConnectionStatusKickedOfflineByOtherClient || status == KWConnectionStatusConnecting ||
        status == KWConnectionStatusSignOut)
        return;
    setStatus(KWConnectionStatusConnecting);
    tellDelegate(KWConnectionStatusConnecting);
    if (currentToken()) {
        clearConnectTimer();
        std::weak_ptr<KWIMClient> weak = weak_from_this();
        connectTimer_ = base::Timer::scheduled(kConnectTimeout, false, [weak](base::Timer&) {
            if (auto c = weak.lock()) c->connectTimerExpired();
        });
        reconnectQueue_->asyncAfter(0.1, [weak, success, error] {
            auto c = weak.lock();
            if (!c) return;
            auto token = c->currentToken();
            if (!token) return;
            c->engine_.connect(token->c_str(), new KWConnectAckListener(weak, success, error, nullptr));
        });
        return;
    }
    std::weak_ptr<KWIMClient> weak = weak_from_this();
    base::DispatchQueue::main()->async([weak] {
        if (auto c = weak.lock()) c->stopRetry();
    });
    if (error) base::DispatchQueue::global()->async([error] { error(kKWErrorTokenIncorrect); });
    tellDelegate(KWConnectionStatusUnconnected);
    setStatus(KWConnectionStatusUnconnected);
}

void KWIMClient::connectTimerExpired() {
    clearConnectTimer();
    if (status_.load() == KWConnectionStatusConnecting) {
        setStatus(KWConnectionStatusUnknown);
        startRetry();
    }
}

void KWIMClient::clearConnectTimer() {
    if (connectTimer_) connectTimer_->invalidate();
    connectTimer_.reset();
}

bool KWIMClient::retryPending() const { return retryTimer_ && retryTimer_->isValid(); }

void KWIMClient::startRetry() {
    // A phone's background time is short and ends in the suspension: its retries wait for
    // the foreground. Where the platform lets a background application run on (a
    // desktop window out of focus), the link is kept there, so it is also won back.
    // A held store is never given up: once the series is spent it is tried again on a
    // coarse timer, for as long as the session lasts.
    const bool retriesInBackground = !ui::Application::shared().limitsBackgroundTime();
    constexpr int kSeries = std::size(kRetryDelays);
    if ((retryCount_ >= kSeries && !storeHeld()) || retryPending() || suspended_.load() || !currentToken() ||
        (sdkRunningMode_.load() != kRunningForeground && !retriesInBackground))
        return;
    std::weak_ptr<KWIMClient> weak = weak_from_this();
    // Past the series a held store is tried every "heldStoreRetrySeconds"; set shorter
    // than the series' steps, that pause holds from the first try.
    const double heldPause = static_cast<double>(
        std::max(1LL, base::Config::shared().getInt("heldStoreRetrySeconds", static_cast<long long>(kHeldStoreRetry))));
    double delay = retryCount_ < kSeries ? kRetryDelays[retryCount_] : heldPause;
    if (storeHeld() && heldPause < kHeldStoreRetry) delay = std::min(delay, heldPause);
    retryTimer_ = base::Timer::scheduled(delay, false, [weak](base::Timer&) {
        if (auto c = weak.lock()) c->reconnectFromTimer();
    });
    if (retryCount_ < kSeries) ++retryCount_;
}

void KWIMClient::stopRetry() {
    retryCount_ = 0;
    if (retryTimer_) retryTimer_->invalidate();
    retryTimer_.reset();
}

void KWIMClient::reconnectFromTimer() {
    if (retryTimer_) retryTimer_->invalidate();
    retryTimer_.reset();
    int status = status_.load();
    if (suspended_.load() || status == KWConnectionStatusConnected ||
        status == KWConnectionStatusKickedOfflineByOtherClient || status == KWConnectionStatusSignOut ||
        status == KWConnectionStatusDisconnectException || !currentToken())
        return;
    reconnect([](const std::string&) {}, [](int) {});
}

void KWIMClient::networkChanged(int reachabilityStatus) {
    tellDelegate(KWMapConnectionStatus(reachabilityStatus));
    int status = status_.load();
    if (status == KWConnectionStatusKickedOfflineByOtherClient || status == KWConnectionStatusSignOut) return;
    setStatus(KWConnectionStatusUnconnected);
    stopRetry();
    if (reachabilityStatus != 0) reconnect([](const std::string&) {}, [](int) {});
}

int KWIMClient::getCurrentNetworkStatus() const {
    return KWReachability::reachabilityForInternetConnection()->currentReachabilityStatus();
}

// ---- background ----

void KWIMClient::handleAppSuspend() {
    sdkRunningMode_ = kRunningBackground;
    setEnviromentChangedListener(102, std::nullopt, [](int, std::optional<std::string>) {});
    backgroundTask_ = true;
    if (suspendTimer_) suspendTimer_->invalidate();
    suspendTimer_.reset();
    // Where the platform lets a background application run on (a desktop window out of
    // focus), the connection stays, so new messages keep coming as alerts.
    if (!ui::Application::shared().limitsBackgroundTime()) return;
    std::weak_ptr<KWIMClient> weak = weak_from_this();
    suspendTimer_ = base::Timer::scheduled(kBackgroundGrace, false, [weak](base::Timer&) {
        if (auto c = weak.lock()) c->delaySuspend();
    });
}

void KWIMClient::delaySuspend() {
    suspendTimer_.reset();
    stopRetry();
    if (sdkRunningMode_.load() != kRunningForeground) {
        setEnviromentChangedListener(107, std::nullopt, [](int, std::optional<std::string>) {});
        suspended_ = true;
        int status = status_.load();
        if (status != KWConnectionStatusKickedOfflineByOtherClient && status != KWConnectionStatusSignOut)
            setStatus(KWConnectionStatusUnconnected);
        std::weak_ptr<KWIMClient> weak = weak_from_this();
        endTaskTimer_ = base::Timer::scheduled(1.0, false, [weak](base::Timer&) {
            if (auto c = weak.lock()) c->endBackgroundTask();
        });
    } else {
        endBackgroundTask();
        suspended_ = false;
    }
}

void KWIMClient::endBackgroundTask() {
    backgroundTask_ = false;
    if (endTaskTimer_) endTaskTimer_->invalidate();
    endTaskTimer_.reset();
}

void KWIMClient::handleAppResume() {
    sdkRunningMode_ = kRunningForeground;
    setEnviromentChangedListener(103, std::nullopt, [](int, std::optional<std::string>) {});
    if (suspendTimer_) suspendTimer_->invalidate();
    suspendTimer_.reset();
    stopRetry();
    endBackgroundTask();
    int status = status_.load();
    if (suspended_.exchange(false)) {
        if (status != KWConnectionStatusKickedOfflineByOtherClient && status != KWConnectionStatusSignOut &&
            status != KWConnectionStatusDisconnectException)
            reconnect([](const std::string&) {}, [](int) {});
    } else if (status == KWConnectionStatusUnknown || status == KWConnectionStatusUnconnected) {
        reconnect([](const std::string&) {}, [](int) {});
    }
}
