// CStoreTransactions: the message store's transaction engine. It owns the store's
// mutex and decides when the store's writes reach the disk: the commit window, the
// journal that keeps stored messages safe until their commit, the group commit of
// writes that must be on disk before they return, the pause after a failed commit
// (a full disk), the checkpoints, and the work left for the next holder of the mutex.
// One per CMessageStore, which owns it and attaches it to each file it opens; the
// store's operations run their statements, the engine the transactions around them.
//
// The transaction, in the states it passes through:
// - Closed: no file attached; every call does nothing (a commit "succeeds").
// - Idle: a file attached, no transaction open (SQLite in autocommit).
// - Window open: a transaction begun by JoinWindowLocked or a stored message, into
//   which later writes go (the commit window). It is committed kWindowWrites writes
//   after it opened (on the thread that makes the last one), at its deadline, kWindowMs
//   after it opened (on the window's thread), or when asked (CommitWindowLocked: a
//   flush, a delete, closing, a stored message that must be on disk). Each commit
//   empties the journal.
// - Held: a commit failed. The transaction was rolled back, the stored messages it held
//   were told so (AwaitDurable), and the journal's messages were stored again in a new
//   window, with the marks replayed over them (Restore). No commit is attempted until
//   the pause, kFirstRetrySeconds doubling up to kLastRetrySeconds on the store's
//   clock, has passed, unless a writer must know now (evenWhileHeld); a write that
//   must be on disk when it returns fails at once meanwhile. A warning is logged at
//   the first failure, a note when a commit succeeds again.
// A stored message's writes are a savepoint in the open transaction (the window's, or
// one begun for them). Kept, they get a ticket; dropped, only the savepoint goes.
// The writes that follow messages (a send's result, a read mark, a conversation's
// setting) are marks: each one written into the open transaction is kept (MarkLocked)
// until that transaction commits, and replayed over the restored messages whenever it
// is lost, so a result noted while commits fail is never undone by the failure. Once
// commits fail the marks are copied into the journal too, behind its messages, so
// that they survive the process until a commit finds room.
// The message is safe from a killed process once its record is in the journal
// (CMessageJournal, a copy into a mapped file); one the journal cannot take waits in
// AwaitDurable for a commit. A commit is written into the file's write-ahead log under
// the mutex and the log synced after the mutex is let go (SyncCommits), so the other
// threads write on meanwhile; a commit counts as returned once that sync is done. A transaction lost any way (a failed commit, SQLite
// rolling it back, a killed process) is made good from the journal: in the process at
// once, or at the next open (OpenJournalLocked). The log is copied into the file (a
// checkpoint) by the window's thread through a connection of its own once it has
// grown by kCheckpointPages since last asked; past kCheckpointPagesHere the
// committing thread copies it itself.
//
// The promise, for each way a write can end:
// - A killed process loses no message reported stored (its record is in the journal,
//   or its commit returned), and at most the other writes of the open window, however
//   long an operation holds it open: a setting handed over before a long Flush or
//   checkpoint is in the window that operation holds, and goes with it (a message
//   whose "sent" mark is lost reads as failed, as any message left "sending" does);
//   once commits have failed, none of the marks the journal took. A received batch
//   commits a window holding marks before it is stored, and the group commit holds
//   the store without running the work deferred meanwhile (it runs after the commit,
//   into the next window), so a kill inside a batch's commit loses no result or
//   setting handed over before the batch.
// - A power cut, at any write, loses at most the open commit window and the one before
//   it while its sync is under way: what was written since the last commit whose log
//   sync returned (the file is a write-ahead log synced after each commit; the journal
//   is never synced), at most twice kWindowWrites writes over twice kWindowMs; nothing
//   before it, and never the file's consistency. The store's caller acknowledges a received message only once stored
//   and moves the pull marker after it in the same window or a later one, so an
//   acknowledged message lost with the window takes the marker back with it: it is
//   pulled again at the next connect (the server's times only grow, as pulling by a
//   marker assumes). A send lost with the window may have left.
// - A full disk: a failed commit is retried after the growing pause and reported once
//   (Held, above); messages the journal takes meanwhile are reported stored and
//   committed by the first attempt that finds room, and so are the marks noted
//   meanwhile (results, read marks, unread clears, conversation settings), in this
//   process or, from the journal, at the next open after its end. A message the
//   journal cannot take meanwhile is refused (it needs a commit): it is not stored,
//   and its caller must not treat it as stored (a send is not sent).
// - A failed sync of the log: the commits it covered stay unsynced and the next sync
//   tries again; a commit while it still fails is held as after a failed commit, and a
//   flush reports it (CMessageStore::Flush), as does the file's end (DetachLocked).
//
// Threads:
// - Any thread may call the functions without `Locked`; those with `Locked` are called
//   with the store mutex held (Mutex()), as the annotations say.
// - The window's thread, started at the first window, commits windows at their
//   deadline, takes the mutex for deferred work (Defer) and makes the checkpoints.
//   Stop() ends it; the store stops it before it goes, and ends it (EndWindowThread)
//   when the application ends.
// - AwaitDurable's group commit: the first thread to wait for a ticket commits, on its
//   own thread, everything written by then; the others wait for that commit.
// - The log's sync: the thread that made a commit syncs the log as it lets go of the
//   mutex (the window's thread for a window a writer filled); a thread that finds a
//   sync running waits for it and syncs only when it did not cover its commit.
//
// Locks, in the order a thread may take them:
//   mutex_ (the store mutex) before journalLock_ (the journal's, which a thread that
//   writes a message ahead takes alone, and which is taken again by a thread that
//   holds it), and both before windowMutex_, groupMutex_ and syncMutex_;
//   windowMutex_, groupMutex_ and syncMutex_ are never held two together, and none is
//   held while mutex_ is taken; the log is synced holding none of them (but for the
//   first sync of a file and the last, under mutex_); the store mutex's own list of
//   deferred work comes last. The
//   store's counting of an older file (CCountingThread) adds that thread's mutex,
//   taken after mutex_ or alone and never with windowMutex_ or groupMutex_; its thread
//   takes no other lock of these, so the store may join it holding mutex_.
// What each guards is on its members below; clang checks them (-Wthread-safety).
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "messaging/store/CMessageJournal.h"
#include "messaging/store/CStoreMutex.h"
#include "platform/base/AdaptiveMutex.h"
#include "platform/base/Clock.h"
#include "platform/base/Mutex.h"
#include "platform/base/ThreadAnnotations.h"

