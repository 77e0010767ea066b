// CStoreWriter: the batch of one CMessageStore::Write, the store's one way to write.
// Every write is made for a user, its owner, named by the Write that hands the writer
// out, and lands in that user's file or nowhere: each operation runs only while the
// owner's file is the one open, checked in the hold of the store it writes in (or in
// the locks of its own: below). The store makes the writer and hands it to the batch;
// it lives only during that call.
//
// Holds: the operations that run under the store mutex share one hold of it with the
// owner check, taken by the first of them and kept until the batch ends or one of the
// operations that take their own locks runs: a stored message (InsertMessage, which
// mostly writes ahead of its rows without the store mutex), a received batch
// (InsertMessages) and the settings a parent makes (ClearUnreadStatus,
// SetConversationTop, SaveDraft, handed over to the store's thread). A message and a
// batch, and a setting as it is handed over, check their owner with their writes
// (CMessageStore.h). A later operation takes the hold again and checks again. Once a
// check finds another user's file, or none, the writer refuses every operation left
// (each returns its failure: 0, or kWriteFailed for an insert) and Write returns false.
//
// Results are those of the store's operations (CMessageStore.h): 1 when the
// statement(s) ran to their end, 0 otherwise.
//
// Threads: the thread inside Write only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "messaging/store/CDiscussionRecord.h"
#include "messaging/store/CGroupRecord.h"
#include "messaging/store/CMessageInsert.h"
#include "messaging/store/CProfileRecord.h"
#include "platform/base/ThreadAnnotations.h"

class CMessageStore;

class CStoreWriter {
public:
    CStoreWriter(const CStoreWriter&) = delete;
    CStoreWriter& operator=(const CStoreWriter&) = delete;
    ~CStoreWriter();

    // ---- messages ----
    // Stores a message (safe from a killed process when it returns); its id, or
    // CMessageStore::kDuplicate or kWriteFailed. See CMessageStore.h, "Writes".
    int64_t InsertMessage(const char* targetId, int32_t type, const char* objectName, const char* senderId,
                          const char* content, const char* pushText, const char* pushData, bool direction,
                          int unreadFlag, int sendStatus, int64_t receiveTime, int64_t sendTime, int64_t clockOffset,
                          bool* conversationCreated);
    // Stores a received batch in one transaction: all of it or (when any write fails)
    // none. ids[i] is the new id or -1 for a duplicate; created[i] tells whether a
    // conversation row was made. 1 when committed.
    int InsertMessages(const std::vector<CMessageInsert>& messages, std::vector<int64_t>* ids,
                       std::vector<bool>* created);
    int SetSendResult(int64_t messageId, int64_t sendTime);
    int SetMessageExtra(int64_t messageId, const char* text);
    int SetReceivedStatus(int64_t messageId, int status);
    int SetSentStatus(int64_t messageId, int status);
    int SetMessageContent(int64_t messageId, const char* content);
    // Deletes and clears of messages commit the window before they return.
    int DeleteMessages(const int64_t* messageIds, int count);
    int ClearMessages(const char* targetId, int32_t type);
    // Every message still sending counts as failed.
    void FailSendingMessages();
    int SaveSession(const char* sessionId);

    // ---- conversations, unread counts, read receipts ----
    int CreateConversation(const char* targetId, int32_t type);
    int SetConversationTitle(const char* targetId, int32_t type, const char* title);
    void DeleteConversationAll(const char* targetId, int32_t type);
    int RemoveConversation(const char* targetId, int32_t type);
    int ClearConversations(const int32_t* types, int count);
    int SetConversationFlag(const char* targetId, int32_t type, int value);
    // Handed over to the store's thread (CMessageStore.h): 1 while a file is open.
    int ClearUnreadStatus(const char* targetId, int32_t type);
    int SetConversationTop(const char* targetId, int32_t type, int top);
    int SaveDraft(const char* targetId, int32_t type, const char* text);
    int SaveReadReceipt(const char* targetId, int32_t type, int64_t time, const char* pendingFlag);
    int MarkReceiptRead(const char* targetId, int32_t type, int64_t sendTime);
    // Moves the pull marker forward (never back).
    int SetSyncTime(int64_t time);

    // ---- users and public services ----
    int SaveUserInfo(const char* userId, int32_t type, const CProfileRecord& profile);
    int SavePublicService(const char* id, int32_t type, int64_t updateTime, const char* portrait, const char* name,
                          const char* content);
    void ClearPublicServices();
    void PurgePublicServiceConversations();
    int SetBlockPush(const char* id, int32_t type, int value);

    // ---- discussions and groups ----
    int SaveDiscussion(const char* id, const CDiscussionRecord& record, int memberCount);
    int SetInviteStatus(const char* id, int status);
    int AddMembers(const char* discussionId, const std::vector<std::string>& ids);
    int RemoveMembers(const char* discussionId, const std::vector<std::string>& ids);
    int RenameGroup(const char* discussionId, const char* name);
    int SaveGroupName(const char* id, int32_t type, const char* name);
    int DeleteGroup(const char* id, int32_t type);
    int SyncGroups(const CGroupRecord* groups, int count);
    int SaveGroups(const CGroupRecord* groups, int count);
    int DeleteGroups(const CGroupRecord* groups, int count);

private:
    friend class CMessageStore;
    CStoreWriter(CMessageStore& store, const std::string& owner) : store_(store), owner_(owner) {}

    // Takes the store mutex (with the owner check) unless held; false when refused.
    bool Hold() NO_THREAD_SAFETY_ANALYSIS;
    // Lets the hold go, for an operation that takes its own locks; false when refused.
    bool Let() NO_THREAD_SAFETY_ANALYSIS;
    // The result of an operation that checks its owner in its own locks; one that failed
    // while the owner's file is no longer open refuses the rest of the batch.
    int64_t Checked(int64_t result);

    CMessageStore& store_;
    const std::string& owner_;
    bool held_ = false;
    bool refused_ = false;
};
