// MessagingKit: what the application frame uses of the messaging client library
// (KWIMClient) and of the messaging kit (KWIM), as abstract interfaces with a
// replaceable process-wide instance, so the frame and its tests build before the
// messaging package is linked in.
//
// Plugging in the real package: the start-up code installs adapters that forward
// to the real singletons (KWIM::setShared(...), KWIMClient::setShared(...)) before
// initWithAppKey. Until something is installed, sharedKWIM() is a kit that is not
// initialised (a connect reports error 33001 on a global queue) and
// sharedKWIMClient() a client without a store (unread count -1).
//
// Threads, as the real kit behaves:
// - connectWithToken: exactly one of the callbacks runs, on a global queue, never
//   on the main queue; status changes of the connection reach the status delegate
//   on the main queue, before the connect callback.
// - The user-information data source is asked on whatever thread the kit code that
//   needs a record runs on, often a background queue; the kit does not wait for
//   the completion.
// - kKWKitDispatchMessageNotification is posted on the thread that delivered the
//   message (the engine's channel thread), with the kit's message as its object
//   and {"left": messages still to come in the batch} as user information.
// The shared-instance accessors are safe from any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/base/Json.h"

namespace app {

inline constexpr const char* kKWKitDispatchMessageNotification =
    "KWKitDispatchMessageNotification";

// Connection statuses the application tells apart.
enum KWConnectionStatus : int {
    KWConnectionStatusConnected = 0,
    KWConnectionStatusKickedOffline = 6,   // signed in on another device (server code 31010)
    KWConnectionStatusConnecting = 10,
    KWConnectionStatusUnavailable = 11,
    KWConnectionStatusSignedOut = 12,      // kept after disconnect or log-out; never reported
};

// Result codes the frame reacts to.
inline constexpr int kKWErrorTokenIncorrect = 31004;
inline constexpr int kKWErrorKickedOffline = 31010;
inline constexpr int kKWErrorNotInitialised = 33001;
inline constexpr int kKWErrorInvalidArgument = -1000;

// A user record of the messaging package: id, name, portrait address.
struct KWUserInfo {
    std::optional<std::string> userId;
    std::optional<std::string> name;
    std::optional<std::string> portraitUri;

    void setUserId(std::optional<std::string> v) { userId = std::move(v); }
    void setName(std::optional<std::string> v) { name = std::move(v); }
    void setPortraitUri(std::optional<std::string> v) { portraitUri = std::move(v); }
};

// A received message, as far as the frame sees it.
struct KWMessage {
    int conversationType = 0;
    std::string targetId;
    int64_t messageId = 0;
    std::string senderUserId;
    std::string objectName;  // the content's type name
    int64_t sentTime = 0;
    int64_t receivedTime = 0;
    base::Json content;
};

// Implemented by the application (the home screen): user records the kit has not
// cached. The completion may be called on any thread, or not at all.
class KWIMUserInfoDataSource {
public:
    virtual ~KWIMUserInfoDataSource() = default;
    virtual void getUserInfoWithUserId(const std::string& userId,
                                       std::function<void(std::shared_ptr<KWUserInfo>)> completion) = 0;
};

// Implemented by the application (the application delegate).
class KWIMConnectionStatusDelegate {
public:
    virtual ~KWIMConnectionStatusDelegate() = default;
    virtual void onKWIMConnectionStatusChanged(int status) = 0;
};

class KWIMClient {
public:
    virtual ~KWIMClient() = default;
    static std::shared_ptr<KWIMClient> sharedKWIMClient();
    // Null restores the stand-in without a store.
    static void setShared(std::shared_ptr<KWIMClient> client);

    // Unread messages over all conversations; -1 when the store is not open.
    virtual int32_t getTotalUnreadCount() { return -1; }
    // The push device token (hexadecimal text) for later connections.
    virtual void setDeviceToken(const std::string& token) { (void)token; }
};

class KWIM {
public:
    virtual ~KWIM() = default;
    static std::shared_ptr<KWIM> sharedKWIM();
    // Null restores the stand-in that is not initialised.
    static void setShared(std::shared_ptr<KWIM> kit);

    virtual void initWithAppKey(const std::string& appKey) { (void)appKey; }
    virtual void connectWithToken(const std::string& token,
                                  std::function<void(const std::string& userId)> success,
                                  std::function<void(int status)> error,
                                  std::function<void()> tokenIncorrect);
    // Both held weakly.
    virtual void setUserInfoDataSource(std::weak_ptr<KWIMUserInfoDataSource> source) { (void)source; }
    virtual void setConnectionStatusDelegate(std::weak_ptr<KWIMConnectionStatusDelegate> delegate) {
        (void)delegate;
    }
    // Inserts or replaces the cached record of a user; works without a connection.
    virtual void refreshUserInfoCache(const KWUserInfo& info, const std::string& userId) {
        (void)info, (void)userId;
    }
    // Ends the session: disconnects without telling the status delegate.
    virtual void logout() {}
};

}  // namespace app
