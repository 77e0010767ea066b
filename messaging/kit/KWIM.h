// KWIM: the messaging kit as the application reaches it: initialisation with the
// application key, connection with a chat token, the application's user-information
// source and connection-status delegate, the user cache, log-out, and the message
// notification. This is the kit's core over KWIMClient; its screens, caches and
// alerts come later. sharedKWIM() is the process's kit; tests install a double with
// setShared.
//
// Threads, as the application relies on them:
// - connectWithToken: exactly one of the callbacks runs, on a global queue, for a
//   connection attempt (a misused token is answered at once, -1000);
// - status changes reach the status delegate on the main queue, and are posted as
//   "KWKitDispatchConnectionStatusChangedNotification" there;
// - "KWKitDispatchMessageNotification" is posted on the thread that delivered the
//   message (the engine's channel thread), with the KWMessage as object and
//   {"left": messages still to come in the batch} as user information.
// Any thread may call the accessors; the others are called on the main thread.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "messaging/client/KWIMClient.h"
#include "messaging/client/KWUserInfo.h"

inline constexpr const char* kKWKitDispatchMessageNotification = "KWKitDispatchMessageNotification";
inline constexpr const char* kKWKitDispatchConnectionStatusChangedNotification =
    "KWKitDispatchConnectionStatusChangedNotification";

// Implemented by the application (the home screen): user records the kit does not
// hold. The completion may be called on any thread, or not at all.
class KWIMUserInfoDataSource {
public:
    virtual ~KWIMUserInfoDataSource() = default;
    virtual void getUserInfoWithUserId(const std::string& userId,
                                       std::function<void(std::shared_ptr<KWUserInfo>)> completion) = 0;
};

// Implemented by the application (the application delegate); called on main.
class KWIMConnectionStatusDelegate {
public:
    virtual ~KWIMConnectionStatusDelegate() = default;
    virtual void onKWIMConnectionStatusChanged(int status) = 0;
};

class KWIM : public KWIMClientReceiveMessageDelegate,
             public KWConnectionStatusChangeDelegate,
             public std::enable_shared_from_this<KWIM> {
public:
    ~KWIM() override = default;
    static std::shared_ptr<KWIM> sharedKWIM();
    // Null restores the real kit.
    static void setShared(std::shared_ptr<KWIM> kit);

    virtual void initWithAppKey(const std::string& appKey);
    virtual void connectWithToken(const std::string& token, std::function<void(const std::string& userId)> success,
                                  std::function<void(int status)> error, std::function<void()> tokenIncorrect);
    // Both held weakly.
    virtual void setUserInfoDataSource(std::weak_ptr<KWIMUserInfoDataSource> source);
    virtual void setConnectionStatusDelegate(std::weak_ptr<KWIMConnectionStatusDelegate> delegate);
    // Inserts or replaces the cached record of a user; works without a connection.
    virtual void refreshUserInfoCache(const KWUserInfo& info, const std::string& userId);
    // Ends the session: disconnects without telling the status delegate.
    virtual void logout();

    std::optional<KWUserInfo> cachedUserInfo(const std::string& userId) const;
    int getConnectionStatus() const;

    // From the client library.
    void onReceived(std::shared_ptr<KWMessage> message, int left, std::shared_ptr<void> object) override;
    void onConnectionStatusChanged(int status) override;

private:
    mutable std::mutex mutex_;
    std::weak_ptr<KWIMUserInfoDataSource> dataSource_;
    std::weak_ptr<KWIMConnectionStatusDelegate> statusDelegate_;
    std::map<std::string, KWUserInfo> userCache_;
};
