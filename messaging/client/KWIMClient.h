// KWIMClient: the facade through which the kit and the application reach the
// messaging engine: start-up, connection with a token, the connection status and its
// automatic reconnection (waits of 1, 5, 10, 30, 60 and 180 s), the background and
// foreground transitions, sending and receiving, the local store's messages and
// conversations, and the location-sharing service of its user.
//
// One shared instance per process (sharedKWIMClient); tests make their own over a
// scripted engine, or install a double with setShared.
//
// Threads: public operations are called on the main thread. The connection state
// (status, retry count, suspended flag, timers) is touched only there: the connect
// acknowledgement and engine status codes are moved to the main queue before they
// touch it, and the caller's connect blocks then run on a global queue, never on
// main. Engine sends and uploads start on the serial "com.kestwin.sendmessageQueue",
// reconnect attempts on "com.kestwin.reconnectQueue" (0.1 s later), discussion
// results on "com.kestwin.discussionQueue". Each write, send and read of what she made
// takes the chat session (KWChatSession) it acts for, handed down from the screen that
// asks: it goes through that session's writer, never as whoever's store file is open,
// and her chat's state (what was kept while her store could not take it, her connect)
// lives in that session, not here. A block queued for a user carries that user: what
// it sends, the engine sends only while that user is signed in, and what it writes, it
// writes only while her chat session lasts, into her store. Send, receive, history and
// operation blocks run on the engine's threads. The status and the current token and user are
// also read from those queues, so they are kept in atomics or under a lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "messaging/client/KWChatSession.h"
#include "messaging/client/KWConversation.h"
#include "messaging/client/KWDiscussion.h"
#include "messaging/client/KWEngineApi.h"
#include "messaging/client/KWGroup.h"
#include "messaging/client/KWImageMessage.h"
#include "messaging/client/KWImageSendOrder.h"
#include "messaging/client/KWMessage.h"
#include "messaging/client/KWPublicServiceDataSource.h"
#include "messaging/client/publicservice/KWPublicServiceProfile.h"
#include "messaging/client/KWUserData.h"
#include "messaging/client/KWUploadImageStatusListener.h"
#include "messaging/client/KWUserInfo.h"
#include "messaging/client/KWWatchKitStatusDelegate.h"
#include "platform/base/NotificationCenter.h"

namespace base {
class DispatchQueue;
class Timer;
}  // namespace base
namespace ui {
class ViewController;
struct LocalNotification;
}  // namespace ui

class KWReceiveMessageListener;
class KWConnectionStatusChangeListener;
class KWEnvironmentChangeNotifyListener;
class KWNaviDataListener;
class KWRealTimeLocationService;

// Connection statuses.
enum KWConnectionStatus : int {
    KWConnectionStatusUnknown = -1,
    KWConnectionStatusConnected = 0,
    KWConnectionStatusNetworkUnavailable = 1,
    KWConnectionStatusCellular3G = 3,
    KWConnectionStatusCellular = 4,
    KWConnectionStatusWifi = 5,
    KWConnectionStatusKickedOfflineByOtherClient = 6,
    KWConnectionStatusLoginOnWeb = 8,
    KWConnectionStatusServerInvalid = 9,
    KWConnectionStatusConnecting = 10,
    KWConnectionStatusUnconnected = 11,
    KWConnectionStatusSignOut = 12,
    KWConnectionStatusTokenIncorrect = 31004,
    KWConnectionStatusDisconnectException = 31011,
};

// Result codes the facade and its callers use.
inline constexpr int kKWErrorInvalidArgument = -1000;
inline constexpr int kKWErrorTokenIncorrect = 31004;
inline constexpr int kKWErrorKickedOffline = 31010;
inline constexpr int kKWErrorNotInitialised = 33001;
// A send the phone's store could not keep (a full disk): never sent, shown failed.
inline constexpr int kKWErrorStoreRefused = 33010;

// Message send statuses.
inline constexpr uint32_t kKWSentStatusSending = 10;
inline constexpr uint32_t kKWSentStatusFailed = 20;
inline constexpr uint32_t kKWSentStatusSent = 30;
inline constexpr uint32_t kKWSentStatusRead = 50;

