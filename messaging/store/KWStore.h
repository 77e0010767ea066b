// The store entry points: flat functions through which the client library reads and
// writes the message store (CMessageStore::GetInstance()). Each checks its arguments,
// then makes one store call on the caller's thread and returns its result. They never
// report through listeners. Any thread may call them; the store serialises them.
//
// The few that depend on the engine (whether it exists and is connected, its server
// clock offset, the relation command after a new conversation) reach it through the
// StoreEngineAccess that the engine installs; without one they behave as without an
// engine.
#pragma once

#include <cstdint>
#include <string>

#include "messaging/store/CBoundWriter.h"
#include "messaging/store/CConversationRecord.h"
#include "messaging/store/CDataBuffer.h"
#include "messaging/store/CDiscussionRecord.h"
#include "messaging/store/CMessageRecord.h"
#include "messaging/store/CProfileRecord.h"
#include "messaging/store/CReceiptRecord.h"
#include "messaging/store/CUserRecord.h"
#include "messaging/store/StoreEngineAccess.h"

// Every write is made through `writer`, bound to the user the caller acts for, and is
// written only while that user's store is open, checked in the store's hold of the
// write (CMessageStore::Write): 0 otherwise. No call names the user whose store is
// open: a caller knows whom it acts for, and asks only whether that user's file is
// the open one.

// A writer bound to `userId` (none for an empty one): for the client's chat session,
// which knows its parent from her sign-in on.
CBoundWriter KWStoreWriterFor(const std::string& userId);
// Whether `userId`'s store is the one open now (false for an empty id); whether any is.
bool KWStoreIsOpenFor(const std::string& userId);
bool KWStoreIsOpen();

// What the engine's save of a message the user sends (KWEngineSaveMessage) answers for a
// message the store could not keep: it could not write it (a full disk whose journal is
// full, a damaged file), or the store is no longer the owner's. Such a message is not
// stored, and must never be sent.
inline constexpr int64_t kKWStoreRefused = -2;

// A message she made while no store of hers could take it (before her first connect, or
// while it was held), stored now as failed, at the time she wrote it (`sendTime` in ms;
// 0: now), so that she can send it again: its id as KWStoreSaveMessage answers.
int64_t KWStoreSaveKeptMessage(const char* targetId, int32_t type, const char* objectName, const char* senderId,
                               const char* content, int64_t sendTime, const CBoundWriter& writer);
int KWStoreGetHistoryMessages(const char* targetId, int32_t type, int64_t oldestMessageId, int count,
                              CMessageRecord** records, int* recordCount);
int KWStoreDeleteMessages(const int64_t* messageIds, int count, const CBoundWriter& writer);
int KWStoreClearMessages(const char* targetId, int32_t type, const CBoundWriter& writer);
int KWStoreSetMessageExtra(int64_t messageId, const char* text, const CBoundWriter& writer);
int KWStoreSetReceivedStatus(int64_t messageId, int status, const CBoundWriter& writer);
int KWStoreSetSentStatus(int64_t messageId, int status, const CBoundWriter& writer);
int KWStoreSetMessageContent(int64_t messageId, const char* content, const CBoundWriter& writer);
int64_t KWStoreGetMessageSendTime(int64_t messageId);

int KWStoreGetConversationList(const int32_t* types, int count, CConversationRecord** records, int* recordCount);
int KWStoreGetConversation(const char* targetId, int32_t type, CConversationRecord* record);
int KWStoreRemoveConversation(const char* targetId, int32_t type, const CBoundWriter& writer);
int KWStoreClearConversations(const int32_t* types, int count, const CBoundWriter& writer);
int KWStoreSetConversationTop(const char* targetId, int32_t type, int top, const CBoundWriter& writer);
int KWStoreClearUnreadStatus(const char* targetId, int32_t type, const CBoundWriter& writer);
int KWStoreGetTotalUnreadCount();
int KWStoreGetUnreadCount(const char* targetId, int32_t type);
int KWStoreGetUnreadCountByTypes(const int32_t* types, int count);
int KWStoreGetDraft(const char* targetId, int32_t type, CDataBuffer* draft);
int KWStoreSaveDraft(const char* targetId, int32_t type, const char* text, const CBoundWriter& writer);
// The parent's draft kept as hers: as KWStoreSaveDraft, into a conversation row made for
// it when none is there yet (a conversation with no message yet), since the draft write
// alone updates only an existing row and answers 1 when none matched. An empty draft
// makes no row. 1 once a row holds it, 0 when nothing was written.
int KWStoreKeepDraft(const char* targetId, int32_t type, const char* text, const CBoundWriter& writer);

int KWStoreGetDiscussion(const char* discussionId, int32_t type, CDiscussionRecord* record);
// A discussion notice's change, for the user whose store received the notice.
int KWStoreRemoveDiscussionMembers(const char* discussionId, const char* memberId, const CBoundWriter& writer);
int KWStoreRenameDiscussion(const char* discussionId, const char* name, const CBoundWriter& writer);
int KWStoreGetBlockPush(const char* targetId, int32_t type, int* value);
int KWStoreGetPublicServiceProfile(const char* id, int32_t type, CProfileRecord* profile);
int KWStoreGetPublicServiceList(CUserRecord** records, int* recordCount);

int KWStoreSaveReadReceipt(const char* targetId, int32_t type, int64_t time, const char* pendingFlag,
                           const CBoundWriter& writer);
int KWStoreGetPendingReceipts(CReceiptRecord** records, int* recordCount);
int KWStoreMarkReceiptRead(const char* targetId, int32_t type, int64_t sendTime, const CBoundWriter& writer);
