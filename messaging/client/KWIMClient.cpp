// The facade's creation (the shared client, the adapters handed to the engine, the
// content types registered at start-up) and its settings (delegates, data sources,
// device token and information). Connecting, the retries and the background grace
// are in KWIMClientConnection.cpp, messages and conversations in
// KWIMClientMessages.cpp, the server operations in KWIMClientOperations.cpp.
#include "messaging/client/KWIMClient.h"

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
#include "messaging/wire/ResultCodes.h"
#include "platform/base/Config.h"
#include "platform/base/DispatchQueue.h"
#include "platform/base/Log.h"
#include "platform/base/RunLoop.h"
#include "platform/base/Timer.h"
#include "platform/base/Files.h"
#include "platform/base/UserDefaults.h"
#include "platform/device/StatisticsClient.h"
#include "platform/ui/Application.h"

namespace {

// Guards the shared client's slot. As a function static it is made on first use, so it is ready
// even for a caller that runs during static initialisation.
std::mutex& sharedMutex() {
    static std::mutex m;
    return m;
}

// Hands out a reference to the slot itself, so callers must hold sharedMutex for as long as they
// read or replace it.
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

// Returns a copy made under the lock, so init can walk the list without holding the mutex while
// another thread sets a new one.
std::vector<KWContentClass> publicServiceContentClasses() {
    std::lock_guard lock(publicServiceClassesMutex());
    return publicServiceClassesSlot();
}

}  // namespace

// Folds the engine's many codes into the client's few statuses, so the original code cannot be
// recovered from the result: 0, 100, 3001 and 9002 all become 1, and 2003 and 3002 both become 8.
// A code not listed gives -1, which callers have to expect.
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
    // Detached in every case, since this adapter can outlive the client and must not reach back
    // into its location service.
    kwListener_->setLocationService(nullptr);
    // Each adapter is deleted only if the engine was never given it. init hands over the message
    // listener, setKWConnectionStatusChangeDelegate the status listener and
    // setEnviromentChangedListener the environment one; a client on which none of these ran
    // deletes all three.
    if (!kwListenerHandedOver_) delete kwListener_;
    if (!statusListenerHandedOver_) delete statusListener_;
    if (!environmentListenerHandedOver_) delete environmentListener_;
}

// Makes the client on the first call, under the lock, so racing callers share one. The new client
// has no engine yet: init must still be called with the app key. After setShared(nullptr) the next
// call makes a fresh one.
std::shared_ptr<KWIMClient> KWIMClient::sharedKWIMClient() {
    std::lock_guard lock(sharedMutex());
    auto& slot = sharedSlot();
    if (!slot) slot = std::make_shared<KWIMClient>();
    return slot;
}

// If the slot held the last reference, the old client's destructor runs here with sharedMutex
// still locked, so nothing it does may call sharedKWIMClient, which would lock the same mutex
// again.
void KWIMClient::setShared(std::shared_ptr<KWIMClient> client) {
    std::lock_guard lock(sharedMutex());
    sharedSlot() = std::move(client);
}