inline constexpr const char* kKWClearConversationMessagesNotification = "KNotificationclearTheConversationMessages";
inline constexpr const char* kKWNeedReloadDiscussionListNotification = "kKWNeedReloadDiscussionListNotification";
inline constexpr const char* kKWSetMessageHasReadNotification = "kKWSetMessageHasReadNotification";
// Posted on the main queue when what was made while the store is held can be kept
// nowhere for the next start, and when it can again (KWIMClient::notKeptCounts).
inline constexpr const char* kKWKeptNowhereChangedNotification = "kKWKeptNowhereChangedNotification";
inline constexpr const char* kKWDeviceTokenKey = "kwDeviceToken";

// The engine code or reachability status as a connection status.
int KWMapConnectionStatus(int32_t code);

// Told every status change the facade reports; called on the main thread.
class KWConnectionStatusChangeDelegate {
public:
    virtual ~KWConnectionStatusChangeDelegate() = default;
    virtual void onConnectionStatusChanged(int status) = 0;
};

// Told every received message, on the thread that delivered it (the engine's channel
// thread, or a global queue for messages that location sharing posts).
class KWIMClientReceiveMessageDelegate {
public:
    virtual ~KWIMClientReceiveMessageDelegate() = default;
    virtual void onReceived(std::shared_ptr<KWMessage> message, int left, std::shared_ptr<void> object) = 0;
};

// Makes the public-service web page for an address. The library cannot reach the
// screens: the public-service layer installs this at start-up.
using KWPublicServiceWebViewFactory = std::function<std::shared_ptr<ui::ViewController>(const std::string& url)>;

class KWIMClient : public std::enable_shared_from_this<KWIMClient> {
public:
    using SuccessBlock = std::function<void(const std::string& userId)>;
    using ErrorBlock = std::function<void(int code)>;
    using VoidBlock = std::function<void()>;
    using SendSuccess = std::function<void(int64_t messageId)>;
    using SendError = std::function<void(int code, int64_t messageId)>;
    using Progress = std::function<void(int percent, int64_t messageId)>;

    static constexpr double kRetryDelays[] = {1, 5, 10, 30, 60, 180};
    static constexpr double kConnectTimeout = 120;
    static constexpr double kBackgroundGrace = 120;
    // sdkRunningMode(): the application in the foreground, or gone to the background.
    static constexpr unsigned kRunningForeground = 1;
    static constexpr unsigned kRunningBackground = 0;

    explicit KWIMClient(KWEngineApi& engine = KWEngineApi::real());
    virtual ~KWIMClient();
    KWIMClient(const KWIMClient&) = delete;
    KWIMClient& operator=(const KWIMClient&) = delete;

    static std::shared_ptr<KWIMClient> sharedKWIMClient();
    // Null restores the real facade.
    static void setShared(std::shared_ptr<KWIMClient> client);

