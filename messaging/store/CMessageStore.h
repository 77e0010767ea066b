// CMessageStore: the per-user message store, one SQLite file "<folder>/<user id>/storage"
// (":memory:" for an empty folder), whose writes reach the disk in commit windows. One
// instance per process (GetInstance), opened for a user by the engine when it switches
// users; tests may make their own. It runs its operations' statements; its transaction
// engine (CStoreTransactions, which it owns) runs the transactions around them. The
// times it writes come from its clock: the system clock, or the engine's (or a test's).
//
// Threads: any thread may call any operation. Every statement runs under the store's
// one non-recursive mutex (the transaction engine's). Operations that take a `lock`
// argument lock it for their statements when it is set; callers that already hold it
// (the multi-step operations) pass 0. Every other operation locks it once for all of
// its statements, so its reads and writes never interleave with another thread's.
// Besides the transaction engine's threads (CStoreTransactions.h), a file opened
// without its counts may be counted on a thread of its own (CCountingThread.h), whose
// mutex is taken after the store mutex or alone, never with the engine's window or
// group mutex; the store joins that thread holding the store mutex. The lock order of
// all of them: CStoreTransactions.h.
//
// Writes: how and when each reaches the disk is told at the top of
// CMessageStoreMessages.cpp; what a killed process, a power cut or a full disk may
// cost, in CStoreTransactions.h.
//
// Owners: what is written for a user may come after that user signed out and another
// signed in (the answer to a request made on the first user's connection, a message or
// receipt made as that user). Every write names its user, its owner: it is a batch of
// the writer's operations (CStoreWriter.h) handed to Write, and the store writes it
// only while the owner's file is the open one, checked in the hold of each write (a
// stored message, a received batch: their own). A write for another user's file, or
// for none, lands nowhere. A send result (NoteSendResult, reached through the bound
// writer, CBoundWriter.h) is kept for its owner's next open instead.
//
// Results follow the engine's conventions: 1 when the statement(s) ran to their end,
// 0 otherwise; a closed store fails every operation. Arrays handed out are allocated
// with array new and released by the caller with array delete.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "messaging/store/CConversationRecord.h"
#include "messaging/store/CDataBuffer.h"
#include "messaging/store/CDiscussionRecord.h"
#include "messaging/store/CGroupRecord.h"
#include "messaging/store/CMessageInsert.h"
#include "messaging/store/CMessageRecord.h"
#include "messaging/store/CMessageStoreState.h"
#include "messaging/store/CProfileRecord.h"
#include "messaging/store/CReceiptRecord.h"
#include "messaging/store/CStoreWriter.h"
#include "messaging/store/StoreTestKey.h"
#include "messaging/store/CUserRecord.h"
#include "platform/base/Clock.h"
#include "platform/base/ThreadAnnotations.h"

class CMessageStore : private CMessageStoreState {
public:
    // The fixed conversation that stands for the user's groups in the list.
    static constexpr const char* kGroupListTargetId = "2764D3FE-5E9F-43D1-A81E-8751EF3F352C";
    static constexpr const char* kGroupListTitle = "我的群组";
    // Adjusted times within five years of 1970 are taken as a broken clock offset.
    static constexpr int64_t kFiveYearsMs = 157680000000LL;
    // The commit window: writes wait at most this long, or this many of them. Its time
    // may be set for the windows opened from now on (tests that count writes set it
    // long enough that no slow run reaches it).
    static constexpr int kWindowMs = CStoreTransactions::kWindowMs;
    static constexpr int kWindowWrites = CStoreTransactions::kWindowWrites;
    void SetWindowTime(std::chrono::milliseconds time) { tx_.SetWindowTime(time); }

    explicit CMessageStore(base::Clock& clock = base::systemClock());
    ~CMessageStore();
    CMessageStore(const CMessageStore&) = delete;
    CMessageStore& operator=(const CMessageStore&) = delete;

    static CMessageStore& GetInstance();
    // The clock of the store's times, kept alive by the caller while used. Any thread.
    void SetClock(base::Clock& clock) { tx_.SetClock(clock); }
    base::Clock& Clock() const { return tx_.Clock(); }

