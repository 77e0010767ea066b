// CMessageStore: the per-user message store, one SQLite file "<folder>/<user id>/storage"
// (":memory:" for an empty folder). One instance per process (GetInstance), opened
// for a user by the engine when it switches users; tests may make their own. The
// times it writes come from its clock: the system clock, or the one the engine (or a
// test) gives it.
//
// Threads: any thread may call any operation. Every statement runs under the store's
// one non-recursive mutex. Operations that take a `lock` argument lock the mutex for
// their statements when it is set; callers that already hold it (the multi-step
// operations) pass 0. Every other operation locks the mutex once for all of its
// statements, so its reads and writes never interleave with another thread's.
//
// Writes and durability: a stored message (InsertMessage, InsertMessages) is safe from
// a killed process before the call returns, so a message is on disk as "sending" before
// its PUBLISH leaves and a received message is on disk before it is acknowledged. A
// single message (InsertMessage) is written into the open transaction and its record
// appended to the store's journal (CMessageJournal), one write call; the transaction is
// committed with the next batch, once kWindowWrites writes wait or kWindowMs pass,
// whichever comes first, and the journal emptied after each commit. A transaction
// lost (a killed process, a failed commit) is made good from the journal: its
// messages are stored again under their ids, in the process or at the next open. A
// batch (InsertMessages), or a message whose record cannot be written, is committed
// before the call returns; batches that threads store at once share one commit: each
// writes its rows under the mutex, then the first to wait commits all rows written by
// then on its own thread while the others wait for that commit. The follow-up marks
// (send results and states, read marking) join the same open transaction (the commit
// window); any other write made while a window is open joins it. Reads run on the
// same connection and so always see earlier writes. The file is a write-ahead log with
// synchronous=NORMAL and the journal is not synced either: a killed process loses at
// most the marks of the open window (a message then reads as failed, as any message
// left "sending" does); a power cut may also lose the last messages and commits,
// never the file. The log is copied back into the file (a checkpoint, the only step
// that syncs) by the window's thread through a connection of its own, not by the
// thread that commits.
//
// Results follow the engine's conventions: 1 when the statement(s) ran to their end,
// 0 otherwise; a closed store fails every operation. Arrays handed out are allocated
// with array new and released by the caller with array delete.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "messaging/engine/CConversationRecord.h"
#include "messaging/engine/CDataBuffer.h"
#include "messaging/engine/CDiscussionRecord.h"
#include "messaging/engine/CGroupRecord.h"
#include "messaging/engine/CMessageJournal.h"
#include "messaging/engine/CMessageRecord.h"
#include "messaging/engine/CProfileRecord.h"
#include "messaging/engine/CReceiptRecord.h"
#include "messaging/engine/CStoreMutex.h"
#include "messaging/engine/CUserRecord.h"
#include "platform/base/Clock.h"

struct sqlite3;
struct sqlite3_stmt;

class CMessageStore {
public:
    // The fixed conversation that stands for the user's groups in the list.
    static constexpr const char* kGroupListTargetId = "2764D3FE-5E9F-43D1-A81E-8751EF3F352C";
    static constexpr const char* kGroupListTitle = "我的群组";
    // Adjusted times within five years of 1970 are taken as a broken clock offset.
    static constexpr int64_t kFiveYearsMs = 157680000000LL;
    // The commit window: follow-up writes wait at most this long, or this many of them.
    static constexpr int kWindowMs = 10;
    static constexpr int kWindowWrites = 256;
    // Lengthens or shortens the window's time for the windows opened from now on (tests
    // that count writes set it long enough that no slow run reaches it).
    void SetWindowTime(std::chrono::milliseconds time);

    explicit CMessageStore(base::Clock& clock = base::systemClock());
    ~CMessageStore();
    CMessageStore(const CMessageStore&) = delete;
    CMessageStore& operator=(const CMessageStore&) = delete;

    static CMessageStore& GetInstance();
    // The clock the store's times come from; the caller keeps it alive while the store
    // uses it. Any thread.
    void SetClock(base::Clock& clock) { clock_.store(&clock); }
    base::Clock& Clock() const { return *clock_.load(); }