struct sqlite3;
struct sqlite3_file;
struct sqlite3_stmt;

// The journal's lock: a thread writing a message ahead of its rows takes it alone, for
// the journal and the write-ahead queue, so it never waits for the store mutex's
// holders; a holder of the store mutex takes it after that mutex. A thread may take it
// again while it holds it (a write that keeps it across its statements may restore the
// journal or commit, which take it too).
class CAPABILITY("journal lock") CJournalLock {
public:
    class Hold;
    void lock() ACQUIRE() {
        ++takenHere_;
        const std::thread::id me = std::this_thread::get_id();
        if (owner_.load(std::memory_order_relaxed) == me) {
            ++depth_;
            return;
        }
        mutex_.lock();
        owner_.store(me, std::memory_order_relaxed);
        depth_ = 1;
    }
    void unlock() RELEASE() {
        if (--depth_ > 0) return;
        owner_.store(std::thread::id(), std::memory_order_relaxed);
        mutex_.unlock();
    }

    // How many times the calling thread has taken a journal lock (any store's): the
    // operations that must never wait for the sending threads are checked by it.
    static uint64_t TakenOnThisThread() { return takenHere_; }

private:
    static inline thread_local uint64_t takenHere_ = 0;
    // Taken at every message by the sending thread, the connection's thread (its
    // result) and the window's thread: it spins a moment before it sleeps. Recursive:
    // the holder's own count.
    base::AdaptiveMutex mutex_;
    std::atomic<std::thread::id> owner_{};
    int depth_ = 0;
};

