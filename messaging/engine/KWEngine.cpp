/*
 * Puts a flat set of free functions in front of the process's single CEngine. KWEngineCreate has
 * to succeed first; without an engine the other calls that need one return quietly, give back a
 * fixed value or report to their listener, depending on the function. Arguments are screened here
 * to differing degrees before the call is handed on, so engine methods can still receive nulls
 * from some of these functions. Answers to requests come through the listener passed in. Saving a
 * message is the exception to this path: it goes straight to the store and never looks up the
 * engine.
 */
#include "messaging/engine/KWEngine.h"

#include <unistd.h>

#include <mutex>

#include "messaging/store/KWStoreSends.h"
#include "messaging/wire/ConversationType.h"
#include "messaging/wire/ResultCodes.h"

namespace {

using ResultCode::kNoEngine;
using ResultCode::kParameterError;

// Null while there is no engine, so callers test the result before using it.
CEngine* Engine() { return CEngine::Instance(); }

}  // namespace

// Returns the existing engine or makes the first one; null means a missing argument or folder.
// When an engine already exists the arguments are not looked at, so a second call with another
// appKey changes nothing and even null arguments get the engine back.
CEngine* KWEngineCreate(const char* appKey, const char* bundleId, const char* deviceId, const char* cacheDir,
                        const char* documentsDir) {
    // Held over both the lookup and the creation, so two threads making the first call together
    // cannot each build an engine: the second waits, then finds the first one's.
    static std::mutex createLock;
    std::lock_guard<std::mutex> guard(createLock);
    if (CEngine* engine = Engine()) {
        // A start after an earlier one's end in the same process connects again.
        ChannelBegin();
        return engine;
    }
    if (!appKey || !bundleId || !deviceId || !cacheDir || !documentsDir) return nullptr;
    // F_OK asks only whether the path exists, not whether it is a folder or can be written. The
    // null checks must come before this, as access needs real strings.
    if (access(documentsDir, F_OK) != 0 || access(cacheDir, F_OK) != 0) return nullptr;
    auto* engine = new CEngine;  // lives as long as the process
    engine->Init(appKey, bundleId, deviceId, cacheDir, documentsDir);
    return engine;
}

// The token becomes the engine's device id. Without an engine it is dropped, not kept for a later
// create.
void KWEngineSetDeviceToken(const char* token) {
    if (token && Engine()) Engine()->SetDeviceId(token);
}

// A null token or listener ends the call with no report. A missing engine is reported at once on
// the calling thread, with kNoEngine and a null text, so the listener must accept a null there.
void KWEngineConnect(const char* token, ConnectAckListener* listener) {
    if (!token || !listener) return;
    CEngine* engine = Engine();
    if (!engine) {
        listener->OnConnectResult(kNoEngine, nullptr);
        return;
    }
    engine->Connect(token, listener);
}

void KWEngineDisconnect(int status) {
    if (CEngine* engine = Engine()) engine->Disconnect(status);
}

// With no engine there is nothing to end, which counts as success; otherwise the engine's own
// answer for the given limit is returned.
bool KWEngineEnd(int limitMs) {
    CEngine* engine = Engine();
    return !engine || engine->End(limitMs);
}

// A null listener is not passed on, so this call cannot be used to clear one set earlier. The
// exception and navigation data setters below follow the same rule.
void KWEngineSetMessageListener(MessageListener* listener) {
    if (listener && Engine()) Engine()->SetMessageListener(listener);
}

void KWEngineSetExceptionListener(ExceptionListener* listener) {
    if (listener && Engine()) Engine()->SetExceptionListener(listener);
}

void KWEngineSetNaviDataListener(NaviDataListener* listener) {
    if (listener && Engine()) Engine()->SetNaviDataListener(listener);
}

// Returns 0 when there is no engine. The cast keeps the bit pattern of the flags, so -1 arrives as
// 0xFFFFFFFF.
int KWEngineRegisterMessageType(const char* objectName, int flags) {
    CEngine* engine = Engine();
    if (!engine) return 0;
    return engine->RegisterMessageType(objectName, static_cast<uint32_t>(flags));
}

void KWEngineSetEnvironment(int code, const char* attachment, int attachmentLength,
                            EnvironmentChangeNotifyListener* listener) {
    if (CEngine* engine = Engine()) engine->SetEnvironment(code, attachment, attachmentLength, listener);
}

void KWEngineSetDeviceInfo(const char* manufacturer, const char* model, const char* systemVersion, const char* network,
                           const char* carrier) {
    if (CEngine* engine = Engine()) engine->SetDeviceInfo(manufacturer, model, systemVersion, network, carrier);
}

// Needs no engine here: the writer passed in goes directly to the store function, whose result is
// returned unchanged.
int64_t KWEngineSaveMessage(const char* targetId, int32_t type, const char* objectName, const char* senderId,
                            const char* content, const char* pushText, const char* pushData,
                            const CBoundWriter& writer) {
    return KWStoreSaveMessage(targetId, type, objectName, senderId, content, pushText, pushData, writer);
}