    // ---- file and schema ----
    // Opens the store of `userId` under `folder` (the user's directory must exist),
    // closing the previous user's file first; 1 on success. On any failure the store is
    // left closed, never open on the previous user's file. A file that is not a
    // database, fails its check or has tables the engine cannot use is renamed
    // "<file>.corrupt" (or ".corrupt.2" and on) and a new one made; its every page is
    // read for that unless the store closed it cleanly last time and nothing has
    // written it since (CCleanClose). A file that cannot be opened for a passing reason
    // (a full disk, an I/O error, a lock, a refused permission) is held: kept as it is,
    // the open fails (0) and says so once in the log, and a later open takes it whole.
    int Open(const char* folder, const char* userId);
    int IsOpen();
    // Closes the file (the store then fails every operation). 1 when closed cleanly.
    int Close();
    // Close, and then ends the store's threads (the window's, the counting one), for
    // the application's end: none of them outlives it. A later open starts them again.
    int CloseAndEndThreads() EXCLUDES(Mutex());
    // Whether the window's thread runs (the application's end checks none is left).
    bool WindowThreadRunning() { return tx_.WindowThreadRunning(); }
    std::string UserId();
    // Commits the writes waiting in the commit window now; 1 when none is left waiting.
    int Flush();
    // Whether commits fail and the pause before the next attempt has not passed (a full
    // disk): a write that must be committed before it returns, such as a batch, fails at
    // once meanwhile. False once the pause is over or a commit has found room.
    bool CommitsHeld() EXCLUDES(Mutex());
    // Returns once no checkpoint is asked of the window's thread or running on it (a
    // benchmark counts the copying of the log with the writes that made it).
    void WaitForCheckpoint() { tx_.WaitForCheckpoint(); }
    // Counts a file made before the per-conversation counts: see "Counts of an older
    // file" in CMessageStoreCountsFill.cpp. Returns once its counts are in the file (at once for any other).
    void WaitForCountsForTest() EXCLUDES(Mutex());
    // Counts every file opened without its counts on the counting thread, whatever its
    // size, with `gate` (CCountingThread::SetGate; tests hold it to use the store
    // meanwhile). Set before Open.
    void SetCountsGateForTest(std::function<void(bool read)> gate) { counter_.SetGate(std::move(gate)); }
    // Runs `gate` on the thread that opens a file, with the user it opens for, before
    // Open takes the store (opened false) and after it has let go of it (opened true),
    // so a test can interleave other threads' work with a switch of users. Null: none.
    void SetOpenGateForTest(std::function<void(const std::string& userId, bool opened)> gate) EXCLUDES(openGateMutex_);
    // Files with fewer messages than this are counted at open, at once.
    static constexpr int64_t kCountInBackgroundFrom = 50'000;
    int TableExists(const char* name);

    // ---- the one way to write ----
    // Runs `batch` with a writer for `owner` and returns true while `owner`'s file is the
    // one open throughout; while another user's file, or none, is open it runs nothing
    // (or, when found in a hold of the batch, writes nothing more) and returns false.
    // Each write is checked in its hold (CStoreWriter.h), so it lands in the owner's file
    // or nowhere (a message or received batch that finds another's answers its failure,
    // as when a write fails). An empty owner owns no file. `batch` must not call the
    // store itself (its mutex may be held), only the writer.
    bool Write(const std::string& owner, const std::function<void(CStoreWriter&)>& batch) EXCLUDES(Mutex());

    // ---- messages ----
    // The arguments of one message insert, for the batch form.
    using NewMessage = CMessageInsert;
    // The insert results besides a new id: the message is there already, or it could
    // not be written (a full disk, a damaged file) and must not be taken as stored.
    static constexpr int64_t kDuplicate = -1;
    static constexpr int64_t kWriteFailed = -2;
    int FindDuplicate(bool direction, const char* content, int64_t sendTime, const char* senderId, const char* targetId,
                      int32_t type);
    int GetHistoryMessages(const char* targetId, int32_t type, int64_t oldestMessageId, int count,
                           CMessageRecord** records, int* recordCount);
    int64_t GetMessageSendTime(int64_t messageId);
    int64_t GetLatestSendTime();
    static constexpr size_t kDeferredBatch = CStoreTransactions::kDeferredBatch;
    static constexpr size_t kHeldResultsKept = 4096;

    // ---- conversations, unread counts, read receipts ----
    int GetConversationList(const int32_t* types, int count, CConversationRecord** records, int* recordCount);
    int GetConversation(const char* targetId, int32_t type, CConversationRecord* record);
    int GetDraft(const char* targetId, int32_t type, CDataBuffer* draft);
    int GetTotalUnreadCount();
    int GetUnreadCount(const char* targetId, int32_t type);
    int GetUnreadCountByTypes(const int32_t* types, int count);
    int GetPendingReceipts(CReceiptRecord** records, int* recordCount);
    int ConversationExists(const char* targetId, int32_t type, int lock);

