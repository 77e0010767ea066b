// CMessageStoreState: the state of the message store (CMessageStore.h), which the store
// takes as its private base so that its header shows its operations: the transaction
// engine, the open file and its user, the send results kept for another user, the
// counts, the messages written ahead of their rows and the lane, and the locks that
// guard them. Only CMessageStore.h includes it; the thread rules are the store's.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "messaging/store/CCountingThread.h"
#include "messaging/store/CMessageInsert.h"
#include "messaging/store/CMessageJournal.h"
#include "messaging/store/CSameMillisecond.h"
#include "messaging/store/CStatementCache.h"
#include "messaging/store/CStoreMutex.h"
#include "messaging/store/CStoreTransactions.h"
#include "platform/base/Clock.h"
#include "platform/base/Mutex.h"
#include "platform/base/ThreadAnnotations.h"

struct sqlite3;

class CMessageStoreState {
protected:
    // Made and ended in CMessageStore.cpp, where the types kept incomplete here are whole.
    CMessageStoreState(base::Clock& clock, CStoreTransactions::Restore restore);
    ~CMessageStoreState();
    CMessageStoreState(const CMessageStoreState&) = delete;
    CMessageStoreState& operator=(const CMessageStoreState&) = delete;

    // The store mutex (the transaction engine's).
    CStoreMutex& Mutex() const RETURN_CAPABILITY(tx_.Mutex()) { return tx_.Mutex(); }
    // The journal's lock (the transaction engine's), which guards the queue and the lane.
    CJournalLock& JournalLock() const RETURN_CAPABILITY(tx_.JournalLock()) { return tx_.JournalLock(); }
    // A delete of messages commits the window before it returns (a killed process must not
    // lose it, nor the journal store its messages again): it starts when a commit may.
    bool DeleteMayStartLocked() const REQUIRES(Mutex()) { return db_ && !tx_.CommitsHeldLocked(); }
    // The open file is `owner`'s (an empty owner owns none).
    bool IsFileOfLocked(const std::string& owner) const REQUIRES(Mutex()) {
        return db_ && !owner.empty() && userId_ == owner;
    }
    // The same, read under the journal's lock alone: `owner` is the user named for the
    // open file (named after its file number is set, and cleared before it changes).
    bool FileUserIsLocked(const std::string& owner) const REQUIRES(JournalLock()) {
        return !owner.empty() && owner == fileUser_;
    }
    // The same without any lock, for the callers that must not wait for the store's
    // other threads (a setting handed over, Write's first look): whether `owner`'s file
    // is open, and (`file`, optional) that file's number (CStoreTransactions::FileSerial),
    // read together. Never blocks; retries only while a switch publishes its user.
    bool FileUserIs(const std::string& owner, uint64_t* file = nullptr) const {
        const std::string* user = nullptr;
        uint64_t serial = 0;
        ReadFileUser(&user, &serial);
        if (file) *file = serial;
        return user && !owner.empty() && *user == owner;
    }
    // The open file's user and number, as the last switch published them (null: none).
    void ReadFileUser(const std::string** user, uint64_t* file) const;
    // Publishes `user` (null: none) as the open file's, with the file's number now; under
    // the store mutex and the journal's lock, as fileUser_ changes.
    void PublishFileUserLocked(const std::string& user) REQUIRES(Mutex(), JournalLock());
    // Conversations may have gone: they are looked up again.
    void ForgetConversationsLocked() REQUIRES(Mutex()) {
        knownConversations_.clear();
        ShutLaneLocked();
    }
    // Rows of messages were deleted or changed other than by an insert, in the hold of
    // the store mutex that calls this: the lane, which judges repeats by the messages
    // it wrote, is shut, and reopens only for stamps after those handed out so far.
    void ShutLaneLocked() REQUIRES(Mutex()) { laneShuts_.fetch_add(1, std::memory_order_release); }
    // The writes that follow messages, kept by the transaction engine and replayed over
    // the restored messages when their transaction is lost (CStoreTransactions.h). Each
    // kind's fields; a mark that covers messages names the newest one it covers, so its
    // replay leaves those stored after it as they are.
    enum MarkKind : uint8_t {
        kSendResultMark = 1,    // id: the message; value: its send time, 0 when it failed
        kSentStatusMark,        // id: the message; value: its send status
        kSendingFailedMark,     // id: the newest message covered
        kReadMark,              // target and type; id: the newest message covered
        kUnreadClearedMark,     // target and type; id: the newest message covered
        kTopMark,               // target and type; value: pinned or not; id: the time pinned
        kDraftMark,             // target and type; text: the draft
        kConversationFlagMark,  // target and type; value: the flag
        kBlockPushMark,         // target and type; value: the push-block state
    };
    // A row waiting for its run's insert: its place in the caller's ids and created flags,
    // and whether its conversation is known to exist (shared by the rows to one
    // conversation, set once the first of them is written).
    struct RunRow {
        const CMessageInsert* row;
        size_t index;
        bool* conversationKnown;
    };
    // First, so it goes last: its thread and hooks reach the members below.
    CStoreTransactions tx_;
    sqlite3* db_ GUARDED_BY(Mutex()) = nullptr;
    // Whether a file is open, for IsOpen without the mutex (db_ is read under it).
    std::atomic<bool> open_{false};
    // The newest message stored, and the file it was stored in (CStoreTransactions::
    // FileSerial), for bounding an unread clear without the mutex.
    std::atomic<int64_t> newestId_{0};
    std::atomic<uint64_t> newestFile_{0};
    // Notes `id` stored in the open file; the newest only grows (an id written ahead of
    // its row counts from its call on, and rows written later may carry lower ids).
    // Called under the store mutex, or the journal's lock by the lane, whose file is
    // the one the newest was noted for already (the file's open notes it).
    void NoteNewestLocked(int64_t id) {
        const uint64_t file = tx_.FileSerial();
        if (newestFile_.load(std::memory_order_acquire) != file) {
            newestId_.store(id, std::memory_order_relaxed);
            newestFile_.store(file, std::memory_order_release);
            return;
        }
        int64_t seen = newestId_.load(std::memory_order_relaxed);
        while (id > seen && !newestId_.compare_exchange_weak(seen, id, std::memory_order_relaxed)) {
        }
    }
    std::string userId_ GUARDED_BY(Mutex());
    // The file whose open is held (a full disk, a lock), said once until it opens.
    std::string heldOpen_ GUARDED_BY(Mutex());
    // Send results (message id, send time) noted while their owner's file was not open.
    std::map<std::string, std::vector<std::pair<int64_t, int64_t>>> heldResults_ GUARDED_BY(Mutex());
    size_t heldResultCount_ GUARDED_BY(Mutex()) = 0;
    // Results that could be kept nowhere (no folder to spill them into), for the log.
    uint64_t droppedResults_ GUARDED_BY(Mutex()) = 0;
    // The folder of the users' folders, as the last open named it (empty: in memory).
    std::string folder_ GUARDED_BY(Mutex());
    // Idle prepared statements of the open file, for CStatement.
    CStatementCache statements_ GUARDED_BY(Mutex());
    // The per-conversation counts (KWT_COUNTS), changed in the transaction of each write
    // that changes them: inserts gather theirs (CountInsertLocked), written before their
    // savepoint's release; other writes run with theirs in a savepoint (CountedLocked).
    // A file opened without them may be counted on a thread of its own (counter_).
    // Count changes of the inserts in the open stored-message savepoint.
    struct CountChange;
    std::vector<CountChange> countsDue_ GUARDED_BY(Mutex());
    // Counting an older file: whether its counts are not in it yet, and the thread that
    // counts it (its calls take its own mutex; Start, Take and Stop are made under the
    // store mutex).
    bool counting_ GUARDED_BY(Mutex()) = false;
    CCountingThread counter_;
    // The rows of the last message's conversation and millisecond, for the duplicate
    // check; SQLite's hooks (under the mutex) tell it of each transaction's end.
    CSameMillisecond sameMs_ GUARDED_BY(Mutex());
    // ---- messages written ahead of their rows ----
    // A message made on this device (stamped by the insert, to a conversation that
    // exists, not a public service's) is reported stored once its record is in the
    // journal: under the mutex the sending thread stamps it, judges it a duplicate from
    // the file and the messages queued, takes the next id and writes the record; its
    // rows, counts and conversation upkeep are queued (ahead_) and written, in order,
    // by the next thread to take the store for anything but such a send (the queue runs
    // as deferred work, and before any other write joins the transaction), or by the
    // window's thread by the window's deadline. `message` is stamped; returns the id,
    // kDuplicate, or kNotWrittenAhead when the message must be written with its rows
    // (the journal cannot take it, commits fail, the conversation is new).
    // Messages written ahead of their rows (WriteAheadLocked), in the order of their ids,
    // each with the file it was stored in (CStoreTransactions::FileSerial).
    struct QueuedInsert {
        CMessageJournal::Record record;
        uint64_t file;
        // The send's result, when it came before the rows were written (NoteSendResult),
        // and the user it was noted for.
        std::optional<int64_t> result;
        std::string resultOwner;
        // The bytes its record took in the journal.
        size_t journalBytes = 0;
    };
    std::vector<QueuedInsert> ahead_ GUARDED_BY(JournalLock());
    // An empty queue's room, kept for the next run of sends.
    std::vector<QueuedInsert> aheadRoom_ GUARDED_BY(JournalLock());
    // Each time the queue grows by this many rows the window's thread writes its answered
    // ones (WakeForAnsweredRows).
    static constexpr size_t kWakeRows = 64;
    // Whether ahead_ holds messages (set and cleared under the journal's lock).
    std::atomic<bool> aheadQueued_{false};
    // The next id to hand out ahead of its row, for file nextIdFile_; and how many times
    // the journal has been stored again (a restore takes the queue's messages with it).
    int64_t nextId_ GUARDED_BY(JournalLock()) = 0;
    uint64_t nextIdFile_ GUARDED_BY(JournalLock()) = 0;
    uint64_t restores_ GUARDED_BY(Mutex()) = 0;
    // The lane: once a message to a conversation has been written ahead (above), the
    // next ones to it are written ahead under the journal's lock alone, so a sending
    // thread never waits for the store mutex's holders (the window's thread writing
    // rows, results and commits). The lane holds while nothing it relied on has changed
    // (the file, its journal's state, a failed commit or restore: the transaction
    // engine's AheadEpochLocked; the conversations known), and judges duplicates in
    // memory: a message made here is stamped no earlier than the one before it, so it
    // can only repeat one written ahead at the same stamp, unless a row written another
    // way holds that time or a later one (the conversation's bound), when the message
    // takes the way above.
    // The lane (WriteAheadInLane): the file and epoch it was opened for (file 0: shut;
    // the file's user is fileUser_), the value of laneShuts_ it was opened at; each
    // conversation open to it with its bound (the newest send time of its
    // rows not written ahead); the stamp of the newest message written ahead with the
    // keys (LaneKey) of the messages written ahead at it; and the newest stamp handed out
    // when it opened (the messages it wrote up to then may have been deleted or changed
    // since, so a message stamped no later takes the way that judges it against the
    // file).
    struct Lane {
        uint64_t file = 0;
        uint64_t epoch = 0;
        uint64_t shutsSeen = 0;
        std::map<std::pair<std::string, int32_t>, int64_t> conversations;
        int64_t stamp = 0;
        std::vector<uint64_t> atStamp;  // a millisecond's sends: a short list
        int64_t openedAt = 0;
    };
    Lane lane_ GUARDED_BY(JournalLock());
    // Counts the lane's shuts (ShutLaneLocked).
    std::atomic<uint64_t> laneShuts_{0};
    // The open file's user, for UserId without the store mutex.
    std::string fileUser_ GUARDED_BY(JournalLock());
    // The same, published for the checks that take no lock (FileUserIs): a sequence
    // that is odd while a switch writes the user and the file's number and grows by two
    // with each switch; the user points at its name in fileUserNames_, whose names are
    // made once and kept while the store lives (one for each user it ever opened).
    std::atomic<uint64_t> fileUserSequence_{0};
    std::atomic<const std::string*> publishedUser_{nullptr};
    std::atomic<uint64_t> publishedFile_{0};
    std::set<std::string> fileUserNames_ GUARDED_BY(Mutex());
    // Conversations found in the file of serial knownFile_ (target, type); cleared by
    // whatever may remove one (a delete of conversations, a rollback, free SQL).
    std::set<std::pair<std::string, int32_t>> knownConversations_ GUARDED_BY(Mutex());
    uint64_t knownFile_ GUARDED_BY(Mutex()) = 0;
    // The send time last stamped on a message made on this device, and the time the
    // clock and offset gave it.
    int64_t lastOwnStamp_ GUARDED_BY(JournalLock()) = 0;
    int64_t lastOwnAdjusted_ GUARDED_BY(JournalLock()) = 0;
    // Taken alone, for the copy of the gate.
    base::Mutex openGateMutex_;
    std::function<void(const std::string&, bool)> openGate_ GUARDED_BY(openGateMutex_);
};
