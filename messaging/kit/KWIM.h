// KWIM: the messaging kit as the application reaches it: initialisation with the
// application key, connection with a chat token, the application's user and group
// sources, its receive and connection-status delegates, the kit-wide display
// settings, and the new-message alerts (a sound in the foreground, a local
// notification in the background outside the quiet hours). sharedKWIM() is the
// process's kit; tests install a double with setShared.
//
// Threads, as the application relies on them:
// - connectWithToken: exactly one of the callbacks runs, on a global queue, for a
//   connection attempt (a misused token is answered at once, -1000);
// - status changes reach the status delegate where the client reports them (the
//   main queue). "KWKitDispatchConnectionStatusChangedNotification" is posted there
//   at once, except for a lost connection (-1, 11), which is posted only when it
//   still holds 3 s later, so that a short loss never reaches the list screens;
// - "KWKitDispatchMessageNotification" is posted on the thread that delivered the
//   message (the engine's delivery thread), with the KWMessage as object and
//   {"left": messages still to come in the batch} as user information; the receive
//   delegate is called there too. Alerts follow the client's notification-status
//   answer, on its thread, and only for the last message of a batch.
// Any thread may call the accessors; the others are called on the main thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "messaging/client/KWGroup.h"
#include "messaging/client/KWIMClient.h"
#include "messaging/client/KWUserInfo.h"
#include "platform/base/DispatchQueue.h"
#include "platform/base/NotificationCenter.h"

inline constexpr const char* kKWKitDispatchMessageNotification = "KWKitDispatchMessageNotification";
inline constexpr const char* kKWKitDispatchConnectionStatusChangedNotification =
    "KWKitDispatchConnectionStatusChangedNotification";
inline constexpr const char* kKWMessageBeepKey = "kwMessageBeep";
// Posted by logout on its thread (the main thread, in the application) while the
// ending user's store is still open, so that what screens hold of hers is kept in it.
inline constexpr const char* kKWKitSessionWillEndNotification = "KWKitSessionWillEndNotification";

// Implemented by the application (the home screen): user records the kit does not
// hold. The completion may be called on any thread, or not at all.
class KWIMUserInfoDataSource {
public:
    virtual ~KWIMUserInfoDataSource() = default;
    virtual void getUserInfoWithUserId(const std::string& userId,
                                       std::function<void(std::shared_ptr<KWUserInfo>)> completion) = 0;
};

// Implemented by the application: group records; the completion as above.
class KWIMGroupInfoDataSource {
public:
    virtual ~KWIMGroupInfoDataSource() = default;
    virtual void getGroupInfoWithGroupId(const std::string& groupId,
                                         std::function<void(std::shared_ptr<KWGroup>)> completion) = 0;
};

// Implemented by the application: every received message, on the delivering thread.
// The two optional calls take an alert over when they answer true.
class KWIMReceiveMessageDelegate {
public:
    virtual ~KWIMReceiveMessageDelegate() = default;
    virtual void onKWIMReceiveMessage(std::shared_ptr<KWMessage> message, int left) = 0;
    virtual bool onKWIMCustomLocalNotification(const KWMessage&, const std::optional<std::string>& /*senderName*/) {
        return false;
    }
    virtual bool onKWIMCustomAlertSound(const KWMessage&) { return false; }
};

// Implemented by the application (the application delegate); called on main.
class KWIMConnectionStatusDelegate {
public:
    virtual ~KWIMConnectionStatusDelegate() = default;
    virtual void onKWIMConnectionStatusChanged(int status) = 0;
};

struct KWPortraitSize {
    double width = 46;
    double height = 46;
};