// A missing target, object name, content or engine drops the send without a word to the listener.
// The push texts, the owner and the listener are passed on unchecked and may be null.
void KWEngineSendMessage(const char* targetId, int32_t type, int transferType, const char* objectName,
                         const char* content, const char* pushText, const char* pushData, int64_t messageId,
                         const char* owner, PublishAckListener* listener) {
    CEngine* engine = Engine();
    if (!targetId || !objectName || !content || !engine) return;
    engine->SendMessage(targetId, type, transferType, objectName, content, pushText, pushData, messageId, owner,
                        listener);
}

void KWEngineUploadMedia(const char* targetId, int32_t type, int mediaType, const unsigned char* data, int length,
                         const char* owner, ImageListener* listener) {
    CEngine* engine = Engine();
    // The listener is tested first because the parameter error below is reported through it. A
    // missing engine is not reported.
    if (!listener || !engine) return;
    // An empty file is refused as well: length 0 gives kParameterError, length 1 goes through.
    if (!targetId || !data || length <= 0) {
        listener->OnComplete(kParameterError, ResultText::kParameterError);
        return;
    }
    engine->UploadMedia(targetId, type, mediaType, data, length, owner, listener);
}

void KWEngineDownloadMedia(const char* targetId, int32_t type, int mediaType, const char* url,
                           ImageListener* listener) {
    CEngine* engine = Engine();
    if (!listener || !engine) return;
    // Only null is refused; an empty address still reaches the engine.
    if (!targetId || !url) {
        listener->OnComplete(kParameterError, ResultText::kParameterError);
        return;
    }
    engine->DownloadFile(targetId, type, mediaType, url, listener);
}

// The return value tells only whether the request was handed to the engine: 1 if so, 0 if there is
// none. A result of 1 says nothing of the history itself. With no engine a listener, if given,
// gets OnDropped before the return.
int KWEngineGetRemoteHistory(const char* targetId, int32_t type, int64_t recordTime, int count,
                             HistoryMessageListener* listener) {
    CEngine* engine = Engine();
    if (!engine) {
        if (listener) listener->OnDropped();
        return 0;
    }
    engine->GetRemoteHistory(targetId, type, recordTime, count, listener);
    return 1;
}

// Neither the member array nor its count is checked here; they go to the engine as given.
void KWEngineCreateDiscussion(const char* name, const char* const* memberIds, int count,
                              CreateDiscussionListener* listener) {
    if (Engine() && name && listener) Engine()->CreateDiscussion(name, memberIds, count, listener);
}

void KWEngineInviteDiscussionMembers(const char* discussionId, const char* const* memberIds, int count,
                                     PublishAckListener* listener) {
    if (Engine() && discussionId && listener)
        Engine()->InviteDiscussionMembers(discussionId, memberIds, count, listener);
}

void KWEngineQuitDiscussion(const char* discussionId, PublishAckListener* listener) {
    if (Engine() && discussionId && listener) Engine()->QuitDiscussion(discussionId, listener);
}

void KWEngineRemoveDiscussionMember(const char* discussionId, const char* userId, PublishAckListener* listener) {
    if (Engine() && discussionId && userId && listener)
        Engine()->RemoveDiscussionMember(discussionId, userId, listener);
}

// The owner is not part of the check and may arrive at the engine as null.
void KWEngineGetDiscussion(const char* discussionId, int32_t type, const char* owner,
                           DiscussionInfoListener* listener) {
    if (Engine() && discussionId && listener) Engine()->GetDiscussion(discussionId, type, owner, listener);
}

void KWEngineRenameDiscussion(const char* discussionId, const char* name, PublishAckListener* listener) {
    if (Engine() && discussionId && name && listener) Engine()->RenameDiscussion(discussionId, name, listener);
}

void KWEngineSetDiscussionInviteStatus(const char* discussionId, int status, PublishAckListener* listener) {
    if (Engine() && discussionId && listener) Engine()->SetDiscussionInviteStatus(discussionId, status, listener);
}

void KWEngineGetUserInfo(const char* userId, UserInfoListener* listener) {
    CEngine* engine = Engine();
    if (!listener || !engine) return;
    // A null user id is answered at once on the calling thread; an empty one is passed on.
    if (!userId) {
        listener->OnError(kParameterError);
        return;
    }
    engine->GetUserInfo(userId, listener);
}

void KWEngineSyncGroups(const CGroupRecord* groups, int count, PublishAckListener* listener) {
    if (CEngine* engine = Engine()) engine->SyncGroups(groups, count, listener);
}

// The unnamed int is ignored: whatever its value, only the group pointer is handed on.
void KWEngineJoinGroup(const CGroupRecord* group, int, PublishAckListener* listener) {
    if (CEngine* engine = Engine()) engine->JoinGroup(group, listener);  // the launcher copies the record
}

void KWEngineQuitGroup(const CGroupRecord* group, int, PublishAckListener* listener) {
    if (CEngine* engine = Engine()) engine->QuitGroup(group, listener);
}

