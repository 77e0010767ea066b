// FakeMessagingKit: test doubles of the messaging kit (KWIM) and client library
// (KWIMClient) that keep the real package's threads and answers, so the
// application's tests meet the same threading without a messaging server:
// - connect callbacks run on a global queue; the status delegate hears the
//   connection's status changes on the main queue first;
// - user records missing from the cache are asked of the data source on the
//   calling thread (call requestUserInfo from a background thread to play a kit
//   queue);
// - a second connect with the current token is answered -1000 at once, on the
//   caller's thread, as the real client does;
// - deliverMessage posts the message notification on the calling thread (call it
//   from a thread of your own to play the engine's delivery thread).
// Install with KWIM::setShared / KWIMClient::setShared. Any thread.
#pragma once

#include <atomic>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "messaging/kit/KWIM.h"

namespace app {

class FakeKWIM : public KWIM {
public:
    // What the next connect ends with: a user id (success), a result code (error;
    // 31004 means token incorrect, 31010 kicked offline).
    void scriptConnectSuccess(std::string userId);
    void scriptConnectError(int code);

    void initWithAppKey(const std::string& appKey) override;
    void connectWithToken(const std::string& token, std::function<void(const std::string&)> success,
                          std::function<void(int)> error, std::function<void()> tokenIncorrect) override;
    void refreshUserInfoCache(const KWUserInfo& info, const std::string& userId) override;
    void clearUserInfoCache() override;
    void logout() override;
    void endConnection() override { logout(); }

    // The kit looking up a user: the cached record, or (on a miss) nothing now,
    // after asking the data source on this thread; its answer is cached.
    std::optional<KWUserInfo> requestUserInfo(const std::string& userId);
    std::optional<KWUserInfo> cachedUserInfo(const std::string& userId) const;
    // A received message: posts the kit's notification on this thread.
    void deliverMessage(const KWMessage& message, int left);
    // A status change of the connection, reported on the main queue.
    void reportStatus(int status);

    std::string appKey() const;
    std::string connectedToken() const;
    int status() const { return status_.load(); }

private:
    mutable std::mutex mutex_;
    std::string appKey_;
    std::string token_;
    std::optional<std::string> nextUserId_;
    int nextError_ = kKWErrorNotInitialised;
    std::map<std::string, KWUserInfo> cache_;
    std::atomic<int> status_{KWConnectionStatusUnconnected};
};

class FakeKWIMClient : public KWIMClient {
public:
    void setUnreadCount(int32_t count) { unread_ = count; }
    int32_t getTotalUnreadCount() override { return unread_.load(); }
    // Keeps the token and, when it changed, stores it under "kwDeviceToken".
    void setDeviceToken(const std::optional<std::string>& token) override;
    std::string deviceToken() const;
    // The messaging server's profiles: getUserInfo answers a listed id with its
    // record and any other with error 404, on the calling thread.
    void addProfile(const std::string& userId, const std::string& name);
    void getUserInfo(const std::optional<std::string>& userId, std::function<void(std::shared_ptr<KWUserInfo>)> success,
                     ErrorBlock error) override;

private:
    std::atomic<int32_t> unread_{-1};
    mutable std::mutex mutex_;
    std::string deviceToken_;
    std::map<std::string, std::string> profiles_;
};

}  // namespace app