class KWIM : public KWIMClientReceiveMessageDelegate,
             public KWConnectionStatusChangeDelegate,
             public std::enable_shared_from_this<KWIM> {
public:
    KWIM();
    ~KWIM() override = default;
    static std::shared_ptr<KWIM> sharedKWIM();
    // Null restores the real kit.
    static void setShared(std::shared_ptr<KWIM> kit);
    // "com.kestwin.refreshConversationList": where the list screens load their rows.
    static std::shared_ptr<base::DispatchQueue> refreshConversationListQueue();

    virtual void initWithAppKey(const std::string& appKey);
    virtual void connectWithToken(const std::string& token, std::function<void(const std::string& userId)> success,
                                  std::function<void(int status)> error, std::function<void()> tokenIncorrect);
    // All held weakly.
    virtual void setUserInfoDataSource(std::weak_ptr<KWIMUserInfoDataSource> source);
    virtual void setConnectionStatusDelegate(std::weak_ptr<KWIMConnectionStatusDelegate> delegate);
    void setGroupInfoDataSource(std::weak_ptr<KWIMGroupInfoDataSource> source);
    void setReceiveMessageDelegate(std::weak_ptr<KWIMReceiveMessageDelegate> delegate);
    std::shared_ptr<KWIMUserInfoDataSource> userInfoDataSource() const;
    std::shared_ptr<KWIMConnectionStatusDelegate> connectionStatusDelegate() const;
    std::shared_ptr<KWIMGroupInfoDataSource> groupInfoDataSource() const;
    std::shared_ptr<KWIMReceiveMessageDelegate> receiveMessageDelegate() const;

    // Inserts or replaces the cached record of a user (or group); works without a
    // connection.
    virtual void refreshUserInfoCache(const KWUserInfo& info, const std::string& userId);
    void refreshGroupInfoCache(const KWGroup& group, const std::string& groupId);
    virtual void clearUserInfoCache();
    void clearGroupInfoCache();
    // Ends the session: tells the screens (kKWKitSessionWillEndNotification), then
    // disconnects without telling the status delegate, which closes the user's store;
    // the quiet hours the parent had are hers no longer (notifications are on again).
    virtual void logout();
    // Ends the connection the kit holds, before a connect anew within the same session
    // (a sign-in's own first connect): the screens are not told of any end, nothing of
    // the session ends, and the quiet hours stay.
    virtual void endConnection();
    // The application's end, which ends the session whole but keeps the parent signed
    // in: the screens are told (kKWKitSessionWillEndNotification: the open chat saves
    // its draft), then the engine ends (KWIMClient::endEngine). True when no engine
    // thread is left. Main thread.
    bool applicationWillEnd();
    void disconnect(bool isReceivePush = true);

    std::optional<KWUserInfo> cachedUserInfo(const std::string& userId) const;
    int getConnectionStatus() const;

    // Display settings the list and chat screens read.
    bool disableMessageNotificaiton() const { return disableMessageNotificaiton_.load(); }
    void setDisableMessageNotificaiton(bool on) { disableMessageNotificaiton_ = on; }
    bool disableMessageAlertSound() const { return disableMessageAlertSound_.load(); }
    // Kept across launches under "kwMessageBeep".
    void setDisableMessageAlertSound(bool off);
    bool enableMessageAttachUserInfo = false;
    KWPortraitSize globalMessagePortraitSize() const;
    void setGlobalMessagePortraitSize(KWPortraitSize size);
    KWPortraitSize globalConversationPortraitSize() const;
    // A height below 36 is raised to 36; the width is kept.
    void setGlobalConversationPortraitSize(KWPortraitSize size);
    std::atomic<long long> globalMessageAvatarStyle{0};
    std::atomic<long long> globalConversationAvatarStyle{0};
    std::atomic<double> portraitImageViewCornerRadius{4.0};

    // Each time the application enters the background: local notifications are
    // turned off inside the quiet hours the server holds for the parent, and on
    // again when she has none. An answer that comes after a logout is dropped.
    void appEnterBackground();
    // Whether a time of day (seconds after midnight) lies in the quiet hours that
    // start at `start` ("HH:mm:ss") and last `spanMinutes`; spans that run past
    // midnight wrap around it.
    static bool isInQuietHours(const std::string& start, int spanMinutes, int secondOfDay);
    // The re-check 3 s after a lost connection.
    void delayNotifyUnConnectedStatus();

    // From the client library.
    void onReceived(std::shared_ptr<KWMessage> message, int left, std::shared_ptr<void> object) override;
    void onConnectionStatusChanged(int status) override;

private:
    void raiseSoundAlert(const std::shared_ptr<KWMessage>& message);
    void raiseLocalNotification(const std::shared_ptr<KWMessage>& message, const base::Json& payload);
    void postLocalNotification(const KWMessage& message, const base::Json& payload,
                               const std::optional<std::string>& name);

    mutable std::mutex mutex_;
    std::weak_ptr<KWIMUserInfoDataSource> dataSource_;
    std::weak_ptr<KWIMGroupInfoDataSource> groupSource_;
    std::weak_ptr<KWIMReceiveMessageDelegate> receiveDelegate_;
    std::weak_ptr<KWIMConnectionStatusDelegate> statusDelegate_;
    std::atomic<bool> disableMessageNotificaiton_{false};
    // Counts the logouts: a quiet-hours answer of an earlier session is not taken.
    std::atomic<uint64_t> session_{0};
    std::atomic<bool> disableMessageAlertSound_{false};
    KWPortraitSize messagePortrait_;
    KWPortraitSize conversationPortrait_;
    base::NotificationCenter::Token backgroundToken_;
};
