/*
 * Turns flat calls into reads and writes of the one CMessageStore instance. Reads go straight to
 * the store; writes pass through WriteAs, which runs a single batch with the caller's bound
 * writer. The open check at the top of a call only says that some user's file is open, and whether
 * it is the right user's is settled inside the write. The installed engine pointer is the only
 * state kept here; the two message saves and the read receipt save consult it. Failures come back
 * as return values, and the value differs between functions.
 */
#include "messaging/store/KWStore.h"
#include "messaging/store/KWStoreSends.h"

#include <atomic>

#include "messaging/store/CMessageStore.h"
#include "messaging/store/StoreCodes.h"

namespace {

// Null while no engine is installed. Atomic because it may be replaced while other threads read
// it. Each user loads it once into a local, so the null test and the calls after it see the same
// engine; an engine must therefore outlive the calls that have already loaded it.
std::atomic<StoreEngineAccess*> g_storeEngine{nullptr};

CMessageStore& Store() { return CMessageStore::GetInstance(); }

bool Open() { return Store().IsOpen() != 0; }

// Runs one write through `bound` (CMessageStore::Write) and returns its result;
// `refused` while another user's store, or none, is open.
template <typename R, typename W>
R WriteAs(const CBoundWriter& bound, R refused, const W& write) {
    // Starts as the refusal value because the batch may never run, and then nothing else sets it.
    // Once the batch runs, the operation's own result replaces it. The bool from Write is not
    // needed: an operation refused inside the batch returns its failure value itself.
    R result = refused;
    bound.Write([&](CStoreWriter& writer) { result = write(writer); });
    return result;
}

bool EngineConnected() {
    StoreEngineAccess* engine = g_storeEngine.load();
    return engine && engine->IsConnected();
}

}  // namespace

void KWStoreSetEngineAccess(StoreEngineAccess* engine) { g_storeEngine.store(engine); }

// Does not ask whether the user's store is open, so a writer can be made before it is. The
// question is put again at each write.
CBoundWriter KWStoreWriterFor(const std::string& userId) {
    if (userId.empty()) return CBoundWriter();
    return CBoundWriter(Store(), userId);
}

// An empty id is turned away first, so it can never match an empty user id reported by the store.
// The answer holds for the moment only; a write still has to go through a bound writer.
bool KWStoreIsOpenFor(const std::string& userId) { return !userId.empty() && Open() && Store().UserId() == userId; }

bool KWStoreIsOpen() { return Open(); }

int64_t KWStoreSaveMessage(const char* targetId, int32_t type, const char* objectName, const char* senderId,
                           const char* content, const char* pushText, const char* pushData, const CBoundWriter& bound) {
    // A null target or a closed store answers -1, while an open store that refuses or fails the
    // insert answers -2.
    if (!targetId || !Open()) return -1;
    StoreEngineAccess* engine = g_storeEngine.load();
    // Without a connected engine the message is stored as failed from the start, so it does not
    // wait as sending.
    int sendStatus = engine && engine->IsConnected() ? SendStatus::kSending : SendStatus::kFailed;
    int64_t clockOffset = engine ? engine->ClockOffset() : 0;
    bool created = false;
    int64_t id = WriteAs(bound, CMessageStore::kWriteFailed, [&](CStoreWriter& writer) {
        // After the texts come direction false, unreadFlag 1, the send status, then receiveTime 0
        // and sendTime 0.
        return writer.InsertMessage(targetId, type, objectName, senderId, content, pushText, pushData, false, 1,
                                    sendStatus, 0, 0, clockOffset, &created);
    });
    // Runs after the write has returned, so the engine is not called from inside the batch.
    // `created` starts false and a refused insert leaves it false, so no relation is started for a
    // row that was not made.
    if (created && engine) engine->StartRelation(targetId, type);
    static_assert(kKWStoreRefused == CMessageStore::kWriteFailed, "a refused insert is answered as it is");
    // An id such as 42 is returned as it is, kDuplicate becomes -1, and kWriteFailed passes
    // through as -2. The assertion above keeps that last value equal to kKWStoreRefused, by which
    // callers know a message that must not be sent.
    return id == CMessageStore::kDuplicate ? -1 : id;
}

int64_t KWStoreSaveKeptMessage(const char* targetId, int32_t type, const char* objectName, const char* senderId,
                               const char* content, int64_t sendTime, const CBoundWriter& bound) {
    if (!targetId || !Open()) return -1;
    StoreEngineAccess* engine = g_storeEngine.load();
    bool created = false;
    // Unlike KWStoreSaveMessage it stores kFailed even with a connected engine, and passes the
    // caller's sendTime with a clock offset of 0. The engine is used only to start the relation of
    // a new conversation.
    int64_t id = WriteAs(bound, CMessageStore::kWriteFailed, [&](CStoreWriter& writer) {
        return writer.InsertMessage(targetId, type, objectName, senderId, content, "", "", false, 1,
                                    SendStatus::kFailed, 0, sendTime, 0, &created);
    });
    if (created && engine) engine->StartRelation(targetId, type);
    return id == CMessageStore::kDuplicate ? -1 : id;
}