    // ---- start-up and connection ----
    // An empty key creates no engine (every later engine call answers 33001).
    virtual void init(const std::string& appKey);
    virtual void connectWithToken(const std::optional<std::string>& token, SuccessBlock success, ErrorBlock error,
                                  VoidBlock tokenIncorrect);
    void disconnect(bool keepPush);
    void disconnect() { disconnect(true); }
    virtual void logout() { disconnect(false); }
    // The application's end: what was made while her store was held is written into it
    // if it is open again, the engine abandons a connect in flight, its threads are
    // waited for (up to kEndWaitMs each) and the store closes cleanly; the user stays
    // signed in for the next start. True when no engine thread is left.
    bool endEngine();
    static constexpr int kEndWaitMs = 10'000;
    // ---- her chat session ----
    // The parent's chat session whose chat the connection is for, from her sign-in on:
    // the one begun before (if another) ends. What the connection brings (received
    // messages, its acks, what was kept while her store was held) is hers. A write or a
    // send never asks it: each takes the chat session it acts for, and a null or ended
    // one writes nothing. A client that was never given one (a program over the library
    // alone) begins one at its first connect, for the user the connect names.
    void beginChatSession(std::shared_ptr<KWChatSession> chat);
    // Whether another user's store than `userId`'s is the one open now (none open: false).
    static bool storeIsAnothers(const std::string& userId);
    int getConnectionStatus() const { return status_.load(); }
    int getCurrentNetworkStatus() const;
    // ---- a store held at its open ----
    // Whether the store of the chat session the connection is for could not be opened
    // for a passing reason (a full disk: the connect answered 33002), until it opens or
    // the session ends (KWChatSession::storeHeld). The
    // connect is tried again through the retry series and after it every
    // kHeldStoreRetry seconds (the setting "heldStoreRetrySeconds", which also shortens
    // the series' longer steps when set below it), and at once by retryHeldStore. What the parent makes
    // meanwhile, a draft or a message (a picture too), is kept in memory (up to
    // kKeptWhileHeld of each for the process) and written into that user's store once it
    // opens: the message as failed, so it can be sent again. So is what she makes before
    // her first connect opens her store: her chat session knows her from her sign-in.
    // It outlives the application's end: it is kept in a side file too
    // (KWKeptWhileHeldFile.h), which the next start takes in.
    bool storeHeld() const;
    // What was made while a store was held and could be kept nowhere for the next start
    // (neither her folder nor the session's runtime folder took it), said as "2 messages
    // and 1 draft"; "" when everything is kept.
    std::string notKeptForNextStart() const;
    // The same as counts: the messages and the drafts.
    std::pair<size_t, size_t> notKeptCounts() const;
    // A message kept for `chat`'s parent (made before her first connect or
    // while her store is held) that she deletes or sends again from its chat: it is let
    // go, and, once her store took it in, its row there is deleted, so what she resends
    // is there once. `content` is the shown message's, which is the kept one's. False
    // when it is neither kept nor taken in.
    bool forgetKeptMessage(const std::shared_ptr<KWChatSession>& chat,
                           const std::shared_ptr<KWMessageContent>& content);
    // Connects again now while the store is held (a list or a chat was opened).
    void retryHeldStore();
    static constexpr double kHeldStoreRetry = 60;
    static constexpr size_t kKeptWhileHeld = 200;
    void setKWConnectionStatusChangeDelegate(std::weak_ptr<KWConnectionStatusChangeDelegate> delegate);
    void setReceiveMessageDelegate(std::weak_ptr<KWIMClientReceiveMessageDelegate> delegate,
                                   std::shared_ptr<void> object);
    // Registers in the registry and in the engine (name and flag).
    void registerMessageType(const KWContentClass& cls);
    // The public-service contents (article, articles, command), which init() registers
    // among the library's own. Their classes live in the public-service layer, which
    // installs them at start-up, before init().
    static void setPublicServiceContentClasses(std::vector<KWContentClass> classes);
    virtual void setDeviceToken(const std::optional<std::string>& token);
    void setEnviromentChangedListener(int code, const std::optional<std::string>& attachment,
                                      std::function<void(int code, std::optional<std::string> text)> completion);
    void setDeviceInfo();
    void clearCurrentToken();
    std::optional<std::string> currentToken() const;
    std::shared_ptr<KWUserInfo> currentUserInfo() const;
    std::string deviceId() const;
    unsigned sdkRunningMode() const { return sdkRunningMode_.load(); }
    KWRealTimeLocationService& locationService() const { return *locationService_; }
    // Retained; null removes it.
    void setWatchKitStatusDelegate(std::shared_ptr<KWWatchKitStatusDelegate> delegate);
    std::shared_ptr<KWWatchKitStatusDelegate> watchKitStatusDelegate() const;
    // The host's public-service data source (retained); none in this application.
    void setPublicServiceDataSource(std::shared_ptr<KWPublicServiceDataSource> dataSource);
    std::shared_ptr<KWPublicServiceDataSource> publicServiceDataSource() const;
    // Runs `event` with the watch delegate, when one is set.
    template <class Event>
    void notifyWatch(Event&& event) const {
        if (auto watch = watchKitStatusDelegate()) event(*watch);
    }

    // ---- life cycle and network (normally reached through notifications) ----
    void handleAppSuspend();
    void handleAppResume();
    void networkChanged(int reachabilityStatus);