    // ---- file and schema ----
    // Opens the store of `userId` under `folder` (the user's directory must exist),
    // closing the previous user's file first. 1 on success. On any failure the store
    // is left closed, never open on the previous user's file. A file that does not
    // read as a store is renamed "<file>.corrupt" and a new one is started.
    int Open(const char* folder, const char* userId);
    int IsOpen();
    // Closes the file (the store then fails every operation). 1 when closed cleanly.
    int Close();
    std::string UserId();
    int SaveSession(const char* sessionId);
    int Exec(const char* sql, int lock);
    // Commits the writes waiting in the commit window now. 1 when nothing is left
    // waiting.
    int Flush();
    // Returns once no checkpoint is asked of the window's thread or running on it (a
    // benchmark counts the copying of the log with the writes that made it).
    void WaitForCheckpoint();
    // Counts a file made before the per-conversation counts: see "Counts of an older
    // file" below. Returns once its counts are in the file (at once for any other).
    void WaitForCountsForTest();
    // Counts every file opened without its counts on the counting thread, whatever its
    // size, running `gate` there with false before the file is read and with true
    // before its counts are handed over (tests hold it to use the store meanwhile). Set
    // before Open.
    void SetCountsGateForTest(std::function<void(bool read)> gate) { countsGate_ = std::move(gate); }
    // Files with fewer messages than this are counted at open, at once.
    static constexpr int64_t kCountInBackgroundFrom = 50'000;
    int TableExists(const char* name);

    // ---- messages ----
    // The arguments of one message insert, for the batch form.
    struct NewMessage {
        const char* targetId = nullptr;
        int32_t conversationType = 0;
        const char* objectName = nullptr;
        const char* senderId = nullptr;
        const char* content = nullptr;
        const char* pushText = nullptr;
        const char* pushData = nullptr;
        bool direction = false;
        int unreadFlag = 0;
        int sendStatus = 0;
        int64_t receiveTime = 0;
        int64_t sendTime = 0;
        int64_t clockOffset = 0;
        // 0 for a new id; else the id the message is stored under (one restored from
        // the journal).
        int64_t id = 0;
    };
    // The insert results besides a new id: the message is there already, or it could
    // not be written (a full disk, a damaged file) and must not be taken as stored.
    static constexpr int64_t kDuplicate = -1;
    static constexpr int64_t kWriteFailed = -2;
    int64_t InsertMessage(const char* targetId, int32_t type, const char* objectName, const char* senderId,
                          const char* content, const char* pushText, const char* pushData, bool direction,
                          int unreadFlag, int sendStatus, int64_t receiveTime, int64_t sendTime, int64_t clockOffset,
                          bool* conversationCreated);
    // Stores a received batch in one transaction: every message of it is stored, or
    // (when any write fails) none. ids[i] is the new id or -1 for a duplicate;
    // created[i] tells whether a conversation row was made. 1 when committed.
    int InsertMessages(const std::vector<NewMessage>& messages, std::vector<int64_t>* ids, std::vector<bool>* created);
    int FindDuplicate(bool direction, const char* content, int64_t sendTime, const char* senderId, const char* targetId,
                      int32_t type);
    int GetHistoryMessages(const char* targetId, int32_t type, int64_t oldestMessageId, int count,
                           CMessageRecord** records, int* recordCount);
    int64_t GetMessageSendTime(int64_t messageId);
    int64_t GetLatestSendTime();
    int SetSendResult(int64_t messageId, int64_t sendTime);
    // SetSendResult without waiting for the store: the result is left to the next
    // operation that takes the store, and the window's thread writes the results
    // waiting once kDeferredBatch of them wait, or at the window's deadline (then in
    // the same hold as the commit). Any operation begun after the call returns sees
    // the result.
    void NoteSendResult(int64_t messageId, int64_t sendTime);
    static constexpr size_t kDeferredBatch = kWindowWrites;
    int SetMessageExtra(int64_t messageId, const char* text);
    int SetReceivedStatus(int64_t messageId, int status);
    int SetSentStatus(int64_t messageId, int status);
    int SetMessageContent(int64_t messageId, const char* content);
    int DeleteMessages(const int64_t* messageIds, int count);
    int ClearMessages(const char* targetId, int32_t type);
    void FailSendingMessages();

