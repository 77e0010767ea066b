// The writes made for a user: CMessageStore::WriteAs, which checks whose file is open
// in the hold it writes in, and the writer it hands out. See CStoreWriter.h.
#include "messaging/store/CStoreWriter.h"

#include "messaging/store/CMessageStore.h"
#include "messaging/store/CMessageStoreInternal.h"

namespace {

constexpr const char* kOutsideItsHold = "a write made for a user outside its hold";

}  // namespace

bool CMessageStore::WriteAs(const std::string& owner, const std::function<void(CStoreWriter&)>& writes) {
    Lock guard(*this, true);
    if (!IsFileOfLocked(owner)) return false;
    CStoreWriter writer(*this);
    writes(writer);
    return true;
}

// ---- users and public services ----

int CStoreWriter::SaveUserInfo(const char* userId, int32_t type, const CProfileRecord& profile) {
    store_.Mutex().AssertHeld(kOutsideItsHold);
    return store_.SaveUserInfoLocked(userId, type, profile);
}

int CStoreWriter::SavePublicService(const char* id, int32_t type, int64_t updateTime, const char* portrait,
                                    const char* name, const char* content) {
    store_.Mutex().AssertHeld(kOutsideItsHold);
    return store_.SavePublicServiceLocked(id, type, updateTime, portrait, name, content);
}

void CStoreWriter::ClearPublicServices() {
    store_.Mutex().AssertHeld(kOutsideItsHold);
    store_.ClearPublicServicesLocked();
}

void CStoreWriter::PurgePublicServiceConversations() {
    store_.Mutex().AssertHeld(kOutsideItsHold);
    store_.PurgePublicServiceConversationsLocked();
}

int CStoreWriter::SetBlockPush(const char* id, int32_t type, int value) {
    store_.Mutex().AssertHeld(kOutsideItsHold);
    return store_.SetBlockPushLocked(id, type, value);
}

// ---- conversations and messages ----

void CStoreWriter::DeleteConversationAll(const char* targetId, int32_t type) {
    store_.Mutex().AssertHeld(kOutsideItsHold);
    store_.DeleteConversationAllLocked(targetId, type, true);
}

int CStoreWriter::RemoveConversation(const char* targetId, int32_t type) {
    store_.Mutex().AssertHeld(kOutsideItsHold);
    return store_.RemoveConversationLocked(targetId, type);
}

int CStoreWriter::ClearMessages(const char* targetId, int32_t type) {
    store_.Mutex().AssertHeld(kOutsideItsHold);
    return store_.ClearMessagesLocked(targetId, type);
}

int CStoreWriter::SetConversationFlag(const char* targetId, int32_t type, int value) {
    store_.Mutex().AssertHeld(kOutsideItsHold);
    return store_.SetConversationFlagLocked(targetId, type, value);
}

int CStoreWriter::SaveReadReceipt(const char* targetId, int32_t type, int64_t time, const char* pendingFlag) {
    store_.Mutex().AssertHeld(kOutsideItsHold);
    return store_.SaveReadReceiptLocked(targetId, type, time, pendingFlag);
}

int CStoreWriter::SetSyncTime(int64_t time) {
    store_.Mutex().AssertHeld(kOutsideItsHold);
    return store_.SetSyncTimeLocked(time);
}

// ---- discussions and groups ----

int CStoreWriter::SaveDiscussion(const char* id, const CDiscussionRecord& record, int memberCount) {
    store_.Mutex().AssertHeld(kOutsideItsHold);
    return store_.SaveDiscussionLocked(id, record, memberCount);
}

int CStoreWriter::SetInviteStatus(const char* id, int status) {
    store_.Mutex().AssertHeld(kOutsideItsHold);
    return store_.SetInviteStatusLocked(id, status);
}

int CStoreWriter::AddMembers(const char* discussionId, const std::vector<std::string>& ids) {
    store_.Mutex().AssertHeld(kOutsideItsHold);
    return store_.AddMembersLocked(discussionId, ids);
}

int CStoreWriter::RemoveMembers(const char* discussionId, const std::vector<std::string>& ids) {
    store_.Mutex().AssertHeld(kOutsideItsHold);
    return store_.RemoveMembersLocked(discussionId, ids);
}

int CStoreWriter::RenameGroup(const char* discussionId, const char* name) {
    store_.Mutex().AssertHeld(kOutsideItsHold);
    return store_.RenameGroupLocked(discussionId, name);
}

int CStoreWriter::SyncGroups(const CGroupRecord* groups, int count) {
    store_.Mutex().AssertHeld(kOutsideItsHold);
    return store_.SyncGroupsLocked(groups, count);
}

int CStoreWriter::SaveGroups(const CGroupRecord* groups, int count) {
    store_.Mutex().AssertHeld(kOutsideItsHold);
    return store_.SaveGroupsLocked(groups, count);
}

int CStoreWriter::DeleteGroups(const CGroupRecord* groups, int count) {
    store_.Mutex().AssertHeld(kOutsideItsHold);
    return store_.DeleteGroupsLocked(groups, count);
}
