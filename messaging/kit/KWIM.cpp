/*
 * Joins the messaging client to the application: incoming messages and connection changes enter
 * through the client's two callbacks and leave as notifications, delegate calls, sounds and local
 * notifications. A message passes the filters in onReceived, then a notification-status query,
 * then a name lookup that depends on the conversation type, and ends in postLocalNotification.
 * Delegates and sources are held weakly under one mutex, which is released before they are called.
 * initWithAppKey must run before messages or status changes can arrive, and needs a kit owned by a
 * shared_ptr.
 */
#include "messaging/kit/KWIM.h"

#include "messaging/client/KWDiscussion.h"
#include "messaging/client/KWNotificationMessages.h"
#include "messaging/client/publicservice/KWPublicServiceProfile.h"
#include "messaging/wire/ConversationType.h"
#include "messaging/kit/KWGroupCache.h"
#include "messaging/kit/KWKitUtility.h"
#include "messaging/kit/KWLocalNotification.h"
#include "messaging/kit/KWOldMessageNotificationMessage.h"
#include "messaging/kit/KWSystemSoundPlayer.h"
#include "messaging/kit/KWUserInfoCache.h"
#include "platform/base/Clock.h"
#include "platform/base/DateFormat.h"
#include "platform/base/RunLoop.h"
#include "platform/base/UserDefaults.h"
#include "platform/ui/Application.h"

namespace {

std::mutex& sharedMutex() {
    static std::mutex m;
    return m;
}

std::shared_ptr<KWIM>& kitSlot() {
    // Never destroyed. The application's end joins every thread before main returns,
    // but a test process that never runs that end may leave the engine's threads to
    // reach it while it exits.
    static auto* kit = new std::shared_ptr<KWIM>();
    return *kit;
}

}  // namespace

// The kit is built on first use and again after setShared(nullptr). Its constructor runs while the
// mutex is held, and the mutex is not recursive, so nothing the constructor calls may come back to
// sharedKWIM or setShared.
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

// One serial queue for the process, whichever kit is installed: it belongs to the function and not
// to a KWIM, so list loads run one after another even when a test replaces the kit.
std::shared_ptr<base::DispatchQueue> KWIM::refreshConversationListQueue() {
    static auto queue = base::DispatchQueue::serial("com.kestwin.refreshConversationList");
    return queue;
}

// Reads the stored sound switch into the atomic flag; going through the setter writes the same
// value back to the defaults. The last call creates the list queue early, and its result is not
// needed.
KWIM::KWIM() {
    setDisableMessageAlertSound(base::UserDefaults::standard().boolean(kKWMessageBeepKey));
    refreshConversationListQueue();
}

// shared_from_this throws when no shared_ptr owns the kit, so a KWIM built on the stack can read
// settings but cannot be initialised.
void KWIM::initWithAppKey(const std::string& appKey) {
    auto client = KWIMClient::sharedKWIMClient();
    client->init(appKey);
    client->registerMessageType(KWContentClass::of<KWHandShakeMessage>());
    client->registerMessageType(KWContentClass::of<KWSuspendMessage>());
    client->registerMessageType(KWContentClass::of<KWOldMessageNotificationMessage>());
    client->setReceiveMessageDelegate(std::static_pointer_cast<KWIMClientReceiveMessageDelegate>(shared_from_this()),
                                      nullptr);
    client->setKWConnectionStatusChangeDelegate(
        std::static_pointer_cast<KWConnectionStatusChangeDelegate>(shared_from_this()));
    // The observer holds the kit weakly; a strong capture would let the registration keep the kit
    // alive after setShared had replaced it.
    std::weak_ptr<KWIM> weak = shared_from_this();
    backgroundToken_ = base::NotificationCenter::shared().observe(ui::kApplicationDidEnterBackgroundNotification,
                                                                  nullptr, [weak](const base::Notification&) {
                                                                      if (auto self = weak.lock())
                                                                          self->appEnterBackground();
                                                                  });
}

// The wrappers let a caller pass null for callbacks it does not need: calling an empty
// std::function would throw on the client's thread.
void KWIM::connectWithToken(const std::string& token, std::function<void(const std::string&)> success,
                            std::function<void(int)> error, std::function<void()> tokenIncorrect) {
    KWIMClient::sharedKWIMClient()->connectWithToken(
        token,
        [success](const std::string& id) {
            if (success) success(id);
        },
        [error](int code) {
            if (error) error(code);
        },
        [tokenIncorrect] {
            if (tokenIncorrect) tokenIncorrect();
        });
}

void KWIM::setUserInfoDataSource(std::weak_ptr<KWIMUserInfoDataSource> source) {
    std::lock_guard lock(mutex_);
    dataSource_ = std::move(source);
}