int KWStoreGetHistoryMessages(const char* targetId, int32_t type, int64_t oldestMessageId, int count,
                              CMessageRecord** records, int* recordCount) {
    // On this early 0 neither `records` nor `recordCount` is set, so a caller must look at the
    // result before reading them. The same goes for the other reads that fill out parameters.
    if (!targetId || !Open()) return 0;
    return Store().GetHistoryMessages(targetId, type, oldestMessageId, count, records, recordCount);
}

int KWStoreDeleteMessages(const int64_t* messageIds, int count, const CBoundWriter& bound) {
    // Only a count of 0 is caught here; a negative one reaches the writer, which answers 0 for any
    // count below 1.
    if (!messageIds || count == 0 || !Open()) return 0;
    return WriteAs(bound, 0, [&](CStoreWriter& writer) { return writer.DeleteMessages(messageIds, count); });
}

int KWStoreClearMessages(const char* targetId, int32_t type, const CBoundWriter& bound) {
    if (!targetId || !Open()) return 0;
    return WriteAs(bound, 0, [&](CStoreWriter& writer) { return writer.ClearMessages(targetId, type); });
}

int KWStoreSetMessageExtra(int64_t messageId, const char* text, const CBoundWriter& bound) {
    // Turns away the -1 and -2 that a failed save returns, so passing such a result on as an id
    // changes nothing. The three setters below do the same.
    if (messageId < 1 || !Open()) return 0;
    return WriteAs(bound, 0, [&](CStoreWriter& writer) { return writer.SetMessageExtra(messageId, text); });
}

int KWStoreSetReceivedStatus(int64_t messageId, int status, const CBoundWriter& bound) {
    if (messageId < 1 || !Open()) return 0;
    return WriteAs(bound, 0, [&](CStoreWriter& writer) { return writer.SetReceivedStatus(messageId, status); });
}

int KWStoreSetSentStatus(int64_t messageId, int status, const CBoundWriter& bound) {
    if (messageId < 1 || !Open()) return 0;
    return WriteAs(bound, 0, [&](CStoreWriter& writer) { return writer.SetSentStatus(messageId, status); });
}

int KWStoreSetMessageContent(int64_t messageId, const char* content, const CBoundWriter& bound) {
    if (messageId < 1 || !Open()) return 0;
    return WriteAs(bound, 0, [&](CStoreWriter& writer) { return writer.SetMessageContent(messageId, content); });
}

int64_t KWStoreGetMessageSendTime(int64_t messageId) {
    if (!Open()) return 0;
    return Store().GetMessageSendTime(messageId);
}

int KWStoreGetConversationList(const int32_t* types, int count, CConversationRecord** records, int* recordCount) {
    if (!types || count == 0 || !Open()) return 0;
    return Store().GetConversationList(types, count, records, recordCount);
}

int KWStoreGetConversation(const char* targetId, int32_t type, CConversationRecord* record) {
    if (!targetId || !Open()) return 0;
    return Store().GetConversation(targetId, type, record);
}

int KWStoreRemoveConversation(const char* targetId, int32_t type, const CBoundWriter& bound) {
    if (!targetId || !Open()) return 0;
    return WriteAs(bound, 0, [&](CStoreWriter& writer) { return writer.RemoveConversation(targetId, type); });
}

int KWStoreClearConversations(const int32_t* types, int count, const CBoundWriter& bound) {
    // A null `types` is not tested here; the writer's ClearConversations answers 0 for it.
    if (count < 1 || !Open()) return 0;
    return WriteAs(bound, 0, [&](CStoreWriter& writer) { return writer.ClearConversations(types, count); });
}

int KWStoreSetConversationTop(const char* targetId, int32_t type, int top, const CBoundWriter& bound) {
    if (!Open()) return 0;
    return WriteAs(bound, 0, [&](CStoreWriter& writer) { return writer.SetConversationTop(targetId, type, top); });
}

int KWStoreClearUnreadStatus(const char* targetId, int32_t type, const CBoundWriter& bound) {
    if (!targetId || !Open()) return 0;
    return WriteAs(bound, 0, [&](CStoreWriter& writer) { return writer.ClearUnreadStatus(targetId, type); });
}

int KWStoreGetTotalUnreadCount() {
    // -1 tells a closed store apart from a count of 0 unread messages.
    // KWStoreGetUnreadCountByTypes makes no such difference and answers 0 for both.
    if (!Open()) return -1;
    return Store().GetTotalUnreadCount();
}