    // ---- sending and receiving ----
    // A message is stored before it is sent. One the store refuses to keep (a full disk
    // whose journal is full) is returned failed and never sent (nor uploaded): its error
    // block hears ResultCode::kStoreWriteFailed.
    std::shared_ptr<KWMessage> sendMessage(const std::shared_ptr<KWChatSession>& chat, uint32_t type,
                                           const std::optional<std::string>& targetId,
                                           std::shared_ptr<KWMessageContent> content,
                                           const std::optional<std::string>& pushContent,
                                           const std::optional<std::string>& pushData, int transferType,
                                           SendSuccess success, SendError error);
    std::shared_ptr<KWMessage> sendMessage(const std::shared_ptr<KWChatSession>& chat, uint32_t type,
                                           const std::optional<std::string>& targetId,
                                           std::shared_ptr<KWMessageContent> content,
                                           const std::optional<std::string>& pushContent,
                                           const std::optional<std::string>& pushData, SendSuccess success,
                                           SendError error) {
        return sendMessage(chat, type, targetId, std::move(content), pushContent, pushData, 3, std::move(success),
                           std::move(error));
    }
    std::shared_ptr<KWMessage> sendStatusMessage(const std::shared_ptr<KWChatSession>& chat, uint32_t type,
                                                 const std::optional<std::string>& targetId,
                                                 std::shared_ptr<KWMessageContent> content, SendSuccess success,
                                                 SendError error) {
        return sendMessage(chat, type, targetId, std::move(content), std::nullopt, std::string(), 1, std::move(success),
                           std::move(error));
    }
    std::shared_ptr<KWMessage> sendImageMessage(const std::shared_ptr<KWChatSession>& chat, uint32_t type,
                                                const std::optional<std::string>& targetId,
                                                std::shared_ptr<KWImageMessage> content,
                                                const std::optional<std::string>& pushContent,
                                                const std::optional<std::string>& pushData, Progress progress,
                                                SendSuccess success, SendError error);
    // A picture still going up when its sender signs out (logout, disconnect without
    // push) is never published: its upload is cancelled and its error block hears
    // 30011 (or the upload's own failure).
    // The caller uploads the picture itself: the message is stored with its local copy,
    // and uploadPrepare (on the caller's thread, before this returns) gets the status
    // listener through which the caller reports; its success sends the message.
    std::shared_ptr<KWMessage> sendImageMessage(
        const std::shared_ptr<KWChatSession>& chat, uint32_t type, const std::optional<std::string>& targetId,
        std::shared_ptr<KWImageMessage> content, const std::optional<std::string>& pushContent,
        const std::optional<std::string>& pushData,
        std::function<void(std::shared_ptr<KWUploadImageStatusListener>)> uploadPrepare, Progress progress,
        SendSuccess success, SendError error);
    void downloadMediaFile(uint32_t type, const std::optional<std::string>& targetId, int mediaType,
                           const std::optional<std::string>& mediaUrl, std::function<void(int)> progress,
                           std::function<void(const std::string& path)> success, ErrorBlock error);
    // Into `chat`'s parent's store only, while her chat session lasts: otherwise, or
    // while another user's store is open, nothing is stored and the message's id is
    // kKWStoreRefused (-1 while none is open).
    std::shared_ptr<KWMessage> insertMessage(const std::shared_ptr<KWChatSession>& chat, uint32_t type,
                                             const std::optional<std::string>& targetId,
                                             const std::optional<std::string>& senderUserId, uint32_t sendStatus,
                                             std::shared_ptr<KWMessageContent> content);
    // The latest page begins with what `chat`'s parent made while no store could take it.
    std::optional<std::vector<std::shared_ptr<KWMessage>>> getLatestMessages(const std::shared_ptr<KWChatSession>& chat,
                                                                             uint32_t type,
                                                                             const std::optional<std::string>& targetId,
                                                                             int count);
    std::optional<std::vector<std::shared_ptr<KWMessage>>> getHistoryMessages(
        const std::shared_ptr<KWChatSession>& chat, uint32_t type, const std::optional<std::string>& targetId,
        int64_t oldestMessageId, int count);
    void getRemoteHistoryMessages(uint32_t type, const std::optional<std::string>& targetId, int64_t recordTime,
                                  int count, std::function<void(std::vector<std::shared_ptr<KWMessage>>)> success);
    // Each element must be a number.
    // Each write below is `chat`'s parent's, into her store only, while her chat session lasts.
    bool deleteMessages(const std::shared_ptr<KWChatSession>& chat, const base::Json& messageIds);
    bool clearMessages(const std::shared_ptr<KWChatSession>& chat, uint32_t type,
                       const std::optional<std::string>& targetId);
    bool clearMessagesUnreadStatus(const std::shared_ptr<KWChatSession>& chat, uint32_t type,
                                   const std::optional<std::string>& targetId);
    bool setMessageExtra(const std::shared_ptr<KWChatSession>& chat, int64_t messageId,
                         const std::optional<std::string>& value);
    bool setMessageReceivedStatus(const std::shared_ptr<KWChatSession>& chat, int64_t messageId, int status);
    bool setMessageSentStatus(const std::shared_ptr<KWChatSession>& chat, int64_t messageId, int status);
    int64_t getMessageSendTime(int64_t messageId);
    bool getConversationMessageReceiptStatus(uint32_t type) const;
    // Tells the peer the conversation was read up to that send time; a receipt that
    // could not be sent is kept pending and sent again after the next connect.
    void sendReceiptMessage(const std::shared_ptr<KWChatSession>& chat, uint32_t type,
                            const std::optional<std::string>& targetId, int64_t time);
    void joinCustomerServiceChat(const std::shared_ptr<KWChatSession>& chat, const std::optional<std::string>& id,
                                 VoidBlock success, ErrorBlock error);
    void quitCustomerServiceChat(const std::shared_ptr<KWChatSession>& chat, const std::optional<std::string>& id,
                                 VoidBlock success, ErrorBlock error);