void KWIM::setGroupInfoDataSource(std::weak_ptr<KWIMGroupInfoDataSource> source) {
    std::lock_guard lock(mutex_);
    groupSource_ = std::move(source);
}

void KWIM::setReceiveMessageDelegate(std::weak_ptr<KWIMReceiveMessageDelegate> delegate) {
    std::lock_guard lock(mutex_);
    receiveDelegate_ = std::move(delegate);
}

void KWIM::setConnectionStatusDelegate(std::weak_ptr<KWIMConnectionStatusDelegate> delegate) {
    std::lock_guard lock(mutex_);
    statusDelegate_ = std::move(delegate);
}

// Returns a strong reference made under the lock, or null once the application has released the
// source. The caller then works without the mutex, so a source or delegate may call the kit's
// setters from inside its own callback without a deadlock. The three getters below work the same
// way.
std::shared_ptr<KWIMUserInfoDataSource> KWIM::userInfoDataSource() const {
    std::lock_guard lock(mutex_);
    return dataSource_.lock();
}

std::shared_ptr<KWIMConnectionStatusDelegate> KWIM::connectionStatusDelegate() const {
    std::lock_guard lock(mutex_);
    return statusDelegate_.lock();
}

std::shared_ptr<KWIMGroupInfoDataSource> KWIM::groupInfoDataSource() const {
    std::lock_guard lock(mutex_);
    return groupSource_.lock();
}

std::shared_ptr<KWIMReceiveMessageDelegate> KWIM::receiveMessageDelegate() const {
    std::lock_guard lock(mutex_);
    return receiveDelegate_.lock();
}

// Stores a copy of the record, so what the caller later changes in its own object does not reach
// the cache.
void KWIM::refreshUserInfoCache(const KWUserInfo& info, const std::string& userId) {
    KWUserInfoCache::sharedCache().insertOrUpdateUserInfo(std::make_shared<KWUserInfo>(info), userId);
}

void KWIM::refreshGroupInfoCache(const KWGroup& group, const std::string& groupId) {
    KWGroupCache::shareInstace().insertOrUpdateGroup(std::make_shared<KWGroup>(group), groupId);
}

void KWIM::clearUserInfoCache() { KWUserInfoCache::sharedCache().clearCache(); }

void KWIM::clearGroupInfoCache() { KWGroupCache::shareInstace().clearCache(); }

std::optional<KWUserInfo> KWIM::cachedUserInfo(const std::string& userId) const {
    auto found = KWUserInfoCache::sharedCache().cachedUserInfo(userId);
    if (!found) return std::nullopt;
    return *found;
}

// The order matters: the screens save what they hold while the store is still open, then the
// session number moves on, then the client signs out and closes the store. Signing out first would
// leave the observers of the notification nowhere to save.
void KWIM::logout() {
    base::NotificationCenter::shared().post(kKWKitSessionWillEndNotification);
    // The quiet hours were the parent's who leaves: the next one's are asked for when
    // the application next goes to the background, and an answer still on its way
    // for this one is dropped when it comes.
    ++session_;
    disableMessageNotificaiton_ = false;
    KWIMClient::sharedKWIMClient()->logout();
}

void KWIM::endConnection() { KWIMClient::sharedKWIMClient()->logout(); }

// Unlike logout, this leaves the session number and the notification switch as they are. The
// notification must come before endEngine, because the open chat still has its draft to save.
bool KWIM::applicationWillEnd() {
    base::checkMainThread();
    base::NotificationCenter::shared().post(kKWKitSessionWillEndNotification);
    return KWIMClient::sharedKWIMClient()->endEngine();
}

void KWIM::disconnect(bool isReceivePush) { KWIMClient::sharedKWIMClient()->disconnect(isReceivePush); }

int KWIM::getConnectionStatus() const { return KWIMClient::sharedKWIMClient()->getConnectionStatus(); }

void KWIM::setDisableMessageAlertSound(bool off) {
    disableMessageAlertSound_ = off;
    auto& defaults = base::UserDefaults::standard();
    defaults.set(kKWMessageBeepKey, off);
    defaults.synchronize();
}

KWPortraitSize KWIM::globalMessagePortraitSize() const {
    std::lock_guard lock(mutex_);
    return messagePortrait_;
}

void KWIM::setGlobalMessagePortraitSize(KWPortraitSize size) {
    std::lock_guard lock(mutex_);
    messagePortrait_ = size;
}

KWPortraitSize KWIM::globalConversationPortraitSize() const {
    std::lock_guard lock(mutex_);
    return conversationPortrait_;
}