int KWStoreGetUnreadCount(const char* targetId, int32_t type) {
    if (!targetId || !Open()) return -1;
    return Store().GetUnreadCount(targetId, type);
}

int KWStoreGetUnreadCountByTypes(const int32_t* types, int count) {
    if (!types || count == 0 || !Open()) return 0;
    return Store().GetUnreadCountByTypes(types, count);
}

int KWStoreGetDraft(const char* targetId, int32_t type, CDataBuffer* draft) {
    if (!targetId || !Open()) return 0;
    return Store().GetDraft(targetId, type, draft);
}

int KWStoreSaveDraft(const char* targetId, int32_t type, const char* text, const CBoundWriter& bound) {
    if (!targetId || !Open()) return 0;
    return WriteAs(bound, 0, [&](CStoreWriter& writer) { return writer.SaveDraft(targetId, type, text); });
}

int KWStoreKeepDraft(const char* targetId, int32_t type, const char* text, const CBoundWriter& bound) {
    if (!targetId || !Open()) return 0;
    // Passing null for the draft asks only whether the conversation row exists.
    const bool row = Store().GetDraft(targetId, type, nullptr) != 0;
    // No row and nothing to keep: there is nothing to write.
    if (!row && (!text || !*text)) return 1;
    // With no row and the text "hi", the batch makes the row in its hold, then SaveDraft lets the
    // hold go and hands the text over. The result of CreateConversation is not looked at, because
    // the second GetDraft shows whether a row is there. With an existing row an empty text is
    // still written, which is how a draft is cleared.
    const int written = WriteAs(bound, 0, [&](CStoreWriter& writer) {
        if (!row) writer.CreateConversation(targetId, type);
        return writer.SaveDraft(targetId, type, text);
    });
    // A row that could not be made holds nothing.
    return written && Store().GetDraft(targetId, type, nullptr) ? 1 : 0;
}

int KWStoreGetDiscussion(const char* discussionId, int32_t /*type: the discussion row is always type 2*/,
                         CDiscussionRecord* record) {
    if (!Open()) return 0;
    return Store().GetDiscussion(discussionId, record);
}

int KWStoreRemoveDiscussionMembers(const char* discussionId, const char* memberId, const CBoundWriter& bound) {
    // `memberId` must be tested before the write: it becomes a std::string in the one-element list
    // below, and building one from null is undefined.
    if (!discussionId || !memberId || !Open()) return 0;
    return WriteAs(bound, 0, [&](CStoreWriter& writer) { return writer.RemoveMembers(discussionId, {memberId}); });
}

int KWStoreRenameDiscussion(const char* discussionId, const char* name, const CBoundWriter& bound) {
    if (!discussionId || !name || !Open()) return 0;
    return WriteAs(bound, 0, [&](CStoreWriter& writer) { return writer.RenameGroup(discussionId, name); });
}

int KWStoreGetBlockPush(const char* targetId, int32_t type, int* value) {
    if (!Open()) return 0;
    return Store().GetBlockPush(targetId, type, value);
}

int KWStoreGetPublicServiceProfile(const char* id, int32_t type, CProfileRecord* profile) {
    // Types 1 to 8 are accepted; 0 and 9, for example, answer 0 without asking the store.
    if (!id || type < 1 || type > 8 || !Open()) return 0;
    return Store().GetUserProfile(id, type, profile);
}

int KWStoreGetPublicServiceList(CUserRecord** records, int* recordCount) {
    if (!Open()) return 0;
    return Store().GetPublicServiceList(records, recordCount);
}

int KWStoreSaveReadReceipt(const char* targetId, int32_t type, int64_t time, const char* pendingFlag,
                           const CBoundWriter& bound) {
    // Needs a connected engine as well as an open store, so while offline nothing is saved and the
    // answer is 0. The connection is tested once, before the write, and may drop during it.
    if (!targetId || !Open() || !EngineConnected()) return 0;
    return WriteAs(bound, 0,
                   [&](CStoreWriter& writer) { return writer.SaveReadReceipt(targetId, type, time, pendingFlag); });
}

int KWStoreGetPendingReceipts(CReceiptRecord** records, int* recordCount) {
    if (!Open()) return 0;
    return Store().GetPendingReceipts(records, recordCount);
}

// Needs no connection, unlike KWStoreSaveReadReceipt: an open store that belongs to the writer's
// user is enough.
int KWStoreMarkReceiptRead(const char* targetId, int32_t type, int64_t sendTime, const CBoundWriter& bound) {
    if (!Open()) return 0;
    return WriteAs(bound, 0, [&](CStoreWriter& writer) { return writer.MarkReceiptRead(targetId, type, sendTime); });
}