class SCOPED_CAPABILITY CJournalLock::Hold {
public:
    explicit Hold(CJournalLock& lock) ACQUIRE(lock) : lock_(lock) { lock_.lock(); }
    ~Hold() RELEASE() { lock_.unlock(); }
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;

private:
    CJournalLock& lock_;
};

class CStoreTransactions {
public:
    // The commit window: writes wait at most this long, or this many of them. A commit's
    // log is synced while the next window fills, and a window commits only once the
    // commit before it is synced, so what a power cut may take (the window being synced
    // and the open one) is twice this, 256 writes over 10 ms, and for a window that
    // fills while the sync before it is still under way, the writes made until it ends
    // (the window's thread then commits it, so no writer waits for the disk).
    static constexpr int kWindowMs = 5;
    static constexpr int kWindowWrites = 128;
    // Deferred work waiting this long has the window's thread take the mutex at once.
    static constexpr size_t kDeferredBatch = kWindowWrites;
    // The pause after a failed commit.
    static constexpr double kFirstRetrySeconds = 0.1;
    static constexpr double kLastRetrySeconds = 5;
    // The window's thread runs at this niceness (lower priority than the threads that
    // wait for it, none of which waits for its row writing, commits and syncs).
    static constexpr int kWindowThreadNice = 10;
    // Log lengths (pages) for a checkpoint by the window's thread, and by the committer.
    static constexpr int kCheckpointPages = 1000;
    static constexpr int kCheckpointPagesHere = 8000;

    // Stores again, in the open transaction, the journal's messages that the file lacks,
    // then replays the marks over them, in order; returns how many messages. Called with
    // the mutex held.
    using Restore =
        std::function<int(const std::vector<CMessageJournal::Record>&, const std::vector<CMessageJournal::Mark>&)>;
    // `clock` times the pauses after a failed commit (the store's clock); `windowClock`
    // the window's deadline (null: a monotonic clock; tests give a manual one).
    CStoreTransactions(base::Clock& clock, Restore restore, base::Clock* windowClock = nullptr);
    ~CStoreTransactions();
    CStoreTransactions(const CStoreTransactions&) = delete;
    CStoreTransactions& operator=(const CStoreTransactions&) = delete;

    CStoreMutex& Mutex() const RETURN_CAPABILITY(mutex_) { return mutex_; }
    // The clock of the pauses after a failed commit (the store's times too).
    void SetClock(base::Clock& clock) { clock_.store(&clock); }
    base::Clock& Clock() const { return *clock_.load(); }
    // The window's time for the windows opened from now on.
    void SetWindowTime(std::chrono::milliseconds time) EXCLUDES(windowMutex_);
    // Has the window's thread look at its clock again (after a test moved it).
    void ClockMoved() EXCLUDES(windowMutex_);
    // Ends the window's thread; the engine starts none after it.
    void Stop() EXCLUDES(mutex_, windowMutex_);
    // Ends the window's thread and returns once it has ended (nothing waits in it: the
    // file is closed); a later window starts a new one.
    void EndWindowThread() EXCLUDES(mutex_, windowMutex_);
    bool WindowThreadRunning() EXCLUDES(windowMutex_);