    // ---- conversations, unread counts, read receipts ----
    int GetConversationList(const int32_t* types, int count, CConversationRecord** records, int* recordCount);
    int GetConversation(const char* targetId, int32_t type, CConversationRecord* record);
    int RemoveConversation(const char* targetId, int32_t type, int lock);
    void DeleteConversationAll(const char* targetId, int32_t type, int lock);
    int ClearConversations(const int32_t* types, int count, int lock);
    int ClearUnreadStatus(const char* targetId, int32_t type);
    int SetConversationTop(const char* targetId, int32_t type, int top);
    int GetDraft(const char* targetId, int32_t type, CDataBuffer* draft);
    int SaveDraft(const char* targetId, int32_t type, const char* text);
    int GetTotalUnreadCount();
    int GetUnreadCount(const char* targetId, int32_t type);
    int GetUnreadCountByTypes(const int32_t* types, int count);
    int SetConversationFlag(const char* targetId, int32_t type, int value, int lock);
    int SaveReadReceipt(const char* targetId, int32_t type, int64_t time, const char* pendingFlag);
    int GetPendingReceipts(CReceiptRecord** records, int* recordCount);
    int MarkReceiptRead(const char* targetId, int32_t type, int64_t sendTime);
    int ConversationExists(const char* targetId, int32_t type, int lock);
    int CreateConversation(const char* targetId, int32_t type, int lock);
    int SetConversationTitle(const char* targetId, int32_t type, const char* title, int lock);

    // ---- groups, discussions, users, public services, sync time ----
    int GroupExists(const char* id, int32_t type, int lock);
    int SaveGroupName(const char* id, int32_t type, const char* name, int lock);
    // Runs inside the caller's lock.
    int DeleteGroup(const char* id, int32_t type);
    int SyncGroups(const CGroupRecord* groups, int count);
    int SaveGroups(const CGroupRecord* groups, int count);
    int DeleteGroups(const CGroupRecord* groups, int count);
    int SaveDiscussion(const char* id, const CDiscussionRecord& record, int memberCount);
    int GetDiscussion(const char* id, CDiscussionRecord* record);
    int SetInviteStatus(const char* id, int status);
    std::vector<std::string> GetMemberIds(const char* id, int32_t type, int lock);
    int AddMembers(const char* discussionId, const std::vector<std::string>& ids);
    int RemoveMembers(const char* discussionId, const std::vector<std::string>& ids);
    int RenameGroup(const char* discussionId, const char* name);
    int GetBlockPush(const char* id, int32_t type, int* value);
    int SetBlockPush(const char* id, int32_t type, int value);
    int UserExists(const char* id, int32_t type, int lock);
    int SaveUserInfo(const char* userId, int32_t type, const CProfileRecord& profile);
    int GetUserProfile(const char* id, int32_t type, CProfileRecord* profile);
    int GetPublicServiceList(CUserRecord** records, int* recordCount);
    int SavePublicService(const char* id, int32_t type, int64_t updateTime, const char* portrait, const char* name,
                          const char* content);
    int GetPublicServiceStamps(std::string* digest, int64_t* latestUpdateTime);
    void ClearPublicServices();
    void PurgePublicServiceConversations();
    int GetSyncTime(int64_t* time);
    int SetSyncTime(int64_t time);

    // Test seam: the raw handle (null while closed), to provoke failures.
    sqlite3* RawHandleForTest() { return db_; }

private:
    friend class CStatement;
    class Lock;
    class WriteLock;