void KWIM::setGlobalConversationPortraitSize(KWPortraitSize size) {
    std::lock_guard lock(mutex_);
    if (size.height < 36) size.height = 36;
    conversationPortrait_ = size;
}

// Counts the seconds since the last start and compares them with the span, so no separate midnight
// case is needed. For a start of 22:00:00 (79200) and a span of 480 minutes (28800 s), 01:00:00 is
// 3600: 3600 - 79200 = -75600, plus 86400 gives 10800, which is inside. The end itself counts as
// quiet, and a start that does not parse gives false.
bool KWIM::isInQuietHours(const std::string& start, int spanMinutes, int secondOfDay) {
    auto startSeconds = base::DateFormat::parse(start, "HH:mm:ss", "UTC");
    if (!startSeconds) return false;
    constexpr long long kDay = 86400;
    const long long begin = static_cast<long long>(*startSeconds) % kDay;
    // C++ keeps the sign of the dividend in %, so a time before the start gives a negative
    // remainder; adding a day and reducing again brings it into 0 to 86399. One second before the
    // start gives 86399, not -1.
    const long long since = ((secondOfDay - begin) % kDay + kDay) % kDay;
    return since <= static_cast<long long>(spanMinutes) * 60;
}

// Remembers the session number at the time of asking, and the answer is used if it is still the
// same. The time is compared once, when the answer arrives. A failed query changes nothing, so the
// switch keeps its earlier value.
void KWIM::appEnterBackground() {
    std::weak_ptr<KWIM> weak = weak_from_this();
    const uint64_t session = session_.load();
    KWIMClient::sharedKWIMClient()->getNotificationQuietHours(
        [weak, session](std::optional<std::string> start, int span) {
            auto self = weak.lock();
            if (!self || self->session_.load() != session) return;
            // A parent without quiet hours is notified at any hour, whatever an
            // earlier answer said.
            bool quiet = false;
            if (start && !start->empty()) {
                // The current time is formatted and parsed back as UTC, just as the start is. Both
                // then become plain seconds of the day, with no zone offset between them; the
                // remainder drops whatever date the parser supplies.
                const auto now = base::DateFormat::formatNow("HH:mm:ss");
                if (const auto nowSeconds = base::DateFormat::parse(now, "HH:mm:ss", "UTC"))
                    quiet = isInQuietHours(*start, span, static_cast<int>(static_cast<long long>(*nowSeconds) % 86400));
            }
            self->disableMessageNotificaiton_ = quiet;
        },
        [](int) {});
}

// The delegate and the notification get each non-null message, including the parent's own; the
// filters after them concern alerts alone. Direction 1 is a message sent by this user, and left
// must be 0, so a batch of three with left 2, 1, 0 can alert once, for its last message. Content
// that is not flagged as stored stays silent.
void KWIM::onReceived(std::shared_ptr<KWMessage> message, int left, std::shared_ptr<void>) {
    if (!message) return;
    if (auto delegate = receiveMessageDelegate()) delegate->onKWIMReceiveMessage(message, left);
    base::NotificationCenter::shared().post(kKWKitDispatchMessageNotification, message, {{"left", left}});
    if (message->messageDirection == 1) return;
    const bool stored = message->content && (message->content->flags() & kKWPersistentStored) != 0;
    if (left != 0 || !stored) return;
    auto client = KWIMClient::sharedKWIMClient();
    std::weak_ptr<KWIM> weak = weak_from_this();
    // The sound and the local notification have separate switches and separate status queries.
    // Chat rooms are kept out of the second path below, not out of this one.
    if (client->sdkRunningMode() == KWIMClient::kRunningForeground && !disableMessageAlertSound()) {
        client->getConversationNotificationStatus(
            message->conversationType, message->targetId,
            [weak, message](int status) {
                if (auto self = weak.lock(); self && status == 1) self->raiseSoundAlert(message);
            },
            [](int) {});
    }
    if (disableMessageNotificaiton() || client->sdkRunningMode() != KWIMClient::kRunningBackground ||
        message->conversationType == ConversationType::kChatRoom)
        return;
    // Built before the query, so the answer's callback carries the finished payload; a message
    // that yields no dictionary is still announced, with an empty one.
    auto payload = KWKitUtility::getNotificationUserInfoDictionary(*message);
    client->getConversationNotificationStatus(
        message->conversationType, message->targetId,
        [weak, message, payload = payload.value_or(base::Json())](int status) {
            if (auto self = weak.lock(); self && status == 1) self->raiseLocalNotification(message, payload);
        },
        [](int) {});
}