    // ---- the file ----
    // Changes each time a file is attached or let go: work handed over for one file
    // checks it before it writes.
    uint64_t FileSerial() const { return fileSerial_.load(std::memory_order_acquire); }
    // Takes `db` (the store's connection to `path`, or ":memory:") as the file whose
    // transactions it runs.
    void AttachLocked(sqlite3* db, const std::string& path) REQUIRES(mutex_);
    // Opens the file's journal ("<path>-pending"; none in memory) and stores again the
    // messages a killed process left only there.
    void OpenJournalLocked() REQUIRES(mutex_);
    // From now on the log is checkpointed as above, not by SQLite after each commit.
    void StartCheckpointsLocked() REQUIRES(mutex_);
    // Returns once no checkpoint is asked of the window's thread or running on it (a
    // benchmark counts the copying of the log with the writes that made it).
    void WaitForCheckpoint() EXCLUDES(windowMutex_);
    // Commits what it can (the rest stays in the journal for the next open), closes
    // the journal, waits for a checkpoint under way and lets go of the file, whose
    // connection the caller then closes. False when the log could not be synced.
    bool DetachLocked() REQUIRES(mutex_) EXCLUDES(windowMutex_);

    // ---- the commit window ----
    // A write that joins the window calls JoinWindowLocked before its statements and
    // CountWindowLocked after them.
    void JoinWindowLocked() REQUIRES(mutex_) EXCLUDES(windowMutex_);
    void CountWindowLocked() REQUIRES(mutex_) EXCLUDES(windowMutex_, syncMutex_);
    // Commits the open transaction; true when none is left open. While commits are
    // held it attempts none and returns false, unless `evenWhileHeld`. The log is synced
    // after the mutex is let go (below): by the calling thread as it lets go when
    // `syncHere`, else by the window's thread.
    bool CommitWindowLocked(bool evenWhileHeld = false, bool syncHere = true) REQUIRES(mutex_) EXCLUDES(windowMutex_);
    bool CommitsHeldLocked() const REQUIRES(mutex_);
    // Whether commits fail now (read without the mutex).
    bool CommitsFailing() const { return commitsFailing_.load(); }

    // ---- stored messages ----
    // Opens the savepoint of a stored message's writes (`began`: a transaction was
    // begun for it); false when none could be opened.
    bool BeginDurableLocked(bool* began) REQUIRES(mutex_);
    // Keeps the savepoint's writes in the transaction and gives them a ticket.
    bool KeepDurableLocked(uint64_t* ticket) REQUIRES(mutex_);
    // Drops the savepoint's writes; when it cannot be undone alone, the whole
    // transaction goes (and its stored messages are told so).
    void DropDurableLocked(bool began) REQUIRES(mutex_) EXCLUDES(windowMutex_);
    // A kept message's journal record, encoded: empty when the journal is closed or has
    // no room for it (the message then needs a commit).
    std::string JournalRecordLocked(const CMessageJournal::Record& record) const REQUIRES(mutex_);
    // Appends the kept message's record; a transaction begun for it is the window now,
    // and the message counts as one of its writes.
    void JournalLocked(std::string_view record, bool began) REQUIRES(mutex_) EXCLUDES(windowMutex_);
    // Outside the mutex: returns once the transaction holding `ticket`'s writes has
    // ended, true when it committed (group commit, above).
    bool AwaitDurable(uint64_t ticket) EXCLUDES(mutex_, groupMutex_);

    // ---- the log's sync ----
    // Every commit of the store's connection is written into the log under the mutex and
    // synced outside it: the thread that made it syncs the log as it lets go of the
    // mutex (CStoreMutex's release hook), so other threads write the next commits
    // meanwhile, and one sync covers every commit written before it began (the syncs
    // are a group commit too: a thread that finds one running waits for it, then syncs
    // only what it did not cover). A commit the store's call must have on disk before it
    // returns (a delete, a flush, a single write's own commit) is synced so; a commit
    // window filled by a stored message or a mark, and the group commit of stored
    // messages (a batch), are synced by the window's thread, so the thread that made
    // them does not wait for the disk. Returns once every commit made so far is synced;
    // false when the sync failed.
    bool SyncCommits() EXCLUDES(mutex_, syncMutex_, windowMutex_);
    // Whether the last sync of the log failed (none has succeeded since).
    bool SyncFailing() EXCLUDES(syncMutex_);