    // ---- conversations (answered from the store) ----
    std::optional<std::vector<std::shared_ptr<KWConversation>>> getConversationList(const base::Json& types);
    std::shared_ptr<KWConversation> getConversation(uint32_t type, const std::optional<std::string>& targetId);
    bool removeConversation(const std::shared_ptr<KWChatSession>& chat, uint32_t type,
                            const std::optional<std::string>& targetId);
    bool setConversationToTop(const std::shared_ptr<KWChatSession>& chat, uint32_t type,
                              const std::optional<std::string>& targetId, bool isTop);
    virtual int32_t getTotalUnreadCount();
    int getUnreadCount(uint32_t type, const std::optional<std::string>& targetId);
    int getUnreadCount(const base::Json& types);
    bool clearConversations(const std::shared_ptr<KWChatSession>& chat, const base::Json& types);
    // `chat`'s parent's draft: the one kept for her, else her store's.
    std::optional<std::string> getTextMessageDraft(const std::shared_ptr<KWChatSession>& chat, uint32_t type,
                                                   const std::optional<std::string>& targetId);
    // Whether getTextMessageDraft can tell her draft now: one is kept for her, or her
    // store is open. False before her first connect or while her store is held, when "no
    // draft" only means none could be read.
    bool draftReadable(const std::shared_ptr<KWChatSession>& chat, uint32_t type,
                       const std::optional<std::string>& targetId) const;
    // Her draft, while her chat session lasts: into her store, or, while no store is open
    // (before her first connect, or held), kept in memory until hers opens; false
    // (nothing written) while another user's store is open or without a session.
    bool saveTextMessageDraft(const std::shared_ptr<KWChatSession>& chat, uint32_t type,
                              const std::optional<std::string>& targetId, const std::optional<std::string>& content);
    bool clearTextMessageDraft(const std::shared_ptr<KWChatSession>& chat, uint32_t type,
                               const std::optional<std::string>& targetId) {
        return saveTextMessageDraft(chat, type, targetId, std::string());
    }
    // From the store when it holds the discussion (success before returning), else
    // from the server.
    void getDiscussion(const std::optional<std::string>& discussionId,
                       std::function<void(std::shared_ptr<KWDiscussion>)> success, ErrorBlock error);