// Wires the adapters and observers first, then makes the engine, registers the content types and
// at last hands over the listeners. The client must already be owned by a shared_ptr, as
// weak_from_this would otherwise be empty; that is why this work is not in the constructor.
void KWIMClient::init(const std::string& appKey) {
    std::weak_ptr<KWIMClient> weak = weak_from_this();
    kwListener_->setClient(weak);
    statusListener_->setClient(weak);
    {
        std::lock_guard lock(mutex_);
        statusDelegate_.reset();
    }
    sdkRunningMode_ = kRunningForeground;

    auto& center = base::NotificationCenter::shared();
    // Emptied first so that a second init does not keep the earlier observers beside the new ones.
    observations_.clear();
    // The observers capture a weak reference, so they do not keep the client alive, and a
    // notification that comes after its end does nothing.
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
            // The cast is static and checks nothing, so whoever posts this notification must
            // attach a KWReachability or no object at all. With none, a warning is logged and the
            // network counts as status 1.
            auto r = std::static_pointer_cast<KWReachability>(n.object);
            if (!r) LOG_WARN("Error unknown reachabily obj");
            c->networkChanged(r ? r->currentReachabilityStatus() : 1);
        }));
    // Without an app key only the adapters and observers are set up: no engine is made, no type is
    // registered, and the message listener still belongs to the client.
    if (appKey.empty()) return;

    {
        std::lock_guard lock(mutex_);
        // This is the token setDeviceToken saved under the same key, perhaps in an earlier run, so
        // the engine can be created with it before the system reports one again. It is empty when
        // none was saved.
        deviceId_ = base::UserDefaults::standard().string(kKWDeviceTokenKey).value_or("");
    }
    auto documents = KWUtilities::applicationDocumentsDirectory();
    auto cache = KWUtilities::kestImageCacheDirectory();
    {
        // Where the engine makes each user's store folder.
        std::lock_guard lock(mutex_);
        usersFolder_ = documents / appKey;
    }
    (void)base::makePrivateFolders(cache);
    (void)base::makePrivateFolders(documents);
    std::string bundleId = base::Config::shared().get("bundleId");
    // Called without mutex_ held; only the result is stored under it. A false result does not end
    // init, and the steps below still run.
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
    // Taken once, here: classes given to setPublicServiceContentClasses after this point are not
    // registered until another init.
    for (auto& cls : publicServiceContentClasses()) classes.push_back(cls);
    classes.push_back(KWContentClass::of<KWHasReadNotificationMessage>());
    // Comes after create, because most engine entry points do nothing while there is no engine.
    for (const auto& cls : classes) registerMessageType(cls);
    kwListenerHandedOver_ = true;
    engine_.setMessageListener(kwListener_);

    if (!naviListener_) naviListener_ = new KWNaviDataListener();
    // Made once and kept through later calls of init, so it is added as a navi observer a single
    // time. Only the steps after this block are repeated.
    if (!locationService_) {
        locationService_ = std::make_shared<KWRealTimeLocationService>(weak);
        locationService_->setChat(connectionChat());
        KWNaviDataManager::sharedInstance().addNaviObserver(locationService_);
    }
    locationService_->initWithReceiveMessageListener(kwListener_);
    engine_.setNaviDataListener(naviListener_);
    // Data may have arrived before the service became an observer, so what is already there is
    // given to it directly instead of waiting for the next refresh.
    if (auto data = KWNaviDataManager::sharedInstance().getNaviData()) locationService_->OnNaviDataRefresh(data);
    device::StatisticsClient::shared().start(appKey);
}

// ---- settings ----

void KWIMClient::disconnect(bool keepPush) {
    // Set before the engine is told, so a setDeviceToken that comes in meanwhile sees the
    // signed-out status and starts no reconnect.
    setStatus(KWConnectionStatusSignOut);
    // Signing out ends what the session sent: pictures still going up publish nothing.
    if (!keepPush) imageSendOrder_.endSession();
    engine_.disconnect(keepPush ? DisconnectStatus::kKeepPush : DisconnectStatus::kLogout);
    // Locked only after the engine call has returned, so a callback made during it can still take
    // mutex_.
    std::lock_guard lock(mutex_);
    currentToken_.reset();
    currentUserInfo_.reset();
    if (chat_) chat_->setStoreHeld(false);
}

bool KWIMClient::endEngine() {
    // Her store may have opened again with a connect the end leaves unanswered: what she
    // made while it was held goes in now, not only once a connect is answered, so that
    // it is not left in the runtime folder alone. Still held, it stays kept there.
    writeKeptWhileHeld(connectionChat());
    return engine_.end(kEndWaitMs);
}

void KWIMClient::setKWConnectionStatusChangeDelegate(std::weak_ptr<KWConnectionStatusChangeDelegate> delegate) {
    {
        std::lock_guard lock(mutex_);
        // The delegate is stored before the listener goes to the engine, so that a status reported
        // at once already finds it.
        statusDelegate_ = std::move(delegate);
    }
    statusListener_->setClient(weak_from_this());
    statusListenerHandedOver_ = true;
    engine_.setExceptionListener(statusListener_);
}