    // ---- groups, discussions, users, public services, sync time ----
    int GroupExists(const char* id, int32_t type, int lock);
    int GetDiscussion(const char* id, CDiscussionRecord* record);
    std::vector<std::string> GetMemberIds(const char* id, int32_t type, int lock);
    int GetBlockPush(const char* id, int32_t type, int* value);
    int UserExists(const char* id, int32_t type, int lock);
    int GetUserProfile(const char* id, int32_t type, CProfileRecord* profile);
    int GetPublicServiceList(CUserRecord** records, int* recordCount);
    int GetPublicServiceStamps(std::string* digest, int64_t* latestUpdateTime);
    int GetSyncTime(int64_t* time);

    // What test code reaches, with the key only the testing library makes (see
    // testing/StoreTestAccess.h): raw SQL, the raw handle, the answered rows written as
    // the window's thread writes them, and a send result noted without the engine.
    int Exec(const StoreTestKey&, const char* sql, int lock) { return Exec(sql, lock); }
    sqlite3* RawHandle(const StoreTestKey&) NO_THREAD_SAFETY_ANALYSIS { return db_; }
    void WriteAnsweredRows(const StoreTestKey&) { tx_.WriteAnsweredRows(); }
    void NoteSendResult(const StoreTestKey&, const std::string& owner, int64_t messageId, int64_t sendTime) {
        NoteSendResult(owner, messageId, sendTime);
    }

private:
    friend class CStatement;
    friend class CStoreWriter;
    // Its send results (NoteSendResult), which name their owner.
    friend class CBoundWriter;
    int Exec(const char* sql, int lock);
    // Whether `owner`'s file is the open one, without any lock (Write's first look).
    bool IsFileOf(const std::string& owner);
    class Lock;
    class WriteLock;
    class OwnCommitLock;