    // ---- server operations (blocks on the engine's threads; refused calls call none;
    // without an engine the error block hears 33001 before the call returns) ----
    using DiscussionBlock = std::function<void(std::shared_ptr<KWDiscussion>)>;
    virtual void getUserInfo(const std::optional<std::string>& userId,
                             std::function<void(std::shared_ptr<KWUserInfo>)> success, ErrorBlock error);
    void setDiscussionName(const std::optional<std::string>& discussionId, const std::optional<std::string>& name,
                           VoidBlock success, ErrorBlock error);
    void createDiscussion(const std::optional<std::string>& name, const std::vector<std::string>& userIdList,
                          DiscussionBlock success, ErrorBlock error);
    void addMemberToDiscussion(const std::optional<std::string>& discussionId,
                               const std::vector<std::string>& userIdList, DiscussionBlock success, ErrorBlock error);
    void removeMemberFromDiscussion(const std::optional<std::string>& discussionId,
                                    const std::optional<std::string>& userId, DiscussionBlock success,
                                    ErrorBlock error);
    void quitDiscussion(const std::optional<std::string>& discussionId, VoidBlock success, ErrorBlock error);
    void setDiscussionInviteStatus(const std::optional<std::string>& discussionId, bool isOpen, VoidBlock success,
                                   ErrorBlock error);
    // success(1) when notifications are on, success(0) when blocked; answered from the
    // store (before returning) when it knows.
    void getConversationNotificationStatus(uint32_t type, const std::optional<std::string>& targetId,
                                           std::function<void(int)> success, ErrorBlock error);
    void setConversationNotificationStatus(uint32_t type, const std::optional<std::string>& targetId, bool isBlocked,
                                           std::function<void(int)> success, ErrorBlock error);
    // 300 groups at a time, each batch after the previous one succeeded.
    void syncGroups(const std::vector<KWGroup>& groups, VoidBlock success, ErrorBlock error);
    void syncGroupsWithMaxCount(size_t maxCount, const std::vector<KWGroup>& groups, VoidBlock success,
                                ErrorBlock error);
    void joinGroup(const std::optional<std::string>& groupId, const std::optional<std::string>& groupName,
                   VoidBlock success, ErrorBlock error);
    void quitGroup(const std::optional<std::string>& groupId, VoidBlock success, ErrorBlock error);
    void joinChatRoom(const std::optional<std::string>& roomId, int messageCount, VoidBlock success, ErrorBlock error);
    // The room's messages are cleared from `chat`'s parent's store.
    void quitChatRoom(const std::shared_ptr<KWChatSession>& chat, const std::optional<std::string>& roomId,
                      VoidBlock success, ErrorBlock error);
    void addToBlacklist(const std::optional<std::string>& userId, VoidBlock success, ErrorBlock error);
    void removeFromBlacklist(const std::optional<std::string>& userId, VoidBlock success, ErrorBlock error);
    void getBlacklistStatus(const std::optional<std::string>& userId, std::function<void(int)> success,
                            ErrorBlock error);
    void getBlacklist(std::function<void(std::optional<std::vector<std::string>>)> success, ErrorBlock error);
    void setConversationNotificationQuietHours(const std::optional<std::string>& startTime, int spanMinutes,
                                               VoidBlock success, ErrorBlock error);
    void removeConversationNotificationQuietHours(VoidBlock success, ErrorBlock error);
    void getNotificationQuietHours(std::function<void(std::optional<std::string>, int)> success, ErrorBlock error);
    void searchPublicServiceByType(uint32_t type, int searchType, const std::optional<std::string>& key,
                                   std::function<void(std::vector<std::shared_ptr<KWPublicServiceProfile>>)> success,
                                   ErrorBlock error);
    void subscribePublicService(uint32_t type, const std::optional<std::string>& id, bool follow, VoidBlock success,
                                ErrorBlock error);
    void searchPublicService(int searchType, const std::optional<std::string>& key,
                             std::function<void(std::vector<std::shared_ptr<KWPublicServiceProfile>>)> success,
                             ErrorBlock error) {
        searchPublicServiceByType(0, searchType, key, std::move(success), std::move(error));
    }
    std::shared_ptr<KWPublicServiceProfile> getPublicServiceProfile(uint32_t type,
                                                                    const std::optional<std::string>& id);
    // The same look-up answered through blocks, before returning: onError(0) when the
    // store has no such profile.
    void getPublicServiceProfile(const std::optional<std::string>& id, uint32_t type,
                                 std::function<void(std::shared_ptr<KWPublicServiceProfile>)> onSuccess,
                                 ErrorBlock onError);
    // The followed public services; nothing when the store cannot be read.
    std::optional<std::vector<std::shared_ptr<KWPublicServiceProfile>>> getPublicServiceList();
    // A new public-service web page for the address; null until a factory is installed.
    std::shared_ptr<ui::ViewController> getPublicServiceWebViewController(const std::string& url) const;
    static void setPublicServiceWebViewFactory(KWPublicServiceWebViewFactory factory);
    void getUserData(std::function<void(std::optional<KWUserData>)> success, ErrorBlock error);
    void syncUserData(const std::optional<KWUserData>& data, VoidBlock success, ErrorBlock error);
    void uploadUserInfoWithName(const std::optional<std::string>& name, const std::optional<std::string>& data,
                                std::function<void(const std::string&)> success,
                                std::function<void(int, const std::string&)> error);
    // A remote notification's "kw" extension for the system and "PH" types, else nothing.
    static std::optional<base::Json> getPushExtraFromRemoteNotification(const base::Json& payload);
    // The same for the remote notification that launched the application, if any.
    static std::optional<base::Json> getPushExtraFromLaunchOptions(const base::Json& launchOptions);

