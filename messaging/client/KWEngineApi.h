// KWEngineApi: the engine entry points the facade calls, behind one interface so the
// facade's rules (threads, retries, background) can be tested against a scripted
// engine. real() forwards every call to the flat KWEngine* functions unchanged.
// Any thread, as the entry points themselves.
#pragma once

#include <cstdint>
#include <string>

#include "messaging/store/CGroupRecord.h"
#include "messaging/engine/Listeners.h"

class CBoundWriter;

class KWEngineApi {
public:
    virtual ~KWEngineApi() = default;
    static KWEngineApi& real();

    // False when the engine could not be made (a folder it cannot use).
    virtual bool create(const char* appKey, const char* bundleId, const char* deviceId, const char* cacheDir,
                        const char* documentsDir);
    virtual void setDeviceToken(const char* token);
    virtual void connect(const char* token, ConnectAckListener* listener);
    virtual void disconnect(int status);
    // The application's end (KWEngineEnd): true when no engine thread is left.
    virtual bool end(int limitMs);
    virtual void setMessageListener(MessageListener* listener);
    virtual void setExceptionListener(ExceptionListener* listener);
    virtual void setNaviDataListener(NaviDataListener* listener);
    virtual int registerMessageType(const char* objectName, int flags);
    virtual void setEnvironment(int code, const char* attachment, int length,
                                EnvironmentChangeNotifyListener* listener);
    virtual void setDeviceInfo(const char* manufacturer, const char* model, const char* systemVersion,
                               const char* network, const char* carrier);
    // Stores a message the user sends or inserts, through `writer`, bound to the user it
    // is of (KWEngineSaveMessage).
    virtual int64_t saveMessage(const char* targetId, int32_t type, const char* objectName, const char* senderId,
                                const char* content, const char* pushText, const char* pushData,
                                const CBoundWriter& writer);
    // `owner`: the user the request was made for; the engine sends it only while that
    // user is signed in (else its listener hears 30011). Null: whoever is.
    virtual void sendMessage(const char* targetId, int32_t type, int transferType, const char* objectName,
                             const char* content, const char* pushText, const char* pushData, int64_t messageId,
                             const char* owner, PublishAckListener* listener);
    virtual void uploadMedia(const char* targetId, int32_t type, int mediaType, const unsigned char* data, int length,
                             const char* owner, ImageListener* listener);
    virtual void downloadMedia(const char* targetId, int32_t type, int mediaType, const char* url,
                               ImageListener* listener);
    virtual int getRemoteHistory(const char* targetId, int32_t type, int64_t recordTime, int count,
                                 HistoryMessageListener* listener);
    virtual void getDiscussion(const char* discussionId, int32_t type, const char* owner,
                               DiscussionInfoListener* listener);
    virtual void createDiscussion(const char* name, const char* const* memberIds, int count,
                                  CreateDiscussionListener* listener);
    virtual void inviteDiscussionMembers(const char* discussionId, const char* const* memberIds, int count,
                                         PublishAckListener* listener);
    virtual void quitDiscussion(const char* discussionId, PublishAckListener* listener);
    virtual void removeDiscussionMember(const char* discussionId, const char* userId, PublishAckListener* listener);
    virtual void renameDiscussion(const char* discussionId, const char* name, PublishAckListener* listener);
    virtual void setDiscussionInviteStatus(const char* discussionId, int status, PublishAckListener* listener);
    virtual void getUserInfo(const char* userId, UserInfoListener* listener);
    virtual void syncGroups(const CGroupRecord* groups, int count, PublishAckListener* listener);
    virtual void joinGroup(const CGroupRecord* group, int count, PublishAckListener* listener);
    virtual void quitGroup(const CGroupRecord* group, int count, PublishAckListener* listener);
    virtual void joinChatRoom(const char* roomId, int32_t type, int count, PublishAckListener* listener);
    virtual void quitChatRoom(const char* roomId, int32_t type, PublishAckListener* listener);
    virtual void addToBlacklist(const char* userId, PublishAckListener* listener);
    virtual void removeFromBlacklist(const char* userId, PublishAckListener* listener);
    virtual void getBlacklistStatus(const char* userId, BizAckListener* listener);
    virtual void getBlacklist(BlacklistInfoListener* listener);
    virtual void setConversationNotificationStatus(const char* targetId, int32_t type, int blocked,
                                                   BizAckListener* listener);
    virtual void getConversationNotificationStatus(const char* targetId, int32_t type, BizAckListener* listener);
    virtual void setQuietHours(const char* startTime, int spanMinutes, PublishAckListener* listener);
    virtual void removeQuietHours(PublishAckListener* listener);
    virtual void getQuietHours(PushSettingListener* listener);
    virtual void subscribePublicService(const char* serviceId, int32_t type, int follow, PublishAckListener* listener);
    // Most entry points do nothing at all without an engine, so the facade asks first
    // and answers 33001 itself rather than hand over a listener nobody would ever
    // answer or free.
    virtual bool hasEngine() const;
    virtual void searchPublicService(const char* text, int kind, int searchType, AccountListener* listener);
    virtual void syncUserData(const char* data, PublishAckListener* listener);
    virtual void getUserData(CreateDiscussionListener* listener);
    virtual void uploadUserInfo(const char* name, const char* data, int mode, TokenListener* listener);
};