// Held strongly, unlike the connection status delegate: the client keeps it alive until another
// one, or null, replaces it. The public service data source is held the same way.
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

// Both go to the message listener and are not kept in the client. The delegate is weak and must be
// kept alive by its owner, while the object is passed as a shared reference.
void KWIMClient::setReceiveMessageDelegate(std::weak_ptr<KWIMClientReceiveMessageDelegate> delegate,
                                           std::shared_ptr<void> object) {
    kwListener_->setDelegate(std::move(delegate), std::move(object));
}

void KWIMClient::setPublicServiceContentClasses(std::vector<KWContentClass> classes) {
    std::lock_guard lock(publicServiceClassesMutex());
    publicServiceClassesSlot() = std::move(classes);
}

// A type is entered twice under one object name: in the mapper with its class, and in the engine
// with its persistence flag as a plain int. A type missing from either side would be known to only
// half of the client.
void KWIMClient::registerMessageType(const KWContentClass& cls) {
    KWMessageMapper::sharedMapper().registerMessageType(cls, cls.objectName);
    engine_.registerMessageType(cls.objectName.c_str(), static_cast<int>(cls.persistentFlag));
}

// The engine is told of every token, even an empty one; a missing token goes as an empty string.
// Only a non-empty token that differs from the stored one is saved and may lead to a new
// connection, made with the same user token as before.
void KWIMClient::setDeviceToken(const std::optional<std::string>& token) {
    std::string t = token.value_or("");
    if (!token)
        LOG_WARN("deviceToken类型错误，参考demo的获取deviceToken的处理！");
    else if (t.find_first_of("<> ") != std::string::npos)
        LOG_WARN("deviceToken格式错误，参考demo的获取deviceToken的处理！");
    engine_.setDeviceToken(t.c_str());
    // An application that reports the same token at each launch stops here, so its connection is
    // left alone.
    if (t.empty() || t == deviceId()) return;
    {
        std::lock_guard lock(mutex_);
        deviceId_ = t;
    }
    base::UserDefaults::standard().set(kKWDeviceTokenKey, t);
    base::UserDefaults::standard().synchronize();
    // Read once, so the tests below all judge the same status. Kicked offline, connecting and
    // signed out end here: the new token is saved, but no reconnect is started.
    int status = status_.load();
    if (status == KWConnectionStatusKickedOfflineByOtherClient || status == KWConnectionStatusConnecting ||
        status == KWConnectionStatusSignOut)
        return;
    // Read before logout and put back after it, because signing out can drop it (disconnect resets
    // currentToken_) and the reconnect needs it.
    auto token0 = currentToken();
    if (status == KWConnectionStatusConnected) logout();
    setCurrentToken(token0);
    setStatus(KWConnectionStatusUnconnected);
    std::weak_ptr<KWIMClient> weak = weak_from_this();
    // The reconnect runs later on the main run loop, not inside this call, and is skipped if the
    // client is gone by then.
    base::RunLoop::main().postAfter(0.3, [weak] {
        if (auto c = weak.lock()) c->reconnectFromTimer();
    });
}

void KWIMClient::setEnviromentChangedListener(int code, const std::optional<std::string>& attachment,
                                              std::function<void(int, std::optional<std::string>)> completion) {
    // Set before the request goes out, so that an immediate answer finds it. One listener serves
    // all requests of this client.
    environmentListener_->setCompletion(std::move(completion));
    environmentListenerHandedOver_ = true;
    // No attachment gives null and 0, whereas an empty one gives a non-null pointer and 0, so the
    // engine can tell them apart.
    engine_.setEnvironment(code, attachment ? attachment->data() : nullptr,
                           attachment ? static_cast<int>(attachment->size()) : 0, environmentListener_);
}

void KWIMClient::setDeviceInfo() {
    // The strings are temporaries that last until the end of this statement, so the pointers are
    // good only during the call.
    engine_.setDeviceInfo("Apple", KWUtilities::currentDeviceModel().c_str(),
                          KWUtilities::currentSystemVersion().c_str(), KWUtilities::currentNetWork().c_str(),
                          KWUtilities::currentCarrier().c_str());
}
