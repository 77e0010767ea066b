#include "messaging/client/KWIMClient.h"

#include <algorithm>
#include <filesystem>

#include "messaging/client/KWListeners.h"
#include "messaging/client/KWLocationMessage.h"
#include "messaging/client/KWMessageMapper.h"
#include "messaging/client/KWNaviDataManager.h"
#include "messaging/client/KWNotificationMessages.h"
#include "messaging/client/KWReachability.h"
#include "messaging/client/KWRealTimeLocationService.h"
#include "messaging/client/KWRichContentMessage.h"
#include "messaging/client/KWTextMessage.h"
#include "messaging/client/KWUtilities.h"
#include "messaging/client/KWVoiceMessage.h"
#include "messaging/engine/CReceiptRecord.h"
#include "messaging/engine/EngineCodes.h"
#include "messaging/engine/KWStore.h"
#include "platform/base/Config.h"
#include "platform/base/DispatchQueue.h"
#include "platform/base/Files.h"
#include "platform/base/Log.h"
#include "platform/base/RunLoop.h"
#include "platform/base/Timer.h"
#include "platform/base/UserDefaults.h"
#include "platform/device/StatisticsClient.h"
#include "platform/ui/Application.h"

namespace {

const char* textOrNull(const std::optional<std::string>& s) { return s ? s->c_str() : nullptr; }

std::string trimmedToken(const std::string& s) {
    const char* ws = " \t\r\n\v\f";
    auto b = s.find_first_not_of(ws);
    if (b == std::string::npos) return "";
    return s.substr(b, s.find_last_not_of(ws) - b + 1);
}

bool emptyText(const std::optional<std::string>& s) { return !s || s->empty(); }

// A list of conversation types: every element a number, at most the store's limit.
std::optional<std::vector<int32_t>> typeList(const base::Json& types) {
    constexpr size_t kMaxTypes = 300;
    if (!types.is_array() || types.empty() || types.size() > kMaxTypes) return std::nullopt;
    std::vector<int32_t> out;
    for (const auto& t : types) {
        if (!t.is_number()) return std::nullopt;
        out.push_back(static_cast<int32_t>(base::intValue(t)));
    }
    return out;
}

std::mutex& sharedMutex() {
    static std::mutex m;
    return m;
}

std::shared_ptr<KWIMClient>& sharedSlot() {
    // Never destroyed: the engine's threads may still reach it while the process exits.
    static auto* slot = new std::shared_ptr<KWIMClient>();
    return *slot;
}

std::mutex& publicServiceClassesMutex() {
    static std::mutex m;
    return m;
}

std::vector<KWContentClass>& publicServiceClassesSlot() {
    // Never destroyed, like the client itself.
    static auto* classes = new std::vector<KWContentClass>();
    return *classes;
}

std::vector<KWContentClass> publicServiceContentClasses() {
    std::lock_guard lock(publicServiceClassesMutex());
    return publicServiceClassesSlot();
}

}  // namespace

int KWMapConnectionStatus(int32_t code) {
    switch (code) {
        case 0:
            return 1;
        case 1:
            return 5;
        case 2:
        case 3:
            return 4;
        case 4:
            return 3;
        case 100:
            return 1;
        case 2001:
        case 2002:
        case 2004:
            return 9;
        case 2003:
            return 8;
        case 3001:
            return 1;
        case 3002:
            return 8;
        case 9002:
            return 1;
        case 10004:
            return 0;
        case ResultCode::kServerKick:
            return 6;
        case 33005:
            return 0;
        default:
            return -1;
    }
}

// ---- creation ----

KWIMClient::KWIMClient(KWEngineApi& engine)
    : engine_(engine),
      kwListener_(new KWReceiveMessageListener({})),
      statusListener_(new KWConnectionStatusChangeListener({})),
      environmentListener_(new KWEnvironmentChangeNotifyListener()),
      sendQueue_(base::DispatchQueue::serial("com.kestwin.sendmessageQueue")),
      reconnectQueue_(base::DispatchQueue::serial("com.kestwin.reconnectQueue")),
      discussionQueue_(base::DispatchQueue::serial("com.kestwin.discussionQueue")) {}