    // ---- usage statistics (passed to the statistics client) ----
    void recordEvent(const std::string& key, int count, std::optional<double> sum = std::nullopt);
    void recordEvent(const std::string& key, const base::Json& segmentation, int count,
                     std::optional<double> sum = std::nullopt);
    void recordLocation(double latitude, double longitude);
    void recordUserDetails(const base::Json& details);
    // The notification forms count a notification as opened only for the system and
    // "PH" types.
    void recordLaunchOptionsEvent(const base::Json& launchOptions);
    void recordLocalNotificationEvent(const ui::LocalNotification& notification);
    void recordRemoteNotificationEvent(const base::Json& payload);

    // ---- used by the adapters and by location sharing ----
    void onConnectAck(int code, const std::optional<std::string>& userId, const SuccessBlock& success,
                      const ErrorBlock& error, const VoidBlock& tokenIncorrect);
    void onEngineStatus(int code);
    KWEngineApi& engine() const { return engine_; }
    // The conversations' image lines: pictures go out in the order they were handed over.
    KWImageSendOrder& imageSendOrder() { return imageSendOrder_; }
    KWReceiveMessageListener* receiveListener() const { return kwListener_; }
    const std::shared_ptr<base::DispatchQueue>& discussionQueue() const { return discussionQueue_; }
    // The retry count and whether a retry is scheduled (tests).
    int retryCount() const { return retryCount_; }
    bool retryPending() const;
    bool suspended() const { return suspended_.load(); }

private:
    void setStatus(int status) { status_.store(status); }
    void tellDelegate(int status);
    void startRetry();
    void stopRetry();
    void reconnectFromTimer();
    void reconnect(SuccessBlock success, ErrorBlock error);
    void connectTimerExpired();
    void clearConnectTimer();
    void delaySuspend();
    void endBackgroundTask();
    void setCurrentToken(std::optional<std::string> token);
    std::shared_ptr<KWMessage> makeOutgoing(uint32_t type, const std::string& targetId,
                                            std::shared_ptr<KWMessageContent> content, std::string* json);
    // True when the store refused the message (KWEngineSaveMessage): it is then shown
    // failed and not sent, and `fail` (its error block's call) runs on the send queue.
    bool refusedByStore(const std::shared_ptr<KWMessage>& message, std::function<void()> fail);
    std::optional<std::filesystem::path> imageCachePath(int64_t messageId) const;
    // What both picture sends do first: the message stored (in `chat`'s store only),
    // the picture kept in the image cache and the stored content pointed at it. Gives
    // the full-quality JPEG.
    std::shared_ptr<KWMessage> storeImageMessage(const std::shared_ptr<KWChatSession>& chat, uint32_t type,
                                                 const std::string& targetId,
                                                 const std::shared_ptr<KWImageMessage>& content,
                                                 const std::optional<std::string>& pushContent,
                                                 const std::optional<std::string>& pushData,
                                                 std::optional<std::string>* fullJpeg);
    void resendPendingReceipts();
    // What was made while `chat`'s store was held, written into it now it is open;
    // what still fails is kept for the next open.
    void writeKeptWhileHeld(const std::shared_ptr<KWChatSession>& chat);
    // Whether what `chat`'s parent makes is kept in memory now: her chat session lasts,
    // the client has an engine, and no store is open, before her first connect or while
    // hers is held.
    bool keepsFor(const std::shared_ptr<KWChatSession>& chat) const;
    // A draft or a message kept for `chat`'s parent while keepsFor(chat) (read back
    // through KWChatSession::keptDraft, keptMessages); a draft found kept, and one left
    // behind by a newer draft written to the store.
    bool keepDraftWhileHeld(const std::shared_ptr<KWChatSession>& chat, uint32_t type, const std::string& targetId,
                            const std::string& text);
    void forgetKeptDraft(const std::shared_ptr<KWChatSession>& chat, uint32_t type, const std::string& targetId);
    // False when it could not be kept (not held, or too many kept already).
    bool keepMessageWhileHeld(const std::shared_ptr<KWChatSession>& chat, const std::shared_ptr<KWMessage>& message);
    // A picture sent while `chat`'s store is held: its message is refused as a text's
    // is, and its file (`jpeg`) written where a stored picture's is, or to its runtime
    // copy, so that the message is kept with it. False when the store is not held.
    bool keepPictureWhileHeld(const std::shared_ptr<KWChatSession>& chat, const std::shared_ptr<KWMessage>& message,
                              const std::optional<std::string>& jpeg);
    // The side file of what `chat`'s parent made while her store was held: written from
    // what is kept at each change (removed once nothing is), and taken in once per
    // session before what is kept of her is used. False, the file left as it was, when
    // what is kept would make it larger than the next start reads
    // (KWKeptWhileHeldFile::kMaxBytes).
    bool saveKeptFile(const std::shared_ptr<KWChatSession>& chat);
    void takeInKeptFile(const std::shared_ptr<KWChatSession>& chat);
    std::optional<std::filesystem::path> keptFilePath(const std::string& owner) const;
    // The chat session the connection is for (null before any).
    std::shared_ptr<KWChatSession> connectionChat() const;
    std::vector<std::shared_ptr<KWMessage>> readHistory(const std::shared_ptr<KWChatSession>& chat, uint32_t type,
                                                        const std::string& targetId, int64_t oldest, int count);
    // True when an engine was made. Without one the engine's entry points answer nothing,
    // so the error block hears 33001 at once instead and nothing is handed over.
    bool engineOrAnswer(const ErrorBlock& error) const;

