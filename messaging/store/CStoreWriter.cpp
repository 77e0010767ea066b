// The store's one way to write: CMessageStore::Write and the writer it hands the batch,
// which checks whose file is open in each hold it writes in. See CStoreWriter.h.
#include "messaging/store/CStoreWriter.h"

#include "messaging/store/CMessageStore.h"
#include "messaging/store/CMessageStoreInternal.h"

namespace {

// Passed to each AssertHeld below. Hold is exempt from the thread safety analysis, so after a
// successful Hold the operation states again that the mutex is held, before it calls into the
// store.
constexpr const char* kOutsideItsHold = "a write made for a user outside its hold";

}  // namespace

// The answer can be out of date as soon as it returns, since nothing here keeps the file open.
// Write uses it to turn a batch away early and Checked to explain a failure; the writes under the
// store mutex rely on IsFileOfLocked, asked inside the hold.
bool CMessageStore::IsFileOf(const std::string& owner) { return FileUserIs(owner); }

// Runs the batch on the calling thread, with a writer that lives on this stack frame. The writer
// keeps references to the store and to `owner`, so a batch must not keep the writer for later.
// When another user's file is open the batch is not called at all, and whatever it would have set
// keeps its old value.
bool CMessageStore::Write(const std::string& owner, const std::function<void(CStoreWriter&)>& batch) {
    if (!IsFileOf(owner)) return false;
    CStoreWriter writer(*this, owner);
    batch(writer);
    // Lets the mutex go and reports whether a check refused the batch. True does not mean that
    // each operation wrote: one that returned 0 while the owner's file stayed open leaves it true.
    // False does not mean that nothing was written either, since operations that ran before the
    // refusal are not undone here.
    return writer.Let();
}

// After a normal batch Write has already let the hold go and this does nothing. It matters when
// the batch leaves by an exception: without it the store mutex would stay locked.
CStoreWriter::~CStoreWriter() { Let(); }

// The owner is checked after the lock is taken and the lock is then kept, so the check still
// stands when the operation writes. Say a batch calls SetReceivedStatus, InsertMessage and
// SetSyncTime: the first locks and checks, the second lets go, the third locks and checks again.
// Two operations of this kind in a row find held_ set and skip both steps.
bool CStoreWriter::Hold() {
    if (refused_) return false;
    if (held_) return true;
    store_.Mutex().lock();
    if (!store_.IsFileOfLocked(owner_)) {
        // A refused writer must not keep the mutex: held_ is still false here, so neither Let nor
        // the destructor would unlock it.
        store_.Mutex().unlock();
        // Final for this writer, since nothing sets it back. Later operations fail without
        // touching the mutex, even if the owner's file is opened again before the batch ends.
        refused_ = true;
        return false;
    }
    held_ = true;
    return true;
}

// May be called with or without the hold, and more than once: held_ is cleared with the unlock, so
// the mutex is unlocked once for each time Hold took it.
bool CStoreWriter::Let() {
    if (held_) store_.Mutex().unlock();
    held_ = false;
    return !refused_;
}

// Asks about the owner only after a failure. A result of 5 passes straight through; a 0 with the
// owner's file still open is an ordinary failure and the batch goes on; a 0 with the file gone
// sets refused_. The result itself comes back unchanged in each case.
int64_t CStoreWriter::Checked(int64_t result) {
    // An operation that checks its owner in its own locks failed: the owner's file may
    // have closed since, and then nothing more of the batch is written.
    if (result <= 0 && !store_.IsFileOf(owner_)) refused_ = true;
    return result;
}

// ---- messages ----

int64_t CStoreWriter::InsertMessage(const char* targetId, int32_t type, const char* objectName, const char* senderId,
                                    const char* content, const char* pushText, const char* pushData, bool direction,
                                    int unreadFlag, int sendStatus, int64_t receiveTime, int64_t sendTime,
                                    int64_t clockOffset, bool* conversationCreated) {
    // The hold goes first because the store's InsertMessage takes its own locks. The owner is
    // passed along so that the store can check it there.
    if (!Let()) {
        // Set on refusal too, so that a caller who starts something for a new conversation does
        // not act on a leftover value.
        if (conversationCreated) *conversationCreated = false;
        return CMessageStore::kWriteFailed;
    }
    return Checked(store_.InsertMessage(targetId, type, objectName, senderId, content, pushText, pushData, direction,
                                        unreadFlag, sendStatus, receiveTime, sendTime, clockOffset, conversationCreated,
                                        owner_));
}

int CStoreWriter::InsertMessages(const std::vector<CMessageInsert>& messages, std::vector<int64_t>* ids,
                                 std::vector<bool>* created) {
    if (Let()) return static_cast<int>(Checked(store_.InsertMessages(owner_, messages, ids, created)));
    // Both lists still get one entry per message, so a caller may index them by message after a
    // refusal. The -1 here also stands for a duplicate, so the returned 0 is what tells a refused
    // batch from one full of duplicates.
    if (ids) ids->assign(messages.size(), -1);
    if (created) created->assign(messages.size(), false);
    return 0;
}