KWIMClient::~KWIMClient() {
    for (auto* t : {&suspendTimer_, &endTaskTimer_, &retryTimer_, &connectTimer_})
        if (*t) (*t)->invalidate();
    // The engine may still hold the adapters it was given, so those stay (detached).
    kwListener_->setDelegate({}, nullptr);
    kwListener_->setLocationService(nullptr);
    if (!kwListenerHandedOver_) delete kwListener_;
    if (!statusListenerHandedOver_) delete statusListener_;
    if (!environmentListenerHandedOver_) delete environmentListener_;
}

std::shared_ptr<KWIMClient> KWIMClient::sharedKWIMClient() {
    std::lock_guard lock(sharedMutex());
    auto& slot = sharedSlot();
    if (!slot) slot = std::make_shared<KWIMClient>();
    return slot;
}

void KWIMClient::setShared(std::shared_ptr<KWIMClient> client) {
    std::lock_guard lock(sharedMutex());
    sharedSlot() = std::move(client);
}

void KWIMClient::init(const std::string& appKey) {
    std::weak_ptr<KWIMClient> weak = weak_from_this();
    kwListener_->setClient(weak);
    statusListener_->setClient(weak);
    {
        std::lock_guard lock(mutex_);
        statusDelegate_.reset();
    }
    sdkRunningMode_ = 1;

    auto& center = base::NotificationCenter::shared();
    observations_.clear();
    observations_.push_back(
        center.observe(ui::kApplicationDidEnterBackgroundNotification, nullptr, [weak](const base::Notification&) {
            if (auto c = weak.lock()) c->handleAppSuspend();
        }));
    observations_.push_back(
        center.observe(ui::kApplicationWillEnterForegroundNotification, nullptr, [weak](const base::Notification&) {
            if (auto c = weak.lock()) c->handleAppResume();
        }));
    observations_.push_back(
        center.observe(kKWNetworkReachabilityChangedNotification, nullptr, [weak](const base::Notification& n) {
            auto c = weak.lock();
            if (!c) return;
            auto r = std::static_pointer_cast<KWReachability>(n.object);
            if (!r) LOG_WARN("Error unknown reachabily obj");
            c->networkChanged(r ? r->currentReachabilityStatus() : 1);
        }));
    if (appKey.empty()) return;

    {
        std::lock_guard lock(mutex_);
        deviceId_ = base::UserDefaults::standard().string(kKWDeviceTokenKey).value_or("");
    }
    auto documents = KWUtilities::applicationDocumentsDirectory();
    auto cache = KWUtilities::kestImageCacheDirectory();
    std::error_code ec;
    std::filesystem::create_directories(cache, ec);
    std::filesystem::create_directories(documents, ec);
    std::string bundleId = base::Config::shared().get("bundleId");
    bool created =
        engine_.create(appKey.c_str(), bundleId.c_str(), deviceId().c_str(), cache.c_str(), documents.c_str());
    {
        std::lock_guard lock(mutex_);
        engineCreated_ = created;
    }

    std::vector<KWContentClass> classes = {KWContentClass::of<KWTextMessage>(),
                                           KWContentClass::of<KWImageMessage>(),
                                           KWContentClass::of<KWVoiceMessage>(),
                                           KWContentClass::of<KWDiscussionNotificationMessage>(),
                                           KWContentClass::of<KWRichContentMessage>(),
                                           KWContentClass::of<KWGroupNotificationMessage>(),
                                           KWContentClass::of<KWContactNotificationMessage>(),
                                           KWContentClass::of<KWProfileNotificationMessage>(),
                                           KWContentClass::of<KWCommandNotificationMessage>(),
                                           KWContentClass::of<KWInformationNotificationMessage>(),
                                           KWContentClass::of<KWLocationMessage>()};
    for (auto& cls : publicServiceContentClasses()) classes.push_back(cls);
    classes.push_back(KWContentClass::of<KWHasReadNotificationMessage>());
    for (const auto& cls : classes) registerMessageType(cls);
    kwListenerHandedOver_ = true;
    engine_.setMessageListener(kwListener_);

    if (!naviListener_) naviListener_ = new KWNaviDataListener();
    if (!locationService_) {
        locationService_ = std::make_shared<KWRealTimeLocationService>(weak);
        KWNaviDataManager::sharedInstance().addNaviObserver(locationService_);
    }
    locationService_->initWithReceiveMessageListener(kwListener_);
    engine_.setNaviDataListener(naviListener_);
    if (auto data = KWNaviDataManager::sharedInstance().getNaviData()) locationService_->OnNaviDataRefresh(data);
    device::StatisticsClient::shared().start(appKey);
}

