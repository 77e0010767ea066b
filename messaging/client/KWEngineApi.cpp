/*
 * Passes each call on to the flat engine function of the matching name, in the calling thread and
 * with no state of its own. Nothing is copied, checked or freed on the way: strings, arrays and
 * listeners cross as the raw pointers the caller gave. Answers that come later arrive through the
 * listener handed over with the request, not through the return value. Only create and hasEngine
 * reshape a result, each turning an engine pointer into a yes or no.
 */
#include "messaging/client/KWEngineApi.h"

#include "messaging/engine/KWEngine.h"

// The static is built by the first call; threads that arrive during it wait, so all of them get
// the same object.
KWEngineApi& KWEngineApi::real() {
    // Never destroyed: the engine's threads may still reach it while the process exits.
    static auto* api = new KWEngineApi();
    return *api;
}

bool KWEngineApi::create(const char* appKey, const char* bundleId, const char* deviceId, const char* cacheDir,
                         const char* documentsDir) {
    // The engine pointer is reduced to whether it exists and is not kept, so a later question
    // about the engine goes to hasEngine.
    return KWEngineCreate(appKey, bundleId, deviceId, cacheDir, documentsDir) != nullptr;
}
void KWEngineApi::setDeviceToken(const char* token) { KWEngineSetDeviceToken(token); }
void KWEngineApi::connect(const char* token, ConnectAckListener* listener) { KWEngineConnect(token, listener); }
void KWEngineApi::disconnect(int status) { KWEngineDisconnect(status); }
bool KWEngineApi::end(int limitMs) { return KWEngineEnd(limitMs); }
// Nothing in this layer frees the listener. KWIMClient marks its own as handed over just before
// this call and from then on leaves it undeleted, because the engine may go on holding the
// pointer.
void KWEngineApi::setMessageListener(MessageListener* listener) { KWEngineSetMessageListener(listener); }
void KWEngineApi::setExceptionListener(ExceptionListener* listener) { KWEngineSetExceptionListener(listener); }
void KWEngineApi::setNaviDataListener(NaviDataListener* listener) { KWEngineSetNaviDataListener(listener); }
int KWEngineApi::registerMessageType(const char* objectName, int flags) {
    return KWEngineRegisterMessageType(objectName, flags);
}
// The attachment travels with its length, so it may hold zero bytes. KWIMClient passes null and 0
// when there is no attachment.
void KWEngineApi::setEnvironment(int code, const char* attachment, int length,
                                 EnvironmentChangeNotifyListener* listener) {
    KWEngineSetEnvironment(code, attachment, length, listener);
}
void KWEngineApi::setDeviceInfo(const char* manufacturer, const char* model, const char* systemVersion,
                                const char* network, const char* carrier) {
    KWEngineSetDeviceInfo(manufacturer, model, systemVersion, network, carrier);
}
// The writer is passed by reference, so it has to stay alive at least until this call returns.
int64_t KWEngineApi::saveMessage(const char* targetId, int32_t type, const char* objectName, const char* senderId,
                                 const char* content, const char* pushText, const char* pushData,
                                 const CBoundWriter& writer) {
    return KWEngineSaveMessage(targetId, type, objectName, senderId, content, pushText, pushData, writer);
}
// Neighbouring parameters share types (type and transferType, then the run of strings), so the
// compiler would accept two of them swapped. When the signature changes, check the order here
// against the flat function by hand.
void KWEngineApi::sendMessage(const char* targetId, int32_t type, int transferType, const char* objectName,
                              const char* content, const char* pushText, const char* pushData, int64_t messageId,
                              const char* owner, PublishAckListener* listener) {
    KWEngineSendMessage(targetId, type, transferType, objectName, content, pushText, pushData, messageId, owner,
                        listener);
}
// The bytes go as a pointer and an int length, so zeros among them do no harm, and one upload can
// describe at most 2147483647 bytes.
void KWEngineApi::uploadMedia(const char* targetId, int32_t type, int mediaType, const unsigned char* data, int length,
                              const char* owner, ImageListener* listener) {
    KWEngineUploadMedia(targetId, type, mediaType, data, length, owner, listener);
}
void KWEngineApi::downloadMedia(const char* targetId, int32_t type, int mediaType, const char* url,
                                ImageListener* listener) {
    KWEngineDownloadMedia(targetId, type, mediaType, url, listener);
}
int KWEngineApi::getRemoteHistory(const char* targetId, int32_t type, int64_t recordTime, int count,
                                  HistoryMessageListener* listener) {
    return KWEngineGetRemoteHistory(targetId, type, recordTime, count, listener);
}
void KWEngineApi::getDiscussion(const char* discussionId, int32_t type, const char* owner,
                                DiscussionInfoListener* listener) {
    KWEngineGetDiscussion(discussionId, type, owner, listener);
}
// The ids are an array of C strings whose size is known only from count; nothing here checks that
// the two agree, so the caller must keep them in step. The same holds for inviteDiscussionMembers.
void KWEngineApi::createDiscussion(const char* name, const char* const* ids, int count, CreateDiscussionListener* l) {
    KWEngineCreateDiscussion(name, ids, count, l);
}
void KWEngineApi::inviteDiscussionMembers(const char* id, const char* const* ids, int count, PublishAckListener* l) {
    KWEngineInviteDiscussionMembers(id, ids, count, l);
}
void KWEngineApi::quitDiscussion(const char* id, PublishAckListener* l) { KWEngineQuitDiscussion(id, l); }
void KWEngineApi::removeDiscussionMember(const char* id, const char* userId, PublishAckListener* l) {
    KWEngineRemoveDiscussionMember(id, userId, l);
}
void KWEngineApi::renameDiscussion(const char* id, const char* name, PublishAckListener* l) {
    KWEngineRenameDiscussion(id, name, l);
}
void KWEngineApi::setDiscussionInviteStatus(const char* id, int status, PublishAckListener* l) {
    KWEngineSetDiscussionInviteStatus(id, status, l);
}
void KWEngineApi::getUserInfo(const char* userId, UserInfoListener* l) { KWEngineGetUserInfo(userId, l); }
// As with the member ids, count is the only word on how many records the pointer leads to.
// joinGroup and quitGroup take the same pair, even though their parameter is named in the
// singular.
void KWEngineApi::syncGroups(const CGroupRecord* groups, int count, PublishAckListener* l) {
    KWEngineSyncGroups(groups, count, l);
}
void KWEngineApi::joinGroup(const CGroupRecord* group, int count, PublishAckListener* l) {
    KWEngineJoinGroup(group, count, l);
}
void KWEngineApi::quitGroup(const CGroupRecord* group, int count, PublishAckListener* l) {
    KWEngineQuitGroup(group, count, l);
}
void KWEngineApi::joinChatRoom(const char* roomId, int32_t type, int count, PublishAckListener* l) {
    KWEngineJoinChatRoom(roomId, type, count, l);
}
void KWEngineApi::quitChatRoom(const char* roomId, int32_t type, PublishAckListener* l) {
    KWEngineQuitChatRoom(roomId, type, l);
}
void KWEngineApi::addToBlacklist(const char* userId, PublishAckListener* l) { KWEngineAddToBlacklist(userId, l); }
void KWEngineApi::removeFromBlacklist(const char* userId, PublishAckListener* l) {
    KWEngineRemoveFromBlacklist(userId, l);
}
void KWEngineApi::getBlacklistStatus(const char* userId, BizAckListener* l) { KWEngineGetBlacklistStatus(userId, l); }
void KWEngineApi::getBlacklist(BlacklistInfoListener* l) { KWEngineGetBlacklist(l); }
// The choice goes in as an int, and the answer comes back on a BizAckListener, the type also used
// when the status is read, not on the PublishAckListener that the blacklist changes use.
void KWEngineApi::setConversationNotificationStatus(const char* targetId, int32_t type, int blocked,
                                                    BizAckListener* l) {
    KWEngineSetConversationNotificationStatus(targetId, type, blocked, l);
}
void KWEngineApi::getConversationNotificationStatus(const char* targetId, int32_t type, BizAckListener* l) {
    KWEngineGetConversationNotificationStatus(targetId, type, l);
}
// The start time is passed on as text, unparsed, and the span counts minutes: 90 is an hour and a
// half.
void KWEngineApi::setQuietHours(const char* startTime, int span, PublishAckListener* l) {
    KWEngineSetQuietHours(startTime, span, l);
}
void KWEngineApi::removeQuietHours(PublishAckListener* l) { KWEngineRemoveQuietHours(l); }
void KWEngineApi::getQuietHours(PushSettingListener* l) { KWEngineGetQuietHours(l); }
void KWEngineApi::subscribePublicService(const char* id, int32_t type, int follow, PublishAckListener* l) {
    KWEngineSubscribePublicService(id, type, follow, l);
}
// Asks the engine's own instance pointer each time instead of remembering what create returned, so
// an engine made by another route counts too.
bool KWEngineApi::hasEngine() const { return CEngine::Instance() != nullptr; }
void KWEngineApi::searchPublicService(const char* text, int kind, int searchType, AccountListener* l) {
    KWEngineSearchPublicService(text, kind, searchType, l);
}
void KWEngineApi::syncUserData(const char* data, PublishAckListener* l) { KWEngineSyncUserData(data, l); }
// Borrows the listener type of createDiscussion for its answer, though no discussion is made; a
// change to that listener therefore reaches this request as well.
void KWEngineApi::getUserData(CreateDiscussionListener* l) { KWEngineGetUserData(l); }
void KWEngineApi::uploadUserInfo(const char* name, const char* data, int mode, TokenListener* l) {
    KWEngineUploadUserInfo(name, data, mode, l);
}
