// The engine entry points: flat functions through which the client library reaches
// the engine object (CEngine::Instance()). Each checks its arguments in a fixed order,
// then hands the call on; the result of a server operation comes later through the
// listener given. A call refused by a check either reports the code named for it
// (33001 no engine, 33003 parameter error) or returns without effect, in which case
// the listener is never called. Any thread may call them.
#pragma once

#include <cstdint>
#include <string>

#include "messaging/engine/CEngine.h"
#include "messaging/store/CBoundWriter.h"
#include "messaging/store/CGroupRecord.h"
#include "messaging/engine/Listeners.h"

CEngine* KWEngineCreate(const char* appKey, const char* bundleId, const char* deviceId, const char* cacheDir,
                        const char* documentsDir);
void KWEngineSetDeviceToken(const char* token);
void KWEngineConnect(const char* token, ConnectAckListener* listener);
void KWEngineDisconnect(int status);
// The application's end (CEngine::End): true when no engine thread is left, or there
// is no engine.
bool KWEngineEnd(int limitMs);
void KWEngineSetMessageListener(MessageListener* listener);
void KWEngineSetExceptionListener(ExceptionListener* listener);
void KWEngineSetNaviDataListener(NaviDataListener* listener);
int KWEngineRegisterMessageType(const char* objectName, int flags);
void KWEngineSetEnvironment(int code, const char* attachment, int attachmentLength,
                            EnvironmentChangeNotifyListener* listener);
void KWEngineSetDeviceInfo(const char* manufacturer, const char* model, const char* systemVersion, const char* network,
                           const char* carrier);

// Stores a message the user is about to send, or inserts, through `writer` (bound to
// the user the caller acts for): its new id, -1 without a target or an open store or
// for a message stored already, kKWStoreRefused when the store could not keep it or is
// not the writer's user's. Works without an engine too (the message is then stored as
// failed). The engine writes the row here and, once the send is answered, its result
// (KWEngineSendMessage with this id): one layer owns the row.
int64_t KWEngineSaveMessage(const char* targetId, int32_t type, const char* objectName, const char* senderId,
                            const char* content, const char* pushText, const char* pushData,
                            const CBoundWriter& writer);
// `owner`: the user the request was made for (the one whose store holds the message);
// while another user, or none, is signed in, the listener hears 30011 and nothing is
// sent. Null: whoever is signed in.
void KWEngineSendMessage(const char* targetId, int32_t type, int transferType, const char* objectName,
                         const char* content, const char* pushText, const char* pushData, int64_t messageId,
                         const char* owner, PublishAckListener* listener);
void KWEngineUploadMedia(const char* targetId, int32_t type, int mediaType, const unsigned char* data, int length,
                         const char* owner, ImageListener* listener);
void KWEngineDownloadMedia(const char* targetId, int32_t type, int mediaType, const char* url, ImageListener* listener);
int KWEngineGetRemoteHistory(const char* targetId, int32_t type, int64_t recordTime, int count,
                             HistoryMessageListener* listener);

void KWEngineCreateDiscussion(const char* name, const char* const* memberIds, int count,
                              CreateDiscussionListener* listener);
void KWEngineInviteDiscussionMembers(const char* discussionId, const char* const* memberIds, int count,
                                     PublishAckListener* listener);
void KWEngineQuitDiscussion(const char* discussionId, PublishAckListener* listener);
void KWEngineRemoveDiscussionMember(const char* discussionId, const char* userId, PublishAckListener* listener);
void KWEngineGetDiscussion(const char* discussionId, int32_t type, const char* owner, DiscussionInfoListener* listener);
void KWEngineRenameDiscussion(const char* discussionId, const char* name, PublishAckListener* listener);
void KWEngineSetDiscussionInviteStatus(const char* discussionId, int status, PublishAckListener* listener);
void KWEngineGetUserInfo(const char* userId, UserInfoListener* listener);
void KWEngineSyncGroups(const CGroupRecord* groups, int count, PublishAckListener* listener);
void KWEngineJoinGroup(const CGroupRecord* group, int count, PublishAckListener* listener);
void KWEngineQuitGroup(const CGroupRecord* group, int count, PublishAckListener* listener);
void KWEngineJoinChatRoom(const char* roomId, int32_t type, int count, PublishAckListener* listener);
void KWEngineQuitChatRoom(const char* roomId, int32_t type, PublishAckListener* listener);

void KWEngineAddToBlacklist(const char* userId, PublishAckListener* listener);
void KWEngineRemoveFromBlacklist(const char* userId, PublishAckListener* listener);
void KWEngineGetBlacklistStatus(const char* userId, BizAckListener* listener);
void KWEngineGetBlacklist(BlacklistInfoListener* listener);
void KWEngineSetConversationNotificationStatus(const char* targetId, int32_t type, int blocked,
                                               BizAckListener* listener);
void KWEngineGetConversationNotificationStatus(const char* targetId, int32_t type, BizAckListener* listener);
void KWEngineSetQuietHours(const char* startTime, int spanMinutes, PublishAckListener* listener);
void KWEngineRemoveQuietHours(PublishAckListener* listener);
void KWEngineGetQuietHours(PushSettingListener* listener);

void KWEngineSubscribePublicService(const char* serviceId, int32_t type, int follow, PublishAckListener* listener);
void KWEngineSearchPublicService(const char* text, int kind, int searchType, AccountListener* listener);
void KWEngineSyncUserData(const char* data, PublishAckListener* listener);
void KWEngineGetUserData(CreateDiscussionListener* listener);
void KWEngineUploadUserInfo(const char* name, const char* data, int mode, TokenListener* listener);