// ---- connection ----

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
    if (code != 0) {
        if (code >= ResultCode::kNetUnavailable && code <= ResultCode::kConnAckTimeout) startRetry();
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
    if (retryCount_ >= 6 || retryPending() || suspended_.load() || !currentToken() || sdkRunningMode_.load() != 1)
        return;
    std::weak_ptr<KWIMClient> weak = weak_from_this();
    retryTimer_ = base::Timer::scheduled(kRetryDelays[retryCount_], false, [weak](base::Timer&) {
        if (auto c = weak.lock()) c->reconnectFromTimer();
    });
    ++retryCount_;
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
    sdkRunningMode_ = 0;
    setEnviromentChangedListener(102, std::nullopt, [](int, std::optional<std::string>) {});
    backgroundTask_ = true;
    if (suspendTimer_) suspendTimer_->invalidate();
    std::weak_ptr<KWIMClient> weak = weak_from_this();
    suspendTimer_ = base::Timer::scheduled(kBackgroundGrace, false, [weak](base::Timer&) {
        if (auto c = weak.lock()) c->delaySuspend();
    });
}

void KWIMClient::delaySuspend() {
    suspendTimer_.reset();
    stopRetry();
    if (sdkRunningMode_.load() != 1) {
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
    sdkRunningMode_ = 1;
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

// ---- settings ----

void KWIMClient::disconnect(bool keepPush) {
    setStatus(KWConnectionStatusSignOut);
    engine_.disconnect(keepPush ? 2 : 4);
    std::lock_guard lock(mutex_);
    currentToken_.reset();
    currentUserInfo_.reset();
}

void KWIMClient::setKWConnectionStatusChangeDelegate(std::weak_ptr<KWConnectionStatusChangeDelegate> delegate) {
    {
        std::lock_guard lock(mutex_);
        statusDelegate_ = std::move(delegate);
    }
    statusListener_->setClient(weak_from_this());
    statusListenerHandedOver_ = true;
    engine_.setExceptionListener(statusListener_);
}

void KWIMClient::setWatchKitStatusDelegate(std::shared_ptr<KWWatchKitStatusDelegate> delegate) {
    std::lock_guard lock(mutex_);
    watchDelegate_ = std::move(delegate);
}

std::shared_ptr<KWWatchKitStatusDelegate> KWIMClient::watchKitStatusDelegate() const {
    std::lock_guard lock(mutex_);
    return watchDelegate_;
}

void KWIMClient::setPublicServiceDataSource(std::shared_ptr<KWPublicServiceDataSource> dataSource) {
    std::lock_guard lock(mutex_);
    publicServiceDataSource_ = std::move(dataSource);
}

std::shared_ptr<KWPublicServiceDataSource> KWIMClient::publicServiceDataSource() const {
    std::lock_guard lock(mutex_);
    return publicServiceDataSource_;
}

void KWIMClient::setReceiveMessageDelegate(std::weak_ptr<KWIMClientReceiveMessageDelegate> delegate,
                                           std::shared_ptr<void> object) {
    kwListener_->setDelegate(std::move(delegate), std::move(object));
}

void KWIMClient::setPublicServiceContentClasses(std::vector<KWContentClass> classes) {
    std::lock_guard lock(publicServiceClassesMutex());
    publicServiceClassesSlot() = std::move(classes);
}

void KWIMClient::registerMessageType(const KWContentClass& cls) {
    KWMessageMapper::sharedMapper().registerMessageType(cls, cls.objectName);
    engine_.registerMessageType(cls.objectName.c_str(), static_cast<int>(cls.persistentFlag));
}

void KWIMClient::setDeviceToken(const std::optional<std::string>& token) {
    std::string t = token.value_or("");
    if (!token)
        LOG_WARN("deviceToken类型错误，参考demo的获取deviceToken的处理！");
    else if (t.find_first_of("<> ") != std::string::npos)
        LOG_WARN("deviceToken格式错误，参考demo的获取deviceToken的处理！");
    engine_.setDeviceToken(t.c_str());
    if (t.empty() || t == deviceId()) return;
    {
        std::lock_guard lock(mutex_);
        deviceId_ = t;
    }
    base::UserDefaults::standard().set(kKWDeviceTokenKey, t);
    base::UserDefaults::standard().synchronize();
    int status = status_.load();
    if (status == KWConnectionStatusKickedOfflineByOtherClient || status == KWConnectionStatusConnecting ||
        status == KWConnectionStatusSignOut)
        return;
    auto token0 = currentToken();
    if (status == KWConnectionStatusConnected) logout();
    setCurrentToken(token0);
    setStatus(KWConnectionStatusUnconnected);
    std::weak_ptr<KWIMClient> weak = weak_from_this();
    base::RunLoop::main().postAfter(0.3, [weak] {
        if (auto c = weak.lock()) c->reconnectFromTimer();
    });
}

void KWIMClient::setEnviromentChangedListener(int code, const std::optional<std::string>& attachment,
                                              std::function<void(int, std::optional<std::string>)> completion) {
    environmentListener_->setCompletion(std::move(completion));
    environmentListenerHandedOver_ = true;
    engine_.setEnvironment(code, attachment ? attachment->data() : nullptr,
                           attachment ? static_cast<int>(attachment->size()) : 0, environmentListener_);
}

void KWIMClient::setDeviceInfo() {
    engine_.setDeviceInfo("Apple", KWUtilities::currentDeviceModel().c_str(),
                          KWUtilities::currentSystemVersion().c_str(), KWUtilities::currentNetWork().c_str(),
                          KWUtilities::currentCarrier().c_str());
}

// ---- sending ----

std::shared_ptr<KWMessage> KWIMClient::makeOutgoing(uint32_t type, const std::string& targetId,
                                                    std::shared_ptr<KWMessageContent> content, std::string* json) {
    auto message = std::make_shared<KWMessage>(type, targetId, kKWMessageDirectionSend, 0, content);
    auto user = currentUserInfo();
    message->senderUserId = user ? user->userId : std::nullopt;
    message->sentStatus = kKWSentStatusSending;
    json->clear();
    message->objectName.reset();
    if (content->conformsToCoding()) {
        if (auto body = content->encode()) *json = *body;
        message->objectName = content->objectName();
    }
    return message;
}

std::shared_ptr<KWMessage> KWIMClient::sendMessage(uint32_t type, const std::optional<std::string>& targetId,
                                                   std::shared_ptr<KWMessageContent> content,
                                                   const std::optional<std::string>& pushContent,
                                                   const std::optional<std::string>& pushData, int transferType,
                                                   SendSuccess success, SendError error) {
    if (emptyText(targetId) || !content) return nullptr;
    std::string json;
    auto message = makeOutgoing(type, *targetId, content, &json);
    int64_t id = 0;
    if (content->flags() & kKWPersistentStored) {
        std::string sender = message->senderUserId.value_or("");
        id = KWStoreSaveMessage(targetId->c_str(), static_cast<int32_t>(type), textOrNull(message->objectName),
                                sender.c_str(), json.c_str(), textOrNull(pushContent), pushData.value_or("").c_str());
    }
    message->messageId = id;
    auto* listener = new KWSendMessageListener(weak_from_this(), message, std::move(success), std::move(error));
    std::string target = *targetId, push = pushContent.value_or(""), data = pushData.value_or("");
    bool hasPush = pushContent.has_value();
    auto objectName = message->objectName;
    KWEngineApi* engine = &engine_;
    sendQueue_->async([=] {
        if (!engine->hasEngine()) return listener->OnPublishAck(ResultCode::kNoEngine);
        engine->sendMessage(target.c_str(), static_cast<int32_t>(type), transferType, textOrNull(objectName),
                            json.c_str(), hasPush ? push.c_str() : nullptr, data.c_str(), id, listener);
    });
    notifyWatch([&](KWWatchKitStatusDelegate& w) { w.notifyWatchKitSendMessage(message); });
    return message;
}

std::optional<std::filesystem::path> KWIMClient::imageCachePath(int64_t messageId) const {
    auto user = currentUserInfo();
    std::string userId = user && user->userId ? *user->userId : "";
    // The user id names a folder: it must be one plain path component.
    if (messageId < 1 || userId.empty() || userId == "." || userId == ".." || userId.find('/') != std::string::npos)
        return std::nullopt;
    return KWUtilities::kestImageCacheDirectory() / userId / "KWImageCache" / ("Image_" + std::to_string(messageId));
}

std::shared_ptr<KWMessage> KWIMClient::storeImageMessage(uint32_t type, const std::string& targetId,
                                                         const std::shared_ptr<KWImageMessage>& content,
                                                         const std::optional<std::string>& pushContent,
                                                         const std::optional<std::string>& pushData,
                                                         std::optional<std::string>* fullJpeg) {
    std::string json;
    auto message = makeOutgoing(type, targetId, content, &json);
    std::string sender = message->senderUserId.value_or("");
    int64_t id =
        KWStoreSaveMessage(targetId.c_str(), static_cast<int32_t>(type), textOrNull(message->objectName),
                           sender.c_str(), json.c_str(), textOrNull(pushContent), pushData.value_or("").c_str());
    message->messageId = id;
    *fullJpeg = content->originalImage ? content->originalImage->jpegData(1.0) : std::nullopt;
    // The picture is kept locally only for a stored message: its file is named by the
    // message id, and a refused row has none of its own.
    if (auto path = imageCachePath(id); path && *fullJpeg) {
        std::error_code ec;
        std::filesystem::create_directories(path->parent_path(), ec);
        if (base::writeFileAtomic(*path, **fullJpeg)) {
            content->setImageUrl(path->string());
            if (auto body = content->encode()) KWStoreSetMessageContent(id, body->c_str());
        }
    }
    return message;
}

std::shared_ptr<KWMessage> KWIMClient::sendImageMessage(uint32_t type, const std::optional<std::string>& targetId,
                                                        std::shared_ptr<KWImageMessage> content,
                                                        const std::optional<std::string>& pushContent,
                                                        const std::optional<std::string>& pushData, Progress progress,
                                                        SendSuccess success, SendError error) {
    if (emptyText(targetId) || !content) return nullptr;
    std::optional<std::string> fullJpeg;
    auto message = storeImageMessage(type, *targetId, content, pushContent, pushData, &fullJpeg);
    std::optional<std::string> upload =
        content->isFull() ? fullJpeg
                          : KWUtilities::compressedImageAndScalingSizePercent(content->originalImage, {960, 960}, 0.85);
    auto* listener =
        new KWUploadFileListener(weak_from_this(), message, pushContent, pushData, std::move(progress),
                                 std::move(success), std::move(error), imageSendOrder_.take(type, *targetId));
    std::string target = *targetId;
    KWEngineApi* engine = &engine_;
    auto data = std::make_shared<std::string>(upload.value_or(""));
    sendQueue_->async([=] {
        if (!engine->hasEngine()) return listener->OnComplete(ResultCode::kNoEngine, nullptr);
        engine->uploadMedia(target.c_str(), static_cast<int32_t>(type), 1,
                            reinterpret_cast<const unsigned char*>(data->data()), static_cast<int>(data->size()),
                            listener);
    });
    notifyWatch([&](KWWatchKitStatusDelegate& w) { w.notifyWatchKitSendMessage(message); });
    return message;
}

std::shared_ptr<KWMessage> KWIMClient::sendImageMessage(
    uint32_t type, const std::optional<std::string>& targetId, std::shared_ptr<KWImageMessage> content,
    const std::optional<std::string>& pushContent, const std::optional<std::string>& pushData,
    std::function<void(std::shared_ptr<KWUploadImageStatusListener>)> uploadPrepare, Progress progress,
    SendSuccess success, SendError error) {
    if (emptyText(targetId) || !content) return nullptr;
    std::optional<std::string> fullJpeg;
    auto message = storeImageMessage(type, *targetId, content, pushContent, pushData, &fullJpeg);
    auto* adapter =
        new KWUploadFileListener(weak_from_this(), message, pushContent, pushData, std::move(progress),
                                 std::move(success), std::move(error), imageSendOrder_.take(type, *targetId));
    auto status = adapter->forwardCallerUpload();
    notifyWatch([&](KWWatchKitStatusDelegate& w) { w.notifyWatchKitSendMessage(message); });
    if (uploadPrepare) uploadPrepare(status);
    return message;
}

void KWIMClient::downloadMediaFile(uint32_t type, const std::optional<std::string>& targetId, int mediaType,
                                   const std::optional<std::string>& mediaUrl, std::function<void(int)> progress,
                                   std::function<void(const std::string&)> success, ErrorBlock error) {
    if (mediaType != 1 || !engineOrAnswer(error)) return;
    auto* listener = new KWDownFileListener(std::move(progress), std::move(success), std::move(error));
    engine_.downloadMedia(targetId.value_or("").c_str(), static_cast<int32_t>(type), 1, mediaUrl.value_or("").c_str(),
                          listener);
}

std::shared_ptr<KWMessage> KWIMClient::insertMessage(uint32_t type, const std::optional<std::string>& targetId,
                                                     const std::optional<std::string>& senderUserId,
                                                     uint32_t sendStatus, std::shared_ptr<KWMessageContent> content) {
    if (emptyText(targetId) || !content) return nullptr;
    std::string json;
    auto message = makeOutgoing(type, *targetId, content, &json);
    if (senderUserId) message->senderUserId = senderUserId;
    message->sentStatus = sendStatus;
    if (content->flags() & kKWPersistentStored) {
        std::string sender = message->senderUserId.value_or("");
        message->messageId = KWStoreSaveMessage(targetId->c_str(), static_cast<int32_t>(type),
                                                textOrNull(message->objectName), sender.c_str(), json.c_str(), "", "");
    }
    return message;
}

std::vector<std::shared_ptr<KWMessage>> KWIMClient::readHistory(uint32_t type, const std::string& targetId,
                                                                int64_t oldest, int count) {
    std::vector<std::shared_ptr<KWMessage>> out;
    CMessageRecord* records = nullptr;
    int n = 0;
    if (KWStoreGetHistoryMessages(targetId.c_str(), static_cast<int32_t>(type), oldest, count, &records, &n) &&
        records) {
        for (int i = 0; i < n; ++i)
            if (records[i].content.GetData()) out.push_back(KWMessage::fromRecord(records[i], false));
    }
    delete[] records;
    return out;
}

std::optional<std::vector<std::shared_ptr<KWMessage>>> KWIMClient::getLatestMessages(
    uint32_t type, const std::optional<std::string>& targetId, int count) {
    if (emptyText(targetId) || count < 1) return std::nullopt;
    return getHistoryMessages(type, targetId, -1, count);
}

std::optional<std::vector<std::shared_ptr<KWMessage>>> KWIMClient::getHistoryMessages(
    uint32_t type, const std::optional<std::string>& targetId, int64_t oldestMessageId, int count) {
    if (emptyText(targetId) || oldestMessageId < -1 || count < 1) return std::nullopt;
    return readHistory(type, *targetId, oldestMessageId, count);
}

void KWIMClient::getRemoteHistoryMessages(uint32_t type, const std::optional<std::string>& targetId, int64_t recordTime,
                                          int count,
                                          std::function<void(std::vector<std::shared_ptr<KWMessage>>)> success) {
    engine_.getRemoteHistory(targetId.value_or("").c_str(), static_cast<int32_t>(type), recordTime, count,
                             new KWHistoryMessageListener(std::move(success)));
}

bool KWIMClient::deleteMessages(const base::Json& ids) {
    if (!ids.is_array() || ids.empty()) return false;
    std::vector<int64_t> list;
    for (const auto& v : ids) {
        if (!v.is_number()) return false;
        list.push_back(base::intValue(v));
    }
    bool ok = KWStoreDeleteMessages(list.data(), static_cast<int>(list.size())) != 0;
    notifyWatch([&](KWWatchKitStatusDelegate& w) { w.notifyWatchKitDeleteMessages(ids); });
    return ok;
}

bool KWIMClient::clearMessages(uint32_t type, const std::optional<std::string>& targetId) {
    if (emptyText(targetId)) return false;
    bool ok = KWStoreClearMessages(targetId->c_str(), static_cast<int32_t>(type)) != 0;
    if (ok)
        base::NotificationCenter::shared().post(kKWClearConversationMessagesNotification, nullptr,
                                                {{"conversationType", type}, {"targetId", *targetId}});
    notifyWatch([&](KWWatchKitStatusDelegate& w) { w.notifyWatchKitClearMessages(type, *targetId); });
    return ok;
}

bool KWIMClient::clearMessagesUnreadStatus(uint32_t type, const std::optional<std::string>& targetId) {
    if (emptyText(targetId)) return false;
    bool ok = KWStoreClearUnreadStatus(targetId->c_str(), static_cast<int32_t>(type)) != 0;
    notifyWatch([&](KWWatchKitStatusDelegate& w) { w.notifyWatchKitClearUnReadStatus(type, *targetId); });
    return ok;
}

bool KWIMClient::setMessageExtra(int64_t messageId, const std::optional<std::string>& value) {
    if (messageId < 1 || emptyText(value)) return false;
    return KWStoreSetMessageExtra(messageId, value->c_str()) != 0;
}

bool KWIMClient::setMessageReceivedStatus(int64_t messageId, int status) {
    return messageId >= 1 && KWStoreSetReceivedStatus(messageId, status) != 0;
}

bool KWIMClient::setMessageSentStatus(int64_t messageId, int status) {
    return messageId >= 1 && KWStoreSetSentStatus(messageId, status) != 0;
}

int64_t KWIMClient::getMessageSendTime(int64_t messageId) { return KWStoreGetMessageSendTime(messageId); }

bool KWIMClient::getConversationMessageReceiptStatus(uint32_t type) const {
    auto data = KWNaviDataManager::sharedInstance().getNaviData();
    if (!data || !data->isOpenMessageReceipt || !data->messageReceiptSupportConversationTypes) return false;
    const auto& types = *data->messageReceiptSupportConversationTypes;
    return std::find(types.begin(), types.end(), std::to_string(type)) != types.end();
}

void KWIMClient::sendReceiptMessage(uint32_t type, const std::optional<std::string>& targetId, int64_t time) {
    if (emptyText(targetId)) return;
    std::string target = *targetId;
    // A receipt that went out clears the one pending for the conversation (the
    // user's own messages stay as they are: only the peer's receipt marks them read).
    sendMessage(
        type, targetId, KWHasReadNotificationMessage::notificationWithLastMessageSendTime(time), std::string(),
        std::string(),
        [target, type, time](int64_t) {
            KWStoreSaveReadReceipt(target.c_str(), static_cast<int32_t>(type), time, "0");
        },
        [target, type, time](int, int64_t) {
            KWStoreSaveReadReceipt(target.c_str(), static_cast<int32_t>(type), time, "1");
        });
}

void KWIMClient::resendPendingReceipts() {
    CReceiptRecord* records = nullptr;
    int n = 0;
    if (!KWStoreGetPendingReceipts(&records, &n) || !records) {
        delete[] records;
        return;
    }
    struct Pending {
        std::string targetId;
        int32_t type;
        int64_t time;
    };
    std::vector<Pending> pending;
    for (int i = 0; i < n; ++i)
        pending.push_back({records[i].targetId.ToString(), records[i].conversationType, records[i].receiptTime});
    delete[] records;
    if (pending.empty()) return;
    // One after another on their own queue, a second apart.
    auto queue = base::DispatchQueue::serial("com.kestwin.sendReceiptQueue");
    std::weak_ptr<KWIMClient> weak = weak_from_this();
    for (size_t i = 0; i < pending.size(); ++i) {
        queue->asyncAfter(1.0 * static_cast<double>(i + 1), [weak, p = pending[i]] {
            auto c = weak.lock();
            if (!c) return;
            c->sendMessage(
                static_cast<uint32_t>(p.type), p.targetId,
                KWHasReadNotificationMessage::notificationWithLastMessageSendTime(p.time), std::string(), std::string(),
                [p](int64_t) { KWStoreSaveReadReceipt(p.targetId.c_str(), p.type, p.time, "0"); }, nullptr);
        });
    }
}

void KWIMClient::joinCustomerServiceChat(const std::optional<std::string>& id, VoidBlock success, ErrorBlock error) {
    sendMessage(
        5, id, std::make_shared<KWHandShakeMessage>(), std::nullopt, std::nullopt,
        [success](int64_t) {
            if (success) success();
        },
        [error](int code, int64_t) {
            if (error) error(code);
        });
}

void KWIMClient::quitCustomerServiceChat(const std::optional<std::string>& id, VoidBlock success, ErrorBlock error) {
    sendMessage(
        5, id, std::make_shared<KWSuspendMessage>(), std::nullopt, std::nullopt,
        [success](int64_t) {
            if (success) success();
        },
        [error](int code, int64_t) {
            if (error) error(code);
        });
}

// ---- conversations ----

std::optional<std::vector<std::shared_ptr<KWConversation>>> KWIMClient::getConversationList(const base::Json& types) {
    auto list = typeList(types);
    if (!list) return std::nullopt;
    CConversationRecord* records = nullptr;
    int n = 0;
    std::vector<std::shared_ptr<KWConversation>> out;
    if (KWStoreGetConversationList(list->data(), static_cast<int>(list->size()), &records, &n) && records)
        for (int i = 0; i < n; ++i) out.push_back(KWConversation::fromRecord(records[i]));
    delete[] records;
    return out;
}

std::shared_ptr<KWConversation> KWIMClient::getConversation(uint32_t type, const std::optional<std::string>& targetId) {
    if (emptyText(targetId)) return nullptr;
    CConversationRecord record;
    if (!KWStoreGetConversation(targetId->c_str(), static_cast<int32_t>(type), &record)) return nullptr;
    return KWConversation::fromRecord(record);
}

bool KWIMClient::removeConversation(uint32_t type, const std::optional<std::string>& targetId) {
    return !emptyText(targetId) && KWStoreRemoveConversation(targetId->c_str(), static_cast<int32_t>(type)) != 0;
}

bool KWIMClient::setConversationToTop(uint32_t type, const std::optional<std::string>& targetId, bool isTop) {
    return !emptyText(targetId) &&
           KWStoreSetConversationTop(targetId->c_str(), static_cast<int32_t>(type), isTop ? 1 : 0) != 0;
}

int32_t KWIMClient::getTotalUnreadCount() { return KWStoreGetTotalUnreadCount(); }

int KWIMClient::getUnreadCount(uint32_t type, const std::optional<std::string>& targetId) {
    if (emptyText(targetId)) return 0;
    return KWStoreGetUnreadCount(targetId->c_str(), static_cast<int32_t>(type));
}

int KWIMClient::getUnreadCount(const base::Json& types) {
    auto list = typeList(types);
    if (!list) return 0;
    return KWStoreGetUnreadCountByTypes(list->data(), static_cast<int>(list->size()));
}

bool KWIMClient::clearConversations(const base::Json& types) {
    auto list = typeList(types);
    if (!list) return false;
    bool ok = KWStoreClearConversations(list->data(), static_cast<int>(list->size())) != 0;
    notifyWatch([&](KWWatchKitStatusDelegate& w) { w.notifyWatchKitClearConversations(types); });
    return ok;
}

std::optional<std::string> KWIMClient::getTextMessageDraft(uint32_t type, const std::optional<std::string>& targetId) {
    if (emptyText(targetId)) return std::nullopt;
    CDataBuffer draft;
    KWStoreGetDraft(targetId->c_str(), static_cast<int32_t>(type), &draft);
    if (draft.IsEmpty()) return std::nullopt;
    return draft.ToString();
}

bool KWIMClient::saveTextMessageDraft(uint32_t type, const std::optional<std::string>& targetId,
                                      const std::optional<std::string>& content) {
    if (emptyText(targetId)) return false;
    return KWStoreSaveDraft(targetId->c_str(), static_cast<int32_t>(type), content.value_or("").c_str()) != 0;
}

void KWIMClient::getDiscussion(const std::optional<std::string>& discussionId,
                               std::function<void(std::shared_ptr<KWDiscussion>)> success, ErrorBlock error) {
    if (emptyText(discussionId)) return;
    auto* listener = new KWDiscussionInfoListener(std::move(success), std::move(error));
    CDiscussionRecord record;
    if (KWStoreGetDiscussion(discussionId->c_str(), 2, &record) && !record.discussionId.IsEmpty() &&
        !record.name.IsEmpty()) {
        listener->OnDiscussionInfo(&record, 1);
        return;
    }
    if (!engine_.hasEngine()) {
        listener->OnError(ResultCode::kNoEngine);
        return;
    }
    engine_.getDiscussion(discussionId->c_str(), 2, listener);
}