    sqlite3_stmt* TakeCachedStatement(const char* literal);
    sqlite3_stmt* TakeCachedStatement(const std::string& sql);
    void ReturnCachedStatement(const char* literal, sqlite3_stmt* stmt);
    void ReturnCachedStatement(std::string sql, sqlite3_stmt* stmt);
    void FinalizeCachedStatements();
    int CloseLocked();
    // The commit window (see the top of this file). A follow-up write calls
    // JoinWindowLocked before its statements and CountWindowLocked after them.
    void JoinWindowLocked();
    void CountWindowLocked();
    bool CommitWindowLocked();
    void RunWindowFlusher();
    // Gives the transaction just begun the window's deadline.
    void ScheduleWindowLocked();
    // Starts the window's thread unless it runs (under windowMutex_).
    void StartWindowThread();
    // Has the window's thread take the store soon for `waiting` deferred results: by
    // the window's deadline (one is set when none is due), at once for a full batch.
    void AskForDeferred(size_t waiting);
    // Checkpoints: the log is copied into the file on the window's thread once it
    // holds kCheckpointPages pages, through a connection of its own; the committing
    // thread does it only past kCheckpointPagesHere.
    static constexpr int kCheckpointPages = 1000;
    static constexpr int kCheckpointPagesHere = 8000;
    static int OnWalCommit(void* self, sqlite3* db, const char* name, int pages);
    static void Checkpoint(const std::string& path);
    // A stored message's writes: a savepoint in the open transaction (the window's, or
    // one begun for it, `began`). Kept, they get a ticket and wait in the transaction
    // for AwaitDurable; dropped, they go and the window keeps its writes.
    bool BeginDurableLocked(bool* began);
    bool KeepDurableLocked(uint64_t* ticket);
    void DropDurableLocked(bool began);
    // Outside the lock: returns once the transaction holding the writes of `ticket` has
    // ended, true when it committed. Group commit: the first thread to wait commits
    // everything written by then, on its own thread; the others wait for that commit.
    bool AwaitDurable(uint64_t ticket);
    // The open transaction ended: tells the stored messages in it whether it committed.
    void SettleDurableLocked(bool committed);
    // Settles them as lost when SQLite ended the transaction on its own.
    void NoteTransactionEndLocked();
    // The open transaction ended without a commit: the messages waiting in it are lost
    // to their waiters, and those the journal holds are stored again.
    void TransactionLostLocked();
    // Writes a stored message's journal record; true when the message is now safe
    // without a commit.
    bool JournalLocked(const NewMessage& message, int64_t id);
    // Stores again the journal's messages that the file lacks, in the open transaction
    // (or a window begun for them), under the ids they had.
    void RestoreFromJournalLocked();
    std::string ReadVersionLocked();
    bool CreateNewFileLocked();
    // Opens a file and checks that it reads as a store; null when it does not.
    static sqlite3* OpenFile(const std::string& path);
    // Moves a store file (and its log) aside as "<path>.corrupt".
    static void SetAside(const std::string& path, const char* why);
    // Makes the schema in a file without one, and tells whether the file has the
    // tables the engine uses (Foreign: it has not; Unknown: it could not be told).
    enum class Shape { Usable, Foreign, Unknown };
    Shape ShapeLocked();
    // Milliseconds since 1970 on the store's clock.
    int64_t NowMs() const;
    // `conversationKnown` (optional): in, the message's conversation is known to exist
    // (a batch's earlier message stored to it), so it is not looked for; out, it exists.
    int64_t InsertMessageLocked(const NewMessage& message, bool* conversationCreated,
                                bool* conversationKnown = nullptr);
    // The message with its send and receive times as the insert stamps them.
    NewMessage StampedLocked(const NewMessage& message) const;
    void FailSendingMessagesLocked();
    // The conversation list of `types`, in list order, into an array for the caller.
    bool ReadConversationListLocked(const int32_t* types, int count, std::unique_ptr<CConversationRecord[]>* out,
                                    size_t* outCount);
    // Builds the conversation that `rowFilter` selects: its row, its latest message and
    // unread count, the sender, push-block state and the latest content.
    struct ConversationEntry;
    using ConversationEntries = std::map<std::string, ConversationEntry>;
    int FillConversationsLocked(const std::string& rowFilter, const std::vector<std::string>& rowArgs,
                                const int32_t* types, int count, std::unique_ptr<CConversationRecord[]>* out,
                                size_t* outCount);
    bool ReadConversationRowsLocked(const std::string& rowFilter, const std::vector<std::string>& rowArgs,
                                    const int32_t* types, int count, ConversationEntries* entries);
    bool ReadLatestMessagesLocked(const std::string& rowFilter, const std::vector<std::string>& rowArgs,
                                  const int32_t* types, int count, ConversationEntries* entries);
    void ReadSendersLocked(ConversationEntries* entries);
    void ReadPushBlockLocked(ConversationEntries* entries);
    void ReadLatestContentsLocked(ConversationEntries* entries);
    static void OrderConversations(ConversationEntries* entries, std::unique_ptr<CConversationRecord[]>* out,
                                   size_t* outCount);
    // The per-conversation counts (StoreSchema's KWT_COUNTS). Every write that changes a
    // conversation's unread or unseen rows or its latest message changes its counts in
    // the same transaction. Inserts gather theirs (CountInsertLocked) and the stored
    // message's savepoint writes them before its release; the other writes run with
    // their counts in a savepoint of their own (CountedLocked).
    bool EnsureCountsLocked();
    // Counts of an older file (CMessageStoreCountsFill.cpp). A file opened without its
    // counts table gets it only once every count is in it. A small one is counted at
    // open; a large one after: meanwhile the store's own statements keep their counts
    // in a temporary table of this connection that hides the file's name, which no
    // read trusts (the list, the badge total and the newest page's read check count
    // through the messages' indexes instead), and every conversation whose messages
    // change is noted. A thread of its own counts the file through a connection of its
    // own, in one statement, and hands the counts over; the next read that would trust
    // them (TakeCountsLocked) writes them into the file's new table, with the
    // conversations noted meanwhile counted again, in a transaction of their own.
    // Sign-in and the chat go on while the file is counted.
    struct FilledCount {
        std::string targetId;
        int32_t type = 0;
        int64_t unread = 0, unseen = 0;
        std::optional<int64_t> latestId;
    };
    bool StartCountingLocked();
    void CountFile(std::string path);
    // Writes the counts handed over, if they are; true when the file's are in use.
    bool TakeCountsLocked();
    void StopCountingLocked();
    void CountInsertLocked(const char* targetId, int32_t type, bool unread, int64_t id);
    bool WriteCountsLocked();
    bool RecountLocked(const char* targetId, int32_t type);
    bool CountedLocked(const std::function<bool()>& writes);
    // Marks the unseen messages of a conversation read and counts it again.
    bool MarkUnseenReadLocked(const char* targetId, int32_t type);
    int DeleteGroupLocked(const char* id, int32_t type);
    bool SetSendResultLocked(int64_t messageId, int64_t sendTime);
    int SaveGroupNameLocked(const char* id, int32_t type, const char* name);