// Passes its arguments on unchecked, null room id and listener included. With no engine the
// listener is not called. The quit call and the blacklist calls below work the same way.
void KWEngineJoinChatRoom(const char* roomId, int32_t type, int count, PublishAckListener* listener) {
    if (CEngine* engine = Engine()) engine->JoinChatRoom(roomId, type, count, listener);
}

void KWEngineQuitChatRoom(const char* roomId, int32_t type, PublishAckListener* listener) {
    if (CEngine* engine = Engine()) engine->QuitChatRoom(roomId, type, listener);
}

void KWEngineAddToBlacklist(const char* userId, PublishAckListener* listener) {
    if (CEngine* engine = Engine()) engine->AddToBlacklist(userId, listener);
}

void KWEngineRemoveFromBlacklist(const char* userId, PublishAckListener* listener) {
    if (CEngine* engine = Engine()) engine->RemoveFromBlacklist(userId, listener);
}

void KWEngineGetBlacklistStatus(const char* userId, BizAckListener* listener) {
    if (CEngine* engine = Engine()) engine->GetBlacklistStatus(userId, listener);
}

void KWEngineGetBlacklist(BlacklistInfoListener* listener) {
    if (CEngine* engine = Engine()) engine->GetBlacklist(listener);
}

void KWEngineSetConversationNotificationStatus(const char* targetId, int32_t type, int blocked,
                                               BizAckListener* listener) {
    if (Engine() && targetId && listener)
        Engine()->SetConversationNotificationStatus(targetId, type, blocked, listener);
}

void KWEngineGetConversationNotificationStatus(const char* targetId, int32_t type, BizAckListener* listener) {
    CEngine* engine = Engine();
    if (!listener || !engine) return;
    // An empty id is refused like a null one. This comes before the chat room case, so a chat room
    // with an empty id gets kParameterError, not the fixed answer.
    if (!targetId || !*targetId) {
        listener->OnBizAck(kParameterError, 0);
        return;
    }
    // Answered here with code 0 and status 0, without asking the engine.
    if (type == ConversationType::kChatRoom) {  // chat rooms have no push setting
        listener->OnBizAck(0, 0);
        return;
    }
    engine->GetConversationNotificationStatus(targetId, type, listener);
}

void KWEngineSetQuietHours(const char* startTime, int spanMinutes, PublishAckListener* listener) {
    if (!listener) return;
    CEngine* engine = Engine();
    if (!engine) {
        listener->OnPublishAck(kNoEngine);
        return;
    }
    // The span is in minutes and must be 1 to 1439, one less than the 1440 of a full day. The
    // start time is tested only for null, not for its format. As the engine is checked first, a
    // span of 0 without an engine yields kNoEngine.
    if (!startTime || spanMinutes < 1 || spanMinutes > 1439) {
        listener->OnPublishAck(kParameterError);
        return;
    }
    engine->SetQuietHours(startTime, spanMinutes, listener);
}

void KWEngineRemoveQuietHours(PublishAckListener* listener) {
    if (!listener) return;
    CEngine* engine = Engine();
    if (!engine) {
        listener->OnPublishAck(kNoEngine);
        return;
    }
    engine->RemoveQuietHours(listener);
}

void KWEngineGetQuietHours(PushSettingListener* listener) {
    if (!listener) return;
    CEngine* engine = Engine();
    if (!engine) {
        listener->OnError(kNoEngine);
        return;
    }
    engine->GetQuietHours(listener);
}

void KWEngineSubscribePublicService(const char* serviceId, int32_t type, int follow, PublishAckListener* listener) {
    if (!listener) return;
    // Only the two public service types pass. The type is judged before the engine is looked up,
    // so a wrong type gives kParameterError even when there is no engine.
    if (type != ConversationType::kAppPublicService && type != ConversationType::kPublicService) {
        listener->OnPublishAck(kParameterError);
        return;
    }
    CEngine* engine = Engine();
    if (!engine) {
        listener->OnPublishAck(kNoEngine);
        return;
    }
    engine->SubscribePublicService(serviceId, type, follow, listener);
}

// The listener may be null: the engine gets it unchecked, and it is tested here only before
// reporting that there is no engine.
void KWEngineSearchPublicService(const char* text, int kind, int searchType, AccountListener* listener) {
    if (CEngine* engine = Engine())
        engine->SearchPublicService(text, kind, searchType, listener);
    else if (listener)
        listener->OnError(kNoEngine);
}

void KWEngineSyncUserData(const char* data, PublishAckListener* listener) {
    if (CEngine* engine = Engine()) engine->SyncUserData(data, listener);
}

// The answer comes through the same listener type that discussion creation uses. Without an engine
// this call, like its neighbours for user data and user info, does nothing and leaves the listener
// uncalled.
void KWEngineGetUserData(CreateDiscussionListener* listener) {
    if (CEngine* engine = Engine()) engine->GetUserData(listener);
}

void KWEngineUploadUserInfo(const char* name, const char* data, int mode, TokenListener* listener) {
    if (CEngine* engine = Engine()) engine->UploadUserInfo(name, data, mode, listener);
}