int CStoreWriter::SetSendResult(int64_t messageId, int64_t sendTime) {
    if (!Hold()) return 0;
    store_.Mutex().AssertHeld(kOutsideItsHold);
    return store_.SetSendResultLocked(messageId, sendTime) ? 1 : 0;
}

int CStoreWriter::SetMessageExtra(int64_t messageId, const char* text) {
    if (!Hold()) return 0;
    store_.Mutex().AssertHeld(kOutsideItsHold);
    return store_.SetMessageExtraLocked(messageId, text);
}

int CStoreWriter::SetReceivedStatus(int64_t messageId, int status) {
    if (!Hold()) return 0;
    store_.Mutex().AssertHeld(kOutsideItsHold);
    return store_.SetReceivedStatusLocked(messageId, status);
}

int CStoreWriter::SetSentStatus(int64_t messageId, int status) {
    if (!Hold()) return 0;
    store_.Mutex().AssertHeld(kOutsideItsHold);
    return store_.SetSentStatusLocked(messageId, status);
}

int CStoreWriter::SetMessageContent(int64_t messageId, const char* content) {
    if (!Hold()) return 0;
    store_.Mutex().AssertHeld(kOutsideItsHold);
    return store_.SetMessageContentLocked(messageId, content);
}

int CStoreWriter::DeleteMessages(const int64_t* messageIds, int count) {
    // The arguments are tested before Hold, so a null list or a count below 1 returns 0 without
    // taking the mutex and without refusing the rest of the batch.
    if (!messageIds || count < 1 || !Hold()) return 0;
    store_.Mutex().AssertHeld(kOutsideItsHold);
    return store_.DeleteMessagesLocked(messageIds, count);
}

int CStoreWriter::ClearMessages(const char* targetId, int32_t type) {
    if (!Hold()) return 0;
    store_.Mutex().AssertHeld(kOutsideItsHold);
    return store_.ClearMessagesLocked(targetId, type);
}

void CStoreWriter::FailSendingMessages() {
    // With no result to return, a refusal here shows only in the false that Write gives at the
    // end.
    if (!Hold()) return;
    store_.Mutex().AssertHeld(kOutsideItsHold);
    store_.FailSendingMessagesLocked();
}

int CStoreWriter::SaveSession(const char* sessionId) {
    if (!Hold()) return 0;
    store_.Mutex().AssertHeld(kOutsideItsHold);
    return store_.SaveSessionLocked(sessionId);
}

// ---- conversations, unread counts, read receipts ----

int CStoreWriter::CreateConversation(const char* targetId, int32_t type) {
    if (!Hold()) return 0;
    store_.Mutex().AssertHeld(kOutsideItsHold);
    // Runs inside the hold like its neighbours, although the store's operation has no Locked in
    // its name.
    return store_.CreateConversation(targetId, type, 0);
}

int CStoreWriter::SetConversationTitle(const char* targetId, int32_t type, const char* title) {
    if (!Hold()) return 0;
    store_.Mutex().AssertHeld(kOutsideItsHold);
    return store_.SetConversationTitle(targetId, type, title, 0);
}

int CStoreWriter::ClearConversations(const int32_t* types, int count) {
    // As in DeleteMessages, bad arguments answer 0 before the mutex is touched and leave the
    // writer usable.
    if (!types || count < 1 || !Hold()) return 0;
    store_.Mutex().AssertHeld(kOutsideItsHold);
    return store_.ClearConversationsLocked(types, count);
}

int CStoreWriter::ClearUnreadStatus(const char* targetId, int32_t type) {
    // Lets the hold go rather than taking it, as do the two settings below, and passes the owner
    // for the store's own check. An operation that needs the hold after one of these must take it
    // again, so the file may have changed in between.
    return Let() ? Checked(store_.ClearUnreadStatus(owner_, targetId, type)) : 0;
}

int CStoreWriter::SetConversationTop(const char* targetId, int32_t type, int top) {
    return Let() ? Checked(store_.SetConversationTop(owner_, targetId, type, top)) : 0;
}

int CStoreWriter::SaveDraft(const char* targetId, int32_t type, const char* text) {
    return Let() ? Checked(store_.SaveDraft(owner_, targetId, type, text)) : 0;
}

int CStoreWriter::MarkReceiptRead(const char* targetId, int32_t type, int64_t sendTime) {
    if (!Hold()) return 0;
    store_.Mutex().AssertHeld(kOutsideItsHold);
    return store_.MarkReceiptReadLocked(targetId, type, sendTime);
}

int CStoreWriter::SaveGroupName(const char* id, int32_t type, const char* name) {
    if (!Hold()) return 0;
    store_.Mutex().AssertHeld(kOutsideItsHold);
    return store_.SaveGroupNameLocked(id, type, name);
}

int CStoreWriter::DeleteGroup(const char* id, int32_t type) {
    if (!Hold()) return 0;
    store_.Mutex().AssertHeld(kOutsideItsHold);
    return store_.DeleteGroupLocked(id, type);
}