// The delegate is asked first, so it also hears of discussion notices, which the kit itself leaves
// silent.
void KWIM::raiseSoundAlert(const std::shared_ptr<KWMessage>& message) {
    if (auto delegate = receiveMessageDelegate(); delegate && delegate->onKWIMCustomAlertSound(*message)) return;
    if (dynamic_cast<const KWDiscussionNotificationMessage*>(message->content.get())) return;
    KWSystemSoundPlayer::defaultPlayer().playSoundByMessage(*message);
}

// Finds the name to show as the title, which may need an asynchronous lookup; the callbacks hold
// the message strongly and the kit weakly. When a lookup finds no record, nothing is posted.
// System messages are the exception and go out without a name.
void KWIM::raiseLocalNotification(const std::shared_ptr<KWMessage>& message, const base::Json& payload) {
    auto client = KWIMClient::sharedKWIMClient();
    std::weak_ptr<KWIM> weak = weak_from_this();
    switch (message->conversationType) {
        case ConversationType::kGroup: {
            auto source = groupInfoDataSource();
            if (!source || !message->targetId) return;
            source->getGroupInfoWithGroupId(*message->targetId,
                                            [weak, message, payload](std::shared_ptr<KWGroup> group) {
                                                if (auto self = weak.lock(); self && group)
                                                    self->postLocalNotification(*message, payload, group->groupName);
                                            });
            return;
        }
        case ConversationType::kDiscussion:
            client->getDiscussion(
                message->targetId,
                [weak, message, payload](std::shared_ptr<KWDiscussion> discussion) {
                    if (auto self = weak.lock(); self && discussion)
                        self->postLocalNotification(*message, payload, discussion->discussionName);
                },
                [](int) {});
            return;
        case ConversationType::kCustomerService:
            postLocalNotification(*message, payload, std::string("客服"));
            return;
        case ConversationType::kAppPublicService:
        case ConversationType::kPublicService: {
            auto profile = client->getPublicServiceProfile(message->conversationType, message->targetId);
            if (profile) postLocalNotification(*message, payload, profile->name);
            return;
        }
        // Private chats, system messages and the types not listed above take their name from the
        // user source. A system message is posted even without a source, a target id or a record;
        // for the others each of these ends the alert.
        default: {
            const bool system = message->conversationType == ConversationType::kSystem;
            auto source = userInfoDataSource();
            if (!source || !message->targetId) {
                if (system) postLocalNotification(*message, payload, std::nullopt);
                return;
            }
            source->getUserInfoWithUserId(*message->targetId,
                                          [weak, message, payload, system](std::shared_ptr<KWUserInfo> user) {
                                              auto self = weak.lock();
                                              if (!self) return;
                                              if (user)
                                                  self->postLocalNotification(*message, payload, user->rawName());
                                              else if (system)
                                                  self->postLocalNotification(*message, payload, std::nullopt);
                                          });
        }
    }
}

// The delegate receives the optional name as it is and can tell a missing name from an empty one;
// the notification center gets an empty string for both.
void KWIM::postLocalNotification(const KWMessage& message, const base::Json& payload,
                                 const std::optional<std::string>& name) {
    if (auto delegate = receiveMessageDelegate(); delegate && delegate->onKWIMCustomLocalNotification(message, name))
        return;
    // As a chat program's: from the sender (a record found without a name: from
    // nobody, as the system case), the message as the conversation list previews it.
    KWLocalNotification::defaultCenter().postLocalNotification(name.value_or(""),
                                                               KWKitUtility::formatMessage(message.content), payload);
}

void KWIM::onConnectionStatusChanged(int status) {
    // Resolved before the notification is posted, so an observer that replaces the delegate does
    // not change who hears this status.
    const auto delegate = connectionStatusDelegate();
    if (status == KWConnectionStatusUnknown || status == KWConnectionStatusUnconnected) {
        std::weak_ptr<KWIM> weak = weak_from_this();
        base::DispatchQueue::main()->asyncAfter(3.0, [weak] {
            if (auto self = weak.lock()) self->delayNotifyUnConnectedStatus();
        });
    } else {
        base::NotificationCenter::shared().post(kKWKitDispatchConnectionStatusChangedNotification,
                                                std::make_shared<int>(status));
    }
    if (delegate) delegate->onKWIMConnectionStatusChanged(status);
}

// Asks for the status afresh and posts that, not the one that started the wait. A loss reported as
// 11 that has become network-unavailable by then is posted as network-unavailable, and one that
// has been repaired is not posted.
void KWIM::delayNotifyUnConnectedStatus() {
    const int status = getConnectionStatus();
    if (status == KWConnectionStatusUnknown || status == KWConnectionStatusNetworkUnavailable ||
        status == KWConnectionStatusUnconnected)
        base::NotificationCenter::shared().post(kKWKitDispatchConnectionStatusChangedNotification,
                                                std::make_shared<int>(status));
}