    // The message is stored only while `owner`'s file is open, which is checked with the
    // insert (in the lane, or under the mutex): one that finds another user's file, or
    // none, is not stored (kWriteFailed), so a message never lands in the store of a
    // user who signed in meanwhile.
    int64_t InsertMessage(const char* targetId, int32_t type, const char* objectName, const char* senderId,
                          const char* content, const char* pushText, const char* pushData, bool direction,
                          int unreadFlag, int sendStatus, int64_t receiveTime, int64_t sendTime, int64_t clockOffset,
                          bool* conversationCreated, const std::string& owner);
    // Stores a batch received for user `owner` in one transaction: every message of it
    // is stored, or (when any write fails) none. A batch that finds another user's
    // file open, or none, is not stored at all (0), so it is not acknowledged and the
    // server sends it again to its owner. ids[i] is the new id or -1 for a duplicate;
    // created[i] tells whether a conversation row was made. 1 when committed.
    int InsertMessages(const std::string& owner, const std::vector<NewMessage>& messages, std::vector<int64_t>* ids,
                       std::vector<bool>* created);
    // SetSendResult without waiting for the store, for the message `messageId` of user
    // `owner`: left to the next operation that takes the store, or to the window's thread
    // (CStoreTransactions::Defer); any operation begun after the call sees it. While
    // commits fail it is written and journalled at once instead, so a killed process
    // keeps it as it keeps the other marks noted meanwhile. Written only into its
    // owner's file: while another user's file (or none) is open it is kept for the
    // owner's next open, before its sends count as failed, in a file beside that store
    // as it comes (in memory, up to kHeldResultsKept, only where no file takes it).
    // A result for a message still queued ahead of its rows goes into its row as it is
    // written (and is kept as a mark from then on): the row is written once, sent.
    void NoteSendResult(const std::string& owner, int64_t messageId, int64_t sendTime);
    // The settings a parent makes (an unread clear, a pin, a draft) are handed to the
    // store and the call returns without waiting for it (1 while a file is open): the
    // store's thread writes them into the commit window, as the next operation to take
    // the store does first, so any operation begun after the call sees them. An unread
    // clear covers the messages stored before the call. Each is handed over only while
    // `owner`'s file is the open one (else 0); those handed over for a file that closes
    // first are written into it as it closes, never into the next one.
    int ClearUnreadStatus(const std::string& owner, const char* targetId, int32_t type) EXCLUDES(Mutex());
    int SaveDraft(const std::string& owner, const char* targetId, int32_t type, const char* text) EXCLUDES(Mutex());
    int SetConversationTop(const std::string& owner, const char* targetId, int32_t type, int top) EXCLUDES(Mutex());
    // The writer's operations of the same names, in its hold (CStoreWriter.h); those
    // with a `lock` flag are passed 0. Each that deletes messages commits the window
    // before it returns.
    int SaveSessionLocked(const char* sessionId) REQUIRES(Mutex());
    int SetMessageExtraLocked(int64_t messageId, const char* text) REQUIRES(Mutex());
    int SetReceivedStatusLocked(int64_t messageId, int status) REQUIRES(Mutex());
    int SetSentStatusLocked(int64_t messageId, int status) REQUIRES(Mutex());
    int SetMessageContentLocked(int64_t messageId, const char* content) REQUIRES(Mutex());
    int DeleteMessagesLocked(const int64_t* messageIds, int count) REQUIRES(Mutex());
    int ClearConversationsLocked(const int32_t* types, int count) REQUIRES(Mutex());
    int MarkReceiptReadLocked(const char* targetId, int32_t type, int64_t sendTime) REQUIRES(Mutex());
    int CreateConversation(const char* targetId, int32_t type, int lock);
    int SetConversationTitle(const char* targetId, int32_t type, const char* title, int lock);
    int CloseLocked() REQUIRES(Mutex());
    // Says once that the file at `path` is held (not opened for a passing reason, `why`).
    void NoteOpenHeldLocked(const std::string& path, const std::string& why) REQUIRES(Mutex());
    void PassOpenGate(const std::string& userId, bool opened) EXCLUDES(Mutex(), openGateMutex_);
    // A stored message's journal record (CStoreTransactions::JournalRecordLocked).
    std::string JournalRecordLocked(const NewMessage& message, int64_t id) const REQUIRES(Mutex());
    // The highest id the file has handed out (its rows' and its AUTOINCREMENT count's).
    int64_t CountedIdLocked() REQUIRES(Mutex());
    // ---- messages written ahead of their rows ----
    // Writes a message made here ahead of its rows (CMessageStoreState.h): `message` is
    // stamped; returns the id, kDuplicate, or kNotWrittenAhead when the message must be
    // written with its rows (the journal cannot take it, commits fail, the conversation is new).
    static constexpr int64_t kNotWrittenAhead = 0;
    int64_t WriteAheadLocked(const NewMessage& message, bool* conversationCreated) REQUIRES(Mutex(), JournalLock());
    // Writes the queued rows, in order, into the open transaction; with `answeredOnly` only
    // the first answered ones (the window's thread between commits), leaving the rest.
    void WriteQueuedLocked(bool answeredOnly = false) REQUIRES(Mutex());
    // Writes a message ahead in the lane (CMessageStoreState.h), under the journal's lock
    // alone. Returns as WriteAheadLocked; `stamped` takes the message as stamped, for the
    // way above when it returns kNotWrittenAhead.
    int64_t WriteAheadInLane(const NewMessage& message, const std::string& owner, NewMessage* stamped)
        EXCLUDES(Mutex(), JournalLock());
    // Appends the stamped message's record ahead of its rows under the next id and
    // queues its rows; kNotWrittenAhead when the journal cannot take it. `first`: the
    // queue was empty (the caller leaves its writing to the store's next holder).
    int64_t AppendAheadLocked(const NewMessage& message, bool* first) REQUIRES(JournalLock());
    // Opens the lane to the conversation (the message to it was just judged new).
    void OpenLaneLocked(const char* targetId, int32_t type) REQUIRES(Mutex(), JournalLock());
    // A message made here was stored another way than ahead, or one sent from another
    // device came in: the lane to its conversation holds only for later stamps.
    void NoteOwnRowLocked(const char* targetId, int32_t type, int64_t sendTime) REQUIRES(Mutex());
    // Whether the conversation exists (and, for a group, the group list's), known from an
    // earlier look in the file or looked up once.
    bool ConversationKnownLocked(const char* targetId, int32_t type) REQUIRES(Mutex());
    // Drops a stored message's savepoint with the counts and rows in memory it changed.
    void DropDurableLocked(bool began) REQUIRES(Mutex());
    // Stores again the journal's messages the file lacks, under their ids, then replays
    // the marks over them; how many messages.
    int RestoreLocked(const std::vector<CMessageJournal::Record>& records,
                      const std::vector<CMessageJournal::Mark>& marks) REQUIRES(Mutex());
    // ---- marks (CMessageStoreMarks.cpp) ----
    static CMessageJournal::Mark MakeMark(MarkKind kind, int64_t id, int64_t value, const char* targetId = nullptr,
                                          int32_t type = 0, const char* text = nullptr);
    static const char* MarkName(uint8_t kind);  // for the log
    // Runs the mark's writes (a send's: ApplySendMarkLocked); true when they ran to their end.
    bool ApplyMarkLocked(const CMessageJournal::Mark& mark) REQUIRES(Mutex());
    bool ApplySendMarkLocked(const CMessageJournal::Mark& mark) REQUIRES(Mutex());
    // Hands a setting's mark to the store's thread (CStoreTransactions::Defer); 1 while
    // `owner`'s file is open, read together with the file's number. An unread clear's id
    // is filled in: the newest message it covers.
    int HandOverSetting(const std::string& owner, CMessageJournal::Mark mark) EXCLUDES(Mutex(), JournalLock());
    // Runs them as an operation's write, in the commit window when `window` (else into the
    // open transaction if there is one), and has the mark kept when they went into one.
    bool MarkedWriteLocked(const CMessageJournal::Mark& mark, bool window) REQUIRES(Mutex());
    // The newest message of the conversation (null target: of the store); 0 for none.
    int64_t NewestIdLocked(const char* targetId, int32_t type) REQUIRES(Mutex());
    // Milliseconds since 1970 on the store's clock.
    int64_t NowMs() const;
    // `conversationKnown` (optional): in, the message's conversation is known to exist
    // (a batch's earlier message stored to it), so it is not looked for; out, it exists.
    int64_t InsertMessageLocked(const NewMessage& message, bool* conversationCreated, bool* conversationKnown = nullptr)
        REQUIRES(Mutex());
    // The message with its send and receive times as the insert stamps them (under the
    // journal's lock, which it takes: the lane stamps too).
    NewMessage Stamped(const NewMessage& message);
    // The message as its row is written: stamped, with the sender and unread flag the
    // store keeps for it (an own message's sender is the user, and it never counts as
    // unread, nor does a chat room's). Storing it again gives the same row.
    NewMessage AsStoredLocked(const NewMessage& message) REQUIRES(Mutex());
    // The conversation of a message just stored, made when it is missing (with the group
    // list's, for a group); true when it exists afterwards. `created`: whether a
    // conversation row was made.
    bool KeepConversationLocked(const NewMessage& message, bool* created) REQUIRES(Mutex());
    // Stores a batch in the open transaction (CMessageStoreBatch.cpp): ids and created
    // as InsertMessages gives them; false when a write failed.
    bool InsertBatchLocked(const std::vector<NewMessage>& messages, std::vector<int64_t>* ids,
                           std::vector<bool>* created) REQUIRES(Mutex());
    // Writes the rows, in order, up to 64 a statement, with their counts and the upkeep
    // of a conversation not yet known, and tells their ids and whether a conversation
    // was made (each optional); all of them bring their ids or none does (their ids
    // follow the last rowid then). False when a write failed.
    bool WriteRunsLocked(const std::vector<RunRow>& rows, std::vector<int64_t>* ids, std::vector<bool>* created)
        REQUIRES(Mutex());
    // The newest send time stored in a conversation, as a bound below which every
    // stored message's send time falls (INT64_MIN for none; INT64_MAX when a row holds
    // a time that is not a number, which compares above every number).
    int64_t NewestSendTimeLocked(const char* targetId, int32_t type) REQUIRES(Mutex());
    void FailSendingMessagesLocked() REQUIRES(Mutex());
    // The per-conversation counts (CMessageStoreState.h); `path` is the file's.
    bool EnsureCountsLocked(const std::string& path) REQUIRES(Mutex());
    // Counts of an older file: CMessageStoreCountsFill.cpp.
    bool StartCountingLocked(const std::string& path) REQUIRES(Mutex());
    // Writes the counts handed over, if they are; true when the file's are in use.
    bool TakeCountsLocked() REQUIRES(Mutex());
    void StopCountingLocked() REQUIRES(Mutex());
    void CountInsertLocked(const char* targetId, int32_t type, bool unread, int64_t id) REQUIRES(Mutex());
    bool WriteCountsLocked() REQUIRES(Mutex());
    bool RecountLocked(const char* targetId, int32_t type) REQUIRES(Mutex());
    bool CountedLocked(const std::function<bool()>& writes) REQUIRES(Mutex());
    // Marks the unseen messages of a conversation read (those up to `newestId`) and
    // counts it again.
    bool MarkUnseenReadLocked(const char* targetId, int32_t type, int64_t newestId = INT64_MAX) REQUIRES(Mutex());
    // After read marking: the conversation's unread and unseen counts, from what is left.
    bool CountUnreadLeftLocked(const char* targetId, int32_t type) REQUIRES(Mutex());
    int DeleteGroupLocked(const char* id, int32_t type) REQUIRES(Mutex());
    bool SetSendResultLocked(int64_t messageId, int64_t sendTime) REQUIRES(Mutex());
    // A noted send result: written when `owner`'s file is open, else kept for it.
    void WriteSendResultLocked(const std::string& owner, int64_t messageId, int64_t sendTime) REQUIRES(Mutex());
    // Writes the results kept for the user of the file just opened (at `path`): those
    // in memory, then those spilled beside it.
    void WriteHeldResultsLocked(const std::string& path) REQUIRES(Mutex());
    // Held results go to "<owner's store file>-results", records of two numbers (the
    // message and its send time), until the owner's file opens and commits them. The
    // file of `owner` (none without a folder); true when the result is in it.
    static constexpr const char* kSpilledResultsSuffix = "-results";
    std::optional<std::string> SpilledResultsPathLocked(const std::string& owner) const REQUIRES(Mutex());
    bool SpillResultLocked(const std::string& owner, int64_t messageId, int64_t sendTime) REQUIRES(Mutex());
    int SaveGroupNameLocked(const char* id, int32_t type, const char* name) REQUIRES(Mutex());
    int SaveUserInfoLocked(const char* userId, int32_t type, const CProfileRecord& profile) REQUIRES(Mutex());
    int SavePublicServiceLocked(const char* id, int32_t type, int64_t updateTime, const char* portrait,
                                const char* name, const char* content) REQUIRES(Mutex());
    void ClearPublicServicesLocked() REQUIRES(Mutex());
    void PurgePublicServiceConversationsLocked() REQUIRES(Mutex());
    int SetBlockPushLocked(const char* id, int32_t type, int value) REQUIRES(Mutex());
    // The push-block state's row (the user's or the group's), updated or made.
    bool WriteBlockPushLocked(const char* id, int32_t type, int value) REQUIRES(Mutex());
    // `commit`: a delete of its own, which commits the window (DeleteMayStartLocked).
    void DeleteConversationAllLocked(const char* targetId, int32_t type, bool commit) REQUIRES(Mutex());
    int RemoveConversationLocked(const char* targetId, int32_t type) REQUIRES(Mutex());
    int ClearMessagesLocked(const char* targetId, int32_t type) REQUIRES(Mutex());
    int SetConversationFlagLocked(const char* targetId, int32_t type, int value) REQUIRES(Mutex());
    int SaveReadReceiptLocked(const char* targetId, int32_t type, int64_t time, const char* pendingFlag)
        REQUIRES(Mutex());
    int SetSyncTimeLocked(int64_t time) REQUIRES(Mutex());
    int SaveDiscussionLocked(const char* id, const CDiscussionRecord& record, int memberCount) REQUIRES(Mutex());
    int SetInviteStatusLocked(const char* id, int status) REQUIRES(Mutex());
    int AddMembersLocked(const char* discussionId, const std::vector<std::string>& ids) REQUIRES(Mutex());
    int RemoveMembersLocked(const char* discussionId, const std::vector<std::string>& ids) REQUIRES(Mutex());
    int RenameGroupLocked(const char* discussionId, const char* name) REQUIRES(Mutex());
    int SyncGroupsLocked(const CGroupRecord* groups, int count) REQUIRES(Mutex());
    int SaveGroupsLocked(const CGroupRecord* groups, int count) REQUIRES(Mutex());
    int DeleteGroupsLocked(const CGroupRecord* groups, int count) REQUIRES(Mutex());

    // Hands a queued message's result not written with its rows back to the results' way.
    void DeferResultLocked(const QueuedInsert& queued) REQUIRES(Mutex());
    // Takes the queue's messages whose rows WriteQueuedLocked writes now (all of them, or
    // with `answeredOnly` the first answered ones) into `queued` (left empty: none).
    void TakeQueuedLocked(bool answeredOnly, std::vector<QueuedInsert>* queued) REQUIRES(Mutex());
    // Leaves the writing of the queue (its first message just queued) to the next holder.
    void DeferQueueWriting();
    static int OnCommit(void* self) NO_THREAD_SAFETY_ANALYSIS;
    static void OnRollback(void* self) NO_THREAD_SAFETY_ANALYSIS;
};