// ---- users and public services ----

int CStoreWriter::SaveUserInfo(const char* userId, int32_t type, const CProfileRecord& profile) {
    if (!Hold()) return 0;
    store_.Mutex().AssertHeld(kOutsideItsHold);
    return store_.SaveUserInfoLocked(userId, type, profile);
}

int CStoreWriter::SavePublicService(const char* id, int32_t type, int64_t updateTime, const char* portrait,
                                    const char* name, const char* content) {
    if (!Hold()) return 0;
    store_.Mutex().AssertHeld(kOutsideItsHold);
    return store_.SavePublicServiceLocked(id, type, updateTime, portrait, name, content);
}

void CStoreWriter::ClearPublicServices() {
    if (!Hold()) return;
    store_.Mutex().AssertHeld(kOutsideItsHold);
    store_.ClearPublicServicesLocked();
}

void CStoreWriter::PurgePublicServiceConversations() {
    if (!Hold()) return;
    store_.Mutex().AssertHeld(kOutsideItsHold);
    store_.PurgePublicServiceConversationsLocked();
}

int CStoreWriter::SetBlockPush(const char* id, int32_t type, int value) {
    if (!Hold()) return 0;
    store_.Mutex().AssertHeld(kOutsideItsHold);
    return store_.SetBlockPushLocked(id, type, value);
}

// ---- conversations and messages ----

void CStoreWriter::DeleteConversationAll(const char* targetId, int32_t type) {
    if (!Hold()) return;
    store_.Mutex().AssertHeld(kOutsideItsHold);
    store_.DeleteConversationAllLocked(targetId, type, true);
}

int CStoreWriter::RemoveConversation(const char* targetId, int32_t type) {
    if (!Hold()) return 0;
    store_.Mutex().AssertHeld(kOutsideItsHold);
    return store_.RemoveConversationLocked(targetId, type);
}

int CStoreWriter::SetConversationFlag(const char* targetId, int32_t type, int value) {
    if (!Hold()) return 0;
    store_.Mutex().AssertHeld(kOutsideItsHold);
    return store_.SetConversationFlagLocked(targetId, type, value);
}

int CStoreWriter::SaveReadReceipt(const char* targetId, int32_t type, int64_t time, const char* pendingFlag) {
    if (!Hold()) return 0;
    store_.Mutex().AssertHeld(kOutsideItsHold);
    return store_.SaveReadReceiptLocked(targetId, type, time, pendingFlag);
}

// Placed last in a batch, the marker moves only if no earlier check refused the writer. An earlier
// operation that merely returned 0 does not stop it, so a batch that must not move past a failed
// write has to look at that result itself.
int CStoreWriter::SetSyncTime(int64_t time) {
    if (!Hold()) return 0;
    store_.Mutex().AssertHeld(kOutsideItsHold);
    return store_.SetSyncTimeLocked(time);
}

// ---- discussions and groups ----

int CStoreWriter::SaveDiscussion(const char* id, const CDiscussionRecord& record, int memberCount) {
    if (!Hold()) return 0;
    store_.Mutex().AssertHeld(kOutsideItsHold);
    return store_.SaveDiscussionLocked(id, record, memberCount);
}

int CStoreWriter::SetInviteStatus(const char* id, int status) {
    if (!Hold()) return 0;
    store_.Mutex().AssertHeld(kOutsideItsHold);
    return store_.SetInviteStatusLocked(id, status);
}

int CStoreWriter::AddMembers(const char* discussionId, const std::vector<std::string>& ids) {
    if (!Hold()) return 0;
    store_.Mutex().AssertHeld(kOutsideItsHold);
    return store_.AddMembersLocked(discussionId, ids);
}

int CStoreWriter::RemoveMembers(const char* discussionId, const std::vector<std::string>& ids) {
    if (!Hold()) return 0;
    store_.Mutex().AssertHeld(kOutsideItsHold);
    return store_.RemoveMembersLocked(discussionId, ids);
}

int CStoreWriter::RenameGroup(const char* discussionId, const char* name) {
    if (!Hold()) return 0;
    store_.Mutex().AssertHeld(kOutsideItsHold);
    return store_.RenameGroupLocked(discussionId, name);
}

int CStoreWriter::SyncGroups(const CGroupRecord* groups, int count) {
    if (!Hold()) return 0;
    store_.Mutex().AssertHeld(kOutsideItsHold);
    return store_.SyncGroupsLocked(groups, count);
}

int CStoreWriter::SaveGroups(const CGroupRecord* groups, int count) {
    if (!Hold()) return 0;
    store_.Mutex().AssertHeld(kOutsideItsHold);
    return store_.SaveGroupsLocked(groups, count);
}

int CStoreWriter::DeleteGroups(const CGroupRecord* groups, int count) {
    if (!Hold()) return 0;
    store_.Mutex().AssertHeld(kOutsideItsHold);
    return store_.DeleteGroupsLocked(groups, count);
}