    // ---- marks ----
    // A write that follows messages has just run: when it went into the open transaction,
    // `mark` (what replays it) is kept until that transaction commits, and written to the
    // journal while commits fail. A write that committed on its own, or one a restore
    // replays, is not kept again.
    void MarkLocked(CMessageJournal::Mark mark) REQUIRES(mutex_);
    // Whether the open transaction holds marks (results, settings) a kill would lose.
    bool HoldsMarksLocked() const REQUIRES(mutex_) { return !marks_.empty(); }

    // ---- deferred work ----
    // Leaves `work` to the next holder of the mutex (CStoreMutex::Defer) and has the
    // window's thread take it by the window's deadline, at once for kDeferredBatch.
    // While commits fail the window's deadline is the next attempt's, seconds away, and
    // work left waiting that long would die with a killed process: `work` then runs at
    // once, on the calling thread when no thread holds the mutex (so it is done when the
    // call returns), else by the holder as it lets go or by the window's thread at once.
    void Defer(std::function<void()> work) EXCLUDES(mutex_, windowMutex_);

    // ---- messages written ahead ----
    // A message made on this device may be reported stored once its record is in the
    // journal, its rows left to the next holder of the mutex or the window's thread
    // (the store's write-ahead queue). Its record is appended under the journal's lock
    // alone (JournalLock), by a thread that may not hold the store mutex; a commit
    // empties the journal of the records before those appended ahead whose rows were
    // not yet taken for writing (AheadTakenLocked), and a restore takes the queue with
    // the journal it reads.
    CJournalLock& JournalLock() const RETURN_CAPABILITY(journalLock_) { return journalLock_; }
    // Changes whenever what let a record be appended ahead may have changed (the file,
    // its journal, a failed commit, a restore): the store's permission to write ahead
    // without the store mutex holds for one value of it.
    uint64_t AheadEpochLocked() const REQUIRES(journalLock_) { return aheadEpoch_; }
    // Whether the journal may take a record ahead of its rows: it is open and commits
    // do not fail (while they fail, a message is written with its rows).
    bool MayJournalAheadLocked() const REQUIRES(mutex_);
    // Appends a record ahead of its rows; false when the journal is closed or has no
    // room for it.
    bool JournalAheadLocked(std::string_view record) REQUIRES(journalLock_);
    // The rows of every record appended ahead so far have been taken for writing into
    // the open transaction.
    void AheadTakenLocked() REQUIRES(journalLock_) { aheadPending_ = false; }
    // The rows of the records appended ahead have been taken but for the last ones,
    // `leftBytes` of records at the journal's end.
    void AheadPartlyTakenLocked(size_t leftBytes) REQUIRES(journalLock_);
    // Leaves `work` to the next holder of the mutex, as Defer does, but never runs it on
    // the calling thread: from a thread that holds the mutex and lets go of it leaving
    // deferred work (LockLeavingDeferred), or from one that holds only the journal's lock
    // (a record appended ahead). The window's thread takes it by the window's deadline.
    void DeferLeaving(std::function<void()> work) EXCLUDES(windowMutex_);
    // Has the window's thread write now the rows of the queue of records appended ahead
    // whose sends are answered (the queue has grown by a run of rows): it holds the
    // mutex for them alone, leaving the deferred work, the queue's other rows among it,
    // to the next holder or the window's deadline. The store sets the writer before any
    // thread uses the engine.
    using AnsweredRowsWriter = std::function<void()>;
    void SetAnsweredRowsWriter(AnsweredRowsWriter writer) { answeredRows_ = std::move(writer); }
    void WakeForAnsweredRows() EXCLUDES(windowMutex_);
    // What the window's thread does then, on the calling thread.
    void WriteAnsweredRows() EXCLUDES(mutex_);
    // The rows of `count` messages journalled ahead were kept (KeepDurableLocked): a
    // transaction begun for them is the window now, and they count as its writes.
    void WrittenAheadLocked(bool began, size_t count) REQUIRES(mutex_) EXCLUDES(windowMutex_);
    // Rows of messages the journal holds could not be written: the open transaction goes
    // as a failed commit's does, and the journal's messages are stored again.
    void LoseTransactionLocked() REQUIRES(mutex_) EXCLUDES(windowMutex_);

private:
    enum Statement { kBegin, kCommit, kRollback, kSavepoint, kRelease, kRollbackTo, kStatementCount };
    // Runs one of the transaction statements, prepared once per file.
    bool RunLocked(Statement statement) REQUIRES(mutex_);
    // Gives the transaction just begun the window's deadline (later while held).
    void ScheduleWindowLocked() REQUIRES(mutex_) EXCLUDES(windowMutex_);
    void StartWindowThread() REQUIRES(windowMutex_);
    // Has the window's thread take the mutex for deferred work (`waiting` pieces of it)
    // by the window's deadline, or at once (`now`, or a full batch waiting).
    void ScheduleDeferred(size_t waiting, bool now) EXCLUDES(windowMutex_);
    void RunWindowThread() EXCLUDES(mutex_, windowMutex_);
    void NoteCommitFailedLocked(const char* why) REQUIRES(mutex_);
    // Seconds until a held commit may be attempted (zero when none is held).
    double RetryWaitLocked() const REQUIRES(mutex_);
    // The open transaction ended: tells the stored messages in it whether it committed.
    void SettleDurableLocked(bool committed) REQUIRES(mutex_) EXCLUDES(groupMutex_);
    // Settles them as lost when SQLite ended the transaction on its own.
    void NoteTransactionEndLocked() REQUIRES(mutex_) EXCLUDES(windowMutex_);
    // The open transaction ended without a commit: its stored messages are lost to
    // their waiters, and those the journal holds are stored again.
    void TransactionLostLocked() REQUIRES(mutex_) EXCLUDES(windowMutex_);
    void RestoreFromJournalLocked() REQUIRES(mutex_) EXCLUDES(windowMutex_);
    // Copies the marks the journal lacks into it, in order, as far as they fit.
    void JournalMarksLocked() REQUIRES(mutex_);
    // SQLite's hook after each commit, inside the commit's hold of the mutex (which the
    // analysis cannot follow through SQLite).
    static int OnWalCommit(void* self, sqlite3* db, const char* name, int pages) NO_THREAD_SAFETY_ANALYSIS;
    void WalCommittedLocked(sqlite3* db, const char* name, int pages) REQUIRES(mutex_) EXCLUDES(windowMutex_);
    static void Checkpoint(const std::string& path);
    // Returns once commit number `commit` (commitsMade_) is synced; false when a sync failed.
    bool SyncThrough(uint64_t commit) EXCLUDES(syncMutex_);
    // The release hook: syncs the commits the releasing thread made and owes.
    static void OnRelease(void* self);