    std::atomic<base::Clock*> clock_;
    sqlite3* db_ = nullptr;
    // Whether a file is open, for IsOpen without the mutex (db_ is read under it).
    std::atomic<bool> open_{false};
    std::string path_;
    std::string userId_;
    CStoreMutex mutex_;
    // Idle prepared statements of the open file, by literal address or by text.
    std::unordered_map<const char*, std::vector<sqlite3_stmt*>> literalCache_;
    std::unordered_map<std::string, std::vector<sqlite3_stmt*>> textCache_;
    size_t textCacheSize_ = 0;
    // Writes waiting in the open window (under mutex_).
    int windowWrites_ = 0;
    std::chrono::milliseconds windowTime_{kWindowMs};  // under windowMutex_
    // The flusher thread and its schedule (under windowMutex_, never taken before mutex_).
    std::mutex windowMutex_;
    std::condition_variable windowWake_;
    std::thread windowFlusher_;
    bool windowDue_ = false;
    bool windowStop_ = false;
    bool deferredDue_ = false;  // kDeferredBatch results wait for the store
    std::chrono::steady_clock::time_point windowDeadline_;
    // Count changes of the inserts in the open stored-message savepoint (under mutex_).
    struct CountChange {
        std::string targetId;
        int32_t type;
        int64_t unread;
        int64_t unseen;
        int64_t latestId;
    };
    std::vector<CountChange> countsDue_;
    // Counting an older file (under mutex_ but where said): whether its counts are not
    // in it yet, and the counting thread with its connection (countsDb_ under
    // countsMutex_, for stopping it).
    bool counting_ = false;
    std::thread countingThread_;
    std::mutex countsMutex_;
    std::condition_variable countsCounted_;
    sqlite3* countsDb_ = nullptr;
    bool countsStop_ = false;  // under countsMutex_
    // The counting thread's result (under countsMutex_): whether it is in, and the
    // counts, or none when the file could not be read.
    bool countsHandedOver_ = false;
    std::unique_ptr<std::vector<FilledCount>> countsHanded_;
    std::function<void(bool)> countsGate_;
    // The messages stored under one conversation and send time, for the duplicate check
    // of the next message stored in the same millisecond: at full rate some tens share
    // one, and SQLite would read every earlier one's row for each. Right within one
    // transaction (no other connection can write meanwhile) while no row has changed
    // but by the store's own inserts and count updates, which follow it (SQLite's count
    // of changed rows is what it was when it was last right). `epoch_` is raised by
    // every transaction's end (SQLite's commit and rollback hooks), every savepoint
    // rolled back, the free SQL of Exec and a file opened or closed. Under mutex_.
    struct SameMillisecond {
        struct Row {
            std::optional<std::string> content;
            std::optional<std::string> senderId;
            int64_t direction = 0;
        };
        bool valid = false;
        std::string targetId;
        int32_t type = 0;
        int64_t sendTime = 0;
        std::vector<Row> rows;
        int64_t changes = 0;  // sqlite3_total_changes64 when it was last right
        uint64_t epoch = 0;   // epoch_ then
    };
    SameMillisecond sameMs_;
    std::atomic<uint64_t> epoch_{0};
    void NewEpoch() { epoch_.fetch_add(1, std::memory_order_relaxed); }
    static int OnCommit(void* self);
    static void OnRollback(void* self);
    // Whether the message that (direction, content, sendTime, senderId, targetId, type)
    // describes is stored, as FindDuplicate tells, through sameMs_; sameMs_ is left
    // valid only for this message's key.
    bool IsDuplicateLocked(bool direction, const char* content, int64_t sendTime, const char* senderId,
                           const char* targetId, int32_t type);
    // Reads the rows under sameMs_'s key; false when one holds values the
    // comparison in memory could not tell apart as SQL does (then sameMs_ is unused).
    bool ReadSameMillisecondLocked();
    // sameMs_ after the store's own write of `inserted` (a row under its key, or
    // null for writes that change no message): still right when it was right before.
    void FollowSameMillisecondLocked(int64_t changesBefore, const SameMillisecond::Row* inserted);
    // The stored messages of the open transaction, safe before their commit (see
    // CMessageJournal); closed for an in-memory store.
    CMessageJournal journal_;
    bool restoring_ = false;
    // The log's length when the window's thread was last asked for a checkpoint
    // (under mutex_).
    int checkpointAskedAt_ = 0;
    bool checkpointDue_ = false;
    bool checkpointRunning_ = false;
    std::string checkpointPath_;
    // Tickets of stored messages: the last handed out, and the last whose transaction
    // has ended (under mutex_).
    uint64_t durableWritten_ = 0;
    uint64_t durableEnded_ = 0;
    // The group commit (under groupMutex_, taken after mutex_ and never before it): the
    // last ticket settled, the ticket ranges whose transaction was lost, whether a
    // thread is committing for the others.
    static constexpr size_t kFailedGroupsKept = 64;
    std::mutex groupMutex_;
    std::condition_variable groupSettled_;
    uint64_t durableSettled_ = 0;
    std::deque<std::pair<uint64_t, uint64_t>> failedDurable_;
    bool groupCommitting_ = false;
};