    KWEngineApi& engine_;
    // Once handed to the engine an adapter lives as long as the process (the engine may
    // still hold it); one never handed over goes with the client.
    KWReceiveMessageListener* kwListener_;
    KWConnectionStatusChangeListener* statusListener_;
    KWEnvironmentChangeNotifyListener* environmentListener_;
    std::atomic<bool> kwListenerHandedOver_{false}, statusListenerHandedOver_{false},
        environmentListenerHandedOver_{false};
    KWNaviDataListener* naviListener_ = nullptr;
    std::shared_ptr<KWRealTimeLocationService> locationService_;
    std::shared_ptr<base::DispatchQueue> sendQueue_;
    KWImageSendOrder imageSendOrder_;
    std::shared_ptr<base::DispatchQueue> reconnectQueue_;
    std::shared_ptr<base::DispatchQueue> discussionQueue_;
    std::vector<base::NotificationCenter::Token> observations_;

    std::atomic<int> status_{KWConnectionStatusUnconnected};
    std::atomic<unsigned> sdkRunningMode_{kRunningForeground};
    std::atomic<bool> suspended_{false};
    mutable std::mutex mutex_;  // guards the fields below
    std::optional<std::string> currentToken_;
    std::shared_ptr<KWUserInfo> currentUserInfo_;
    std::string deviceId_;
    std::weak_ptr<KWConnectionStatusChangeDelegate> statusDelegate_;
    std::shared_ptr<KWWatchKitStatusDelegate> watchDelegate_;
    std::shared_ptr<KWPublicServiceDataSource> publicServiceDataSource_;
    bool engineCreated_ = false;
    std::shared_ptr<KWChatSession> chat_;  // the one the connection is for (beginChatSession)
    std::filesystem::path usersFolder_;    // the folder of the users' store folders (init)
    // Main thread only.
    int retryCount_ = 0;
    bool backgroundTask_ = false;
    std::shared_ptr<base::Timer> suspendTimer_;
    std::shared_ptr<base::Timer> endTaskTimer_;
    std::shared_ptr<base::Timer> retryTimer_;
    std::shared_ptr<base::Timer> connectTimer_;
};