    mutable CStoreMutex mutex_;
    std::atomic<base::Clock*> clock_;
    base::Clock& windowClock_;
    const Restore restore_;

    // The file and its statements.
    sqlite3* db_ GUARDED_BY(mutex_) = nullptr;
    std::string path_ GUARDED_BY(mutex_);
    std::atomic<uint64_t> fileSerial_{0};
    sqlite3_stmt* statements_[kStatementCount] GUARDED_BY(mutex_) = {};
    // Writes waiting in the open window.
    int windowWrites_ GUARDED_BY(mutex_) = 0;
    // Commits failed in a row, and when (store clock seconds) the next may be attempted.
    int failedCommits_ GUARDED_BY(mutex_) = 0;
    // Whether failedCommits_ is above 0, for Defer, which does not take the mutex.
    std::atomic<bool> commitsFailing_{false};

    double retryAt_ GUARDED_BY(mutex_) = 0;
    // The stored messages of the open transaction, safe before their commit.
    mutable CJournalLock journalLock_ ACQUIRED_AFTER(mutex_);
    CMessageJournal journal_ GUARDED_BY(journalLock_);
    // Records were appended ahead whose rows have not been taken for writing since; the
    // first of them starts at aheadFrom_ in the journal.
    bool aheadPending_ GUARDED_BY(journalLock_) = false;
    size_t aheadFrom_ GUARDED_BY(journalLock_) = 0;
    uint64_t aheadEpoch_ GUARDED_BY(journalLock_) = 0;
    // A new value of aheadEpoch_ (AheadEpochLocked).
    void NewAheadEpoch() {
        CJournalLock::Hold hold(journalLock_);
        ++aheadEpoch_;
    }
    bool restoring_ GUARDED_BY(mutex_) = false;
    // The marks of the open transaction, in order; the first journaledMarks_ of them are
    // in the journal too.
    std::vector<CMessageJournal::Mark> marks_ GUARDED_BY(mutex_);
    size_t journaledMarks_ GUARDED_BY(mutex_) = 0;
    // The log's length when the window's thread was last asked for a checkpoint.
    int checkpointAskedAt_ GUARDED_BY(mutex_) = 0;
    // Tickets of stored messages: the last handed out, the last whose transaction ended.
    uint64_t durableWritten_ GUARDED_BY(mutex_) = 0;
    uint64_t durableEnded_ GUARDED_BY(mutex_) = 0;

