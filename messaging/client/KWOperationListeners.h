// The adapters of the facade's server operations (discussions, users, groups, chat
// rooms, blacklist, push settings, public services, user data). Each is made for one
// request, runs the caller's blocks on the thread the engine answers on (the
// channel thread, or the caller's when an entry point answers at once) and deletes
// itself after its final callback; discussion results that need the fresh discussion
// fetch it on the facade's discussion queue first.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "messaging/client/KWDiscussion.h"
#include "messaging/client/KWIMClient.h"
#include "messaging/client/publicservice/KWPublicServiceProfile.h"
#include "messaging/client/KWUserData.h"
#include "messaging/client/KWUserInfo.h"
#include "messaging/engine/Listeners.h"

using KWDiscussionBlock = std::function<void(std::shared_ptr<KWDiscussion>)>;

// Acknowledged operations: 0 gives success(), anything else error(code).
class KWOperationAckListener : public PublishAckListener {
public:
    KWOperationAckListener(KWIMClient::VoidBlock success, KWIMClient::ErrorBlock error)
        : success_(std::move(success)), error_(std::move(error)) {}
    void OnPublishAck(int status) override;

private:
    KWIMClient::VoidBlock success_;
    KWIMClient::ErrorBlock error_;
};

// The user the client's connection is signed in as now ("" for none): a discussion
// operation acts for the user it was started for, and its fetch is refused once
// another user signed in.
std::string signedInAs(const std::weak_ptr<KWIMClient>& client);

// Adding (100) or removing (101) members answers with the fresh discussion, fetched
// on the discussion queue; quitting (102) answers at once.
class KWOperateDiscussionListener : public PublishAckListener {
public:
    KWOperateDiscussionListener(std::weak_ptr<KWIMClient> client, std::string discussionId, int operation,
                                KWDiscussionBlock success, KWIMClient::VoidBlock quitSuccess,
                                KWIMClient::ErrorBlock error)
        : client_(std::move(client)),
          owner_(signedInAs(client_)),
          discussionId_(std::move(discussionId)),
          operation_(operation),
          success_(std::move(success)),
          quitSuccess_(std::move(quitSuccess)),
          error_(std::move(error)) {}
    void OnPublishAck(int status) override;

private:
    std::weak_ptr<KWIMClient> client_;
    std::string owner_;
    std::string discussionId_;
    int operation_;
    KWDiscussionBlock success_;
    KWIMClient::VoidBlock quitSuccess_;
    KWIMClient::ErrorBlock error_;
};

class KWCreateDiscussionListener : public CreateDiscussionListener {
public:
    KWCreateDiscussionListener(std::weak_ptr<KWIMClient> client, KWDiscussionBlock success,
                               KWIMClient::ErrorBlock error)
        : client_(std::move(client)),
          owner_(signedInAs(client_)),
          success_(std::move(success)),
          error_(std::move(error)) {}
    void OnSuccess(const char* discussionId) override;
    void OnError(int code) override;

private:
    std::weak_ptr<KWIMClient> client_;
    std::string owner_;
    KWDiscussionBlock success_;
    KWIMClient::ErrorBlock error_;
};

class KWUserInfoOutputListener : public UserInfoListener {
public:
    KWUserInfoOutputListener(std::function<void(std::shared_ptr<KWUserInfo>)> success, KWIMClient::ErrorBlock error)
        : success_(std::move(success)), error_(std::move(error)) {}
    void OnUserInfo(const char* userId, const char* name, const char* portrait) override;
    void OnError(int code) override;

private:
    std::function<void(std::shared_ptr<KWUserInfo>)> success_;
    KWIMClient::ErrorBlock error_;
};

// A business answer: `notificationsOn` turns the engine's block flag into 1 when
// notifications are on (value 0) and 0 otherwise; without it the value is passed on.
class KWBizAckListener : public BizAckListener {
public:
    KWBizAckListener(bool notificationsOn, std::function<void(int)> success, KWIMClient::ErrorBlock error)
        : notificationsOn_(notificationsOn), success_(std::move(success)), error_(std::move(error)) {}
    void OnBizAck(int code, int value) override;

private:
    bool notificationsOn_;
    std::function<void(int)> success_;
    KWIMClient::ErrorBlock error_;
};

class KWBlacklistInfoListener : public BlacklistInfoListener {
public:
    KWBlacklistInfoListener(std::function<void(std::optional<std::vector<std::string>>)> success,
                            KWIMClient::ErrorBlock error)
        : success_(std::move(success)), error_(std::move(error)) {}
    void OnBlacklist(const char* ids) override;
    void OnError(int code) override;

private:
    std::function<void(std::optional<std::vector<std::string>>)> success_;
    KWIMClient::ErrorBlock error_;
};

class KWPushSettingOperationListener : public PushSettingListener {
public:
    KWPushSettingOperationListener(std::function<void(std::optional<std::string>, int)> success,
                                   KWIMClient::ErrorBlock error)
        : success_(std::move(success)), error_(std::move(error)) {}
    void OnPushSetting(const char* startTime, int spanMinutes) override;
    void OnError(int code) override;

private:
    std::function<void(std::optional<std::string>, int)> success_;
    KWIMClient::ErrorBlock error_;
};

class KWPublicServiceSearchListener : public AccountListener {
public:
    KWPublicServiceSearchListener(std::function<void(std::vector<std::shared_ptr<KWPublicServiceProfile>>)> success,
                                  KWIMClient::ErrorBlock error)
        : success_(std::move(success)), error_(std::move(error)) {}
    void OnAccounts(const CUserRecord* records, int count) override;
    void OnError(int code) override;

private:
    std::function<void(std::vector<std::shared_ptr<KWPublicServiceProfile>>)> success_;
    KWIMClient::ErrorBlock error_;
};

class KWGetUserDataListener : public CreateDiscussionListener {
public:
    KWGetUserDataListener(std::function<void(std::optional<KWUserData>)> success, KWIMClient::ErrorBlock error)
        : success_(std::move(success)), error_(std::move(error)) {}
    void OnSuccess(const char* text) override;
    void OnError(int code) override;

private:
    std::function<void(std::optional<KWUserData>)> success_;
    KWIMClient::ErrorBlock error_;
};

class KWUploadUserInfoResultListener : public TokenListener {
public:
    KWUploadUserInfoResultListener(std::function<void(const std::string&)> success,
                                   std::function<void(int, const std::string&)> error)
        : success_(std::move(success)), error_(std::move(error)) {}
    void OnToken(int code, const char* text) override;

private:
    std::function<void(const std::string&)> success_;
    std::function<void(int, const std::string&)> error_;
};

// A public service's profile from a searched (CUserRecord) or stored (CProfileRecord)
// record: the record's fields, then its content JSON.
template <class Record>
std::shared_ptr<KWPublicServiceProfile> profileFromRecord(const Record& r) {
    auto p = std::make_shared<KWPublicServiceProfile>();
    p->publicServiceId = convertDataBuffer(r.id);
    p->name = convertDataBuffer(r.name);
    p->portraitUrl = convertDataBuffer(r.portrait);
    p->publicServiceType = static_cast<uint32_t>(r.conversationType);
    p->initContent(convertDataBuffer(r.content));
    return p;
}