    // The window's thread and what it is asked to do.
    base::Mutex windowMutex_ ACQUIRED_AFTER(mutex_);
    std::condition_variable windowWake_;
    std::thread windowThread_ GUARDED_BY(windowMutex_);
    std::chrono::milliseconds windowTime_ GUARDED_BY(windowMutex_){kWindowMs};
    bool windowDue_ GUARDED_BY(windowMutex_) = false;
    double windowDeadline_ GUARDED_BY(windowMutex_) = 0;  // window clock seconds
    bool deferredDue_ GUARDED_BY(windowMutex_) = false;   // kDeferredBatch pieces wait
    bool answeredRowsDue_ GUARDED_BY(windowMutex_) = false;
    AnsweredRowsWriter answeredRows_;
    bool checkpointDue_ GUARDED_BY(windowMutex_) = false;
    bool checkpointRunning_ GUARDED_BY(windowMutex_) = false;
    std::string checkpointPath_ GUARDED_BY(windowMutex_);
    bool windowStop_ GUARDED_BY(windowMutex_) = false;

    // The log's sync: commits made (counted in the log's hook, under the mutex), the
    // log's file while the engine syncs it (null: SQLite syncs each commit itself, or
    // there is no file), the commits synced, whether a thread syncs now.
    std::atomic<uint64_t> commitsMade_{0};
    base::Mutex syncMutex_ ACQUIRED_AFTER(mutex_);
    std::condition_variable syncDone_;
    sqlite3_file* syncFile_ GUARDED_BY(syncMutex_) = nullptr;
    uint64_t commitsSynced_ GUARDED_BY(syncMutex_) = 0;
    bool syncing_ GUARDED_BY(syncMutex_) = false;
    bool syncFailing_ GUARDED_BY(syncMutex_) = false;
    bool syncDue_ GUARDED_BY(windowMutex_) = false;  // the window's thread syncs a commit

    // The group commit: the last ticket settled, the ticket ranges whose transaction
    // was lost (the latest kFailedGroupsKept), whether a thread commits for the others.
    static constexpr size_t kFailedGroupsKept = 64;
    base::Mutex groupMutex_ ACQUIRED_AFTER(mutex_);
    std::condition_variable groupSettled_;
    uint64_t durableSettled_ GUARDED_BY(groupMutex_) = 0;
    std::deque<std::pair<uint64_t, uint64_t>> failedDurable_ GUARDED_BY(groupMutex_);
    bool groupCommitting_ GUARDED_BY(groupMutex_) = false;
};
