#include "messaging/store/CStoreTransactions.h"

#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>

#include "platform/base/Log.h"

namespace {

// The window's deadline by default: a clock that never jumps, as the wall clock may.
class MonotonicClock : public base::Clock {
public:
    double now() const override {
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    }
    void sleep(double seconds) override {
        if (seconds > 0) std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    }
};

base::Clock& monotonicClock() {
    // Never destroyed: the window's thread may read it while the process exits.
    static auto* clock = new MonotonicClock();
    return *clock;
}

// The transaction statements, in the order of CStoreTransactions::Statement.
constexpr const char* kStatementSql[] = {
    "BEGIN", "COMMIT", "ROLLBACK", "SAVEPOINT durable", "RELEASE durable", "ROLLBACK TO durable"};

double Seconds(std::chrono::milliseconds time) { return std::chrono::duration<double>(time).count(); }

// The commit the calling thread made last and has not synced yet, and whose engine
// made it; synced as the thread lets go of the store mutex.
struct OwedSync {
    const void* engine = nullptr;
    uint64_t commit = 0;
};
thread_local OwedSync owedSync;

}  // namespace

CStoreTransactions::CStoreTransactions(base::Clock& clock, Restore restore, base::Clock* windowClock)
    : clock_(&clock), windowClock_(windowClock ? *windowClock : monotonicClock()), restore_(std::move(restore)) {
    mutex_.SetReleaseHook(&CStoreTransactions::OnRelease, this);
}

CStoreTransactions::~CStoreTransactions() {
    Stop();
    // Deferred work left now belongs to an owner that is gone: it is not run.
    mutex_.LockLeavingDeferred();
    for (sqlite3_stmt*& statement : statements_) {
        sqlite3_finalize(statement);
        statement = nullptr;
    }
    mutex_.UnlockLeavingDeferred();
}

void CStoreTransactions::Stop() {
    std::thread thread;
    {
        base::MutexLock lock(windowMutex_);
        windowStop_ = true;
        thread = std::move(windowThread_);
    }
    windowWake_.notify_all();
    if (thread.joinable()) thread.join();
}

void CStoreTransactions::EndWindowThread() {
    Stop();
    base::MutexLock lock(windowMutex_);
    windowStop_ = false;
}

bool CStoreTransactions::WindowThreadRunning() {
    base::MutexLock lock(windowMutex_);
    return windowThread_.joinable();
}

void CStoreTransactions::SetWindowTime(std::chrono::milliseconds time) {
    base::MutexLock lock(windowMutex_);
    windowTime_ = time;
}

void CStoreTransactions::ClockMoved() {
    { base::MutexLock lock(windowMutex_); }
    windowWake_.notify_all();
}

bool CStoreTransactions::RunLocked(Statement statement) {
    if (!db_) return false;
    sqlite3_stmt*& stmt = statements_[statement];
    if (!stmt && sqlite3_prepare_v2(db_, kStatementSql[statement], -1, &stmt, nullptr) != SQLITE_OK) {
        sqlite3_finalize(stmt);
        stmt = nullptr;
        return false;
    }
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    }
    sqlite3_reset(stmt);
    return rc == SQLITE_DONE;
}

// ---------------------------------------------------------------------------------
// The file

void CStoreTransactions::AttachLocked(sqlite3* db, const std::string& path) {
    CJournalLock::Hold journal(journalLock_);
    db_ = db;
    path_ = path;
    fileSerial_.fetch_add(1, std::memory_order_acq_rel);
    ++aheadEpoch_;
}

void CStoreTransactions::OpenJournalLocked() {
    bool opened;
    {
        CJournalLock::Hold journal(journalLock_);
        opened = !db_ || path_ == ":memory:" || journal_.Open(path_ + "-pending");
        ++aheadEpoch_;
    }
    if (!opened) LOG_WARN("message store: no journal for " << path_ << "; every message is committed as it is stored");
    // Messages a killed process had stored only in its journal are stored again before
    // any of them is taken as failed.
    RestoreFromJournalLocked();
}

void CStoreTransactions::StartCheckpointsLocked() {
    if (!db_ || path_ == ":memory:") return;
    // The hook replaces SQLite's own checkpoint after a commit, and counts the commits.
    sqlite3_wal_hook(db_, &CStoreTransactions::OnWalCommit, this);
    // From now on the commits are written into the log without a sync, and the engine
    // syncs the log outside the mutex (SyncCommits). Only for a write-ahead log: a
    // commit in it holds once the log is synced, and SQLite still syncs the log before
    // each checkpoint copies it into the file and after a new log's header.
    sqlite3_stmt* mode = nullptr;
    bool wal = false;
    if (sqlite3_prepare_v2(db_, "PRAGMA journal_mode", -1, &mode, nullptr) == SQLITE_OK &&
        sqlite3_step(mode) == SQLITE_ROW) {
        const unsigned char* text = sqlite3_column_text(mode, 0);
        wal = text && std::string_view(reinterpret_cast<const char*>(text)) == "wal";
    }
    sqlite3_finalize(mode);
    sqlite3_file* log = nullptr;
    if (!wal || sqlite3_file_control(db_, "main", SQLITE_FCNTL_JOURNAL_POINTER, &log) != SQLITE_OK || !log ||
        !log->pMethods)
        return;
    // The first sync of a new log also syncs its folder; made here, under the mutex,
    // so the syncs outside it only sync the file.
    if (log->pMethods->xSync(log, SQLITE_SYNC_NORMAL) != SQLITE_OK ||
        sqlite3_exec(db_, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr) != SQLITE_OK)
        return;
    base::MutexLock lock(syncMutex_);
    syncFile_ = log;
    commitsSynced_ = commitsMade_.load();
}

void CStoreTransactions::WaitForCheckpoint() {
    base::MutexLock lock(windowMutex_);
    while (checkpointDue_ || checkpointRunning_) lock.Wait(windowWake_);
}

bool CStoreTransactions::DetachLocked() {
    // Whatever does not commit now stays in the journal for the next open.
    CommitWindowLocked(/*evenWhileHeld=*/true);
    // The log is synced before the file goes, and no sync of it runs after (a sync
    // running on another thread needs no store mutex to end).
    const bool synced = SyncThrough(commitsMade_.load());
    {
        base::MutexLock lock(syncMutex_);
        while (syncing_) lock.Wait(syncDone_);
        syncFile_ = nullptr;
    }
    if (owedSync.engine == this) owedSync = {};
    failedCommits_ = 0;
    commitsFailing_ = false;
    {
        CJournalLock::Hold journal(journalLock_);
        journal_.Close();
        aheadPending_ = false;
        ++aheadEpoch_;
    }
    marks_.clear();
    journaledMarks_ = 0;
    {
        // The file closes with no checkpoint of it under way or still to come: the
        // last connection to close copies the log into the file itself.
        base::MutexLock lock(windowMutex_);
        checkpointDue_ = false;
        while (checkpointRunning_) lock.Wait(windowWake_);
    }
    // A benchmark waiting for the checkpoint dropped here goes on.
    windowWake_.notify_all();
    for (sqlite3_stmt*& statement : statements_) {
        sqlite3_finalize(statement);
        statement = nullptr;
    }
    CJournalLock::Hold journal(journalLock_);
    db_ = nullptr;
    path_.clear();
    checkpointAskedAt_ = 0;
    fileSerial_.fetch_add(1, std::memory_order_acq_rel);
    ++aheadEpoch_;
    return synced;
}

// ---------------------------------------------------------------------------------
// The commit window

void CStoreTransactions::JoinWindowLocked() {
    if (!db_) return;
    NoteTransactionEndLocked();
    if (!sqlite3_get_autocommit(db_)) return;
    if (!RunLocked(kBegin)) return;
    ScheduleWindowLocked();
}

void CStoreTransactions::CountWindowLocked() {
    if (!db_ || sqlite3_get_autocommit(db_)) return;
    if (++windowWrites_ < kWindowWrites) return;
    // The writer that fills the window commits it and the window's thread syncs it; but
    // while the commit before is not synced yet (its sync under way, or still to be
    // made) the writer would wait for that behind the mutex, so the window's thread
    // commits it instead, as soon as that sync is done (the window takes the writes made
    // meanwhile).
    bool syncing;
    {
        base::MutexLock lock(syncMutex_);
        syncing = syncing_ || commitsSynced_ < commitsMade_.load();
    }
    if (!syncing) {
        CommitWindowLocked(/*evenWhileHeld=*/false, /*syncHere=*/false);
        return;
    }
    {
        base::MutexLock lock(windowMutex_);
        windowDue_ = true;
        windowDeadline_ = windowClock_.now();
        StartWindowThread();
    }
    windowWake_.notify_all();
}

void CStoreTransactions::ScheduleWindowLocked() {
    windowWrites_ = 0;
    // While commits are held the window waits for the retry.
    const double retryWait = RetryWaitLocked();
    bool wake;
    {
        base::MutexLock lock(windowMutex_);
        // A thread already waiting for an earlier window's deadline is not woken: it
        // finds the later deadline when it wakes and waits on for it.
        wake = !windowDue_;
        windowDue_ = true;
        windowDeadline_ = windowClock_.now() + std::max(Seconds(windowTime_), retryWait);
        StartWindowThread();
    }
    if (wake) windowWake_.notify_all();
}

void CStoreTransactions::StartWindowThread() {
    if (!windowThread_.joinable() && !windowStop_) windowThread_ = std::thread([this] { RunWindowThread(); });
}

bool CStoreTransactions::CommitWindowLocked(bool evenWhileHeld, bool syncHere) {
    windowWrites_ = 0;
    if (!db_) return true;
    NoteTransactionEndLocked();
    if (sqlite3_get_autocommit(db_)) return true;
    if (!evenWhileHeld && CommitsHeldLocked()) return false;
    // At most one commit waits for its sync: the one before this is synced first (its
    // sync is usually done by now, made while this window filled).
    if (owedSync.engine == this) owedSync = {};
    if (!SyncThrough(commitsMade_.load())) {
        // The commits before may not be on disk: the window stays open, its messages in
        // the journal, and is tried again after the pause of a failed commit. A commit
        // that must be made now (a group commit, the file's end) goes on, the log to be
        // synced again after it.
        NoteCommitFailedLocked("the log could not be synced");
        if (!evenWhileHeld) return false;
    }
    if (RunLocked(kCommit)) {
        if (!syncHere && owedSync.engine == this) {
            owedSync = {};
            {
                base::MutexLock lock(windowMutex_);
                syncDue_ = true;
                StartWindowThread();
            }
            windowWake_.notify_all();
        }
        SettleDurableLocked(true);
        // A journal left whole here only repeats committed messages, which a restore
        // passes over (its marks, were it left, would not be: emptying it syncs that).
        // Records appended ahead whose rows were not yet taken are not in this commit:
        // they stay. (Marks are journaled only while commits fail, when nothing is
        // appended ahead and a restore has taken the queue.)
        {
            CJournalLock::Hold journal(journalLock_);
            if (!aheadPending_) {
                if (journal_.HasRecords()) journal_.Clear();
            } else {
                aheadFrom_ = journal_.ClearBefore(aheadFrom_);
            }
        }
        marks_.clear();
        journaledMarks_ = 0;
        if (failedCommits_ && !SyncFailing()) {
            LOG_INFO("message store: commits succeed again after " << failedCommits_ << " failed attempt(s)");
            failedCommits_ = 0;
            commitsFailing_ = false;
        }
        return true;
    }
    NoteCommitFailedLocked(sqlite3_errmsg(db_));
    RunLocked(kRollback);
    TransactionLostLocked();
    return false;
}

bool CStoreTransactions::CommitsHeldLocked() const { return failedCommits_ > 0 && Clock().now() < retryAt_; }

void CStoreTransactions::NoteCommitFailedLocked(const char* why) {
    // Each attempt takes the whole journal back into a new transaction, so a full disk
    // is not tried again at once: the pause doubles at each failure.
    ++failedCommits_;
    commitsFailing_ = true;
    NewAheadEpoch();
    const double pause =
        std::min(kFirstRetrySeconds * std::ldexp(1.0, std::min(failedCommits_ - 1, 16)), kLastRetrySeconds);
    retryAt_ = Clock().now() + pause;
    if (failedCommits_ == 1)
        LOG_WARN("message store: a commit failed (" << why
                                                    << "); retried after growing pauses, the journal's messages kept");
    // From now on the marks outlive the process in the journal, until a commit holds.
    JournalMarksLocked();
}

double CStoreTransactions::RetryWaitLocked() const {
    if (failedCommits_ == 0) return 0;
    return std::max(0.0, retryAt_ - Clock().now());
}

void CStoreTransactions::RunWindowThread() {
    // Its work is the store's upkeep behind threads that wait for the network and the
    // screen: it yields the processor to them, which would otherwise wake behind it.
    setpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)), kWindowThreadNice);
    base::MutexLock wake(windowMutex_);
    for (;;) {
        while (!windowDue_ && !deferredDue_ && !answeredRowsDue_ && !checkpointDue_ && !syncDue_ && !windowStop_)
            wake.Wait(windowWake_);
        if (windowStop_) return;
        if (syncDue_) {
            syncDue_ = false;
            wake.Unlock();
            SyncCommits();
            wake.Lock();
            continue;
        }
        if (deferredDue_) {
            // Taking the store runs the waiting work (into the open window).
            deferredDue_ = answeredRowsDue_ = false;
            wake.Unlock();
            { CStoreMutex::Hold hold(mutex_); }
            wake.Lock();
            continue;
        }
        if (answeredRowsDue_) {
            // Rows still waiting for their send's answer wait on in the queue, so the
            // answer is written with them and not by an update after.
            answeredRowsDue_ = false;
            wake.Unlock();
            WriteAnsweredRows();
            wake.Lock();
            continue;
        }
        if (checkpointDue_) {
            checkpointDue_ = false;
            checkpointRunning_ = true;
            const std::string path = checkpointPath_;
            wake.Unlock();
            Checkpoint(path);
            wake.Lock();
            checkpointRunning_ = false;
            windowWake_.notify_all();
            continue;
        }
        // Windows opened while the thread waited move the deadline on.
        for (double left; !windowStop_ && !checkpointDue_ && !deferredDue_ && !answeredRowsDue_ && !syncDue_ &&
                          (left = windowDeadline_ - windowClock_.now()) > 0;)
            wake.WaitFor(windowWake_, left);
        if (windowStop_) return;
        if (checkpointDue_ || deferredDue_ || answeredRowsDue_ || syncDue_) continue;
        windowDue_ = false;
        wake.Unlock();
        // The commit before this window is synced first, holding nothing, so the commit
        // below finds it done and no thread waits for the disk behind the mutex.
        SyncCommits();
        {
            CStoreMutex::Hold hold(mutex_);
            // A window whose commit is held stays open; the thread comes back for it
            // when the retry is due.
            if (!CommitWindowLocked() && db_ && !sqlite3_get_autocommit(db_)) ScheduleWindowLocked();
        }
        wake.Lock();
    }
}

void CStoreTransactions::Defer(std::function<void()> work) {
    const bool failing = commitsFailing_.load();
    if (failing) {
        if (mutex_.TryLock()) {
            work();
            mutex_.unlock();
            return;
        }
    }
    ScheduleDeferred(mutex_.Defer(std::move(work)), failing);
}

void CStoreTransactions::ScheduleDeferred(size_t waiting, bool now) {
    bool wake = false;
    {
        base::MutexLock lock(windowMutex_);
        if (!windowDue_) {
            windowDue_ = wake = true;
            windowDeadline_ = windowClock_.now() + Seconds(windowTime_);
        }
        if ((now || waiting >= kDeferredBatch) && !deferredDue_) deferredDue_ = wake = true;
        if (wake) StartWindowThread();
    }
    if (wake) windowWake_.notify_all();
}

// ---------------------------------------------------------------------------------
// Messages written ahead

bool CStoreTransactions::MayJournalAheadLocked() const {
    CJournalLock::Hold journal(journalLock_);
    return db_ && journal_.IsOpen() && failedCommits_ == 0 && !restoring_;
}

bool CStoreTransactions::JournalAheadLocked(std::string_view record) {
    const size_t at = journal_.End();
    if (!journal_.Append(record)) return false;
    if (!aheadPending_) aheadFrom_ = at;
    aheadPending_ = true;
    return true;
}

void CStoreTransactions::AheadPartlyTakenLocked(size_t leftBytes) {
    // The records of the rows left were appended after those of the rows taken, and
    // nothing but records ahead is appended while rows wait in the queue.
    aheadPending_ = true;
    aheadFrom_ = leftBytes <= journal_.End() ? journal_.End() - leftBytes : 0;
}

void CStoreTransactions::WriteAnsweredRows() {
    mutex_.LockLeavingDeferred();
    if (answeredRows_) answeredRows_();
    mutex_.UnlockLeavingDeferred();
}

void CStoreTransactions::WakeForAnsweredRows() {
    {
        base::MutexLock lock(windowMutex_);
        if (answeredRowsDue_ || deferredDue_) return;
        answeredRowsDue_ = true;
        StartWindowThread();
    }
    windowWake_.notify_all();
}

void CStoreTransactions::DeferLeaving(std::function<void()> work) {
    ScheduleDeferred(mutex_.Defer(std::move(work)), false);
}

void CStoreTransactions::WrittenAheadLocked(bool began, size_t count) {
    if (began) ScheduleWindowLocked();
    for (size_t i = 0; i < count; ++i) CountWindowLocked();
}

void CStoreTransactions::LoseTransactionLocked() {
    if (db_ && !sqlite3_get_autocommit(db_)) RunLocked(kRollback);
    TransactionLostLocked();
}

// ---------------------------------------------------------------------------------
// Checkpoints

// SQLite runs the hook inside a commit, and every commit of the store's connection is
// made under the store mutex; the analysis cannot follow a call through SQLite.
int CStoreTransactions::OnWalCommit(void* self, sqlite3* db, const char* name, int pages) {
    auto* engine = static_cast<CStoreTransactions*>(self);
    // Every commit of the connection, a window's or a single statement's: the thread
    // that made it owes its sync.
    owedSync = {engine, engine->commitsMade_.fetch_add(1) + 1};
    engine->WalCommittedLocked(db, name, pages);
    return SQLITE_OK;
}

void CStoreTransactions::OnRelease(void* self) {
    if (owedSync.engine != self) return;
    const uint64_t commit = owedSync.commit;
    owedSync = {};
    static_cast<CStoreTransactions*>(self)->SyncThrough(commit);
}

bool CStoreTransactions::SyncCommits() { return SyncThrough(commitsMade_.load()); }

bool CStoreTransactions::SyncFailing() {
    base::MutexLock lock(syncMutex_);
    return syncFailing_;
}

bool CStoreTransactions::SyncThrough(uint64_t commit) {
    base::MutexLock lock(syncMutex_);
    while (commitsSynced_ < commit) {
        if (syncing_) {
            lock.Wait(syncDone_);
            continue;
        }
        // Everything committed by now is in the log: one sync covers it all.
        const uint64_t through = commitsMade_.load();
        sqlite3_file* log = syncFile_;
        if (!log) {
            // SQLite synced each commit itself, or the file went (synced as it went).
            commitsSynced_ = std::max(commit, through);
            break;
        }
        syncing_ = true;
        lock.Unlock();
        const int rc = log->pMethods->xSync(log, SQLITE_SYNC_NORMAL);
        lock.Lock();
        syncing_ = false;
        syncDone_.notify_all();
        if (rc != SQLITE_OK) {
            // The commits stay unsynced, so the next call tries again; a store call that
            // must be on disk reports the failure, and the commits after it wait out
            // the pause of a failed commit (CommitWindowLocked).
            if (!syncFailing_) LOG_WARN("message store: the log could not be synced (" << rc << ")");
            syncFailing_ = true;
            return false;
        }
        if (syncFailing_) LOG_INFO("message store: the log is synced again");
        syncFailing_ = false;
        commitsSynced_ = std::max(commitsSynced_, through);
    }
    return true;
}

void CStoreTransactions::WalCommittedLocked(sqlite3* db, const char* name, int pages) {
    // A checkpoint (copying the log into the file, with two syncs) is handed to the
    // window's thread; only a log the thread could not keep short is checkpointed here,
    // as SQLite itself would after every commit.
    // A checkpoint made while writes go on leaves the frames committed meanwhile, so
    // the log starts over only once the store's own connection has copied it all: the
    // window's thread is asked again only when the log has grown by kCheckpointPages
    // since it was last asked, not after every commit past the mark.
    if (pages >= kCheckpointPagesHere) {
        sqlite3_wal_checkpoint_v2(db, name, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
        checkpointAskedAt_ = 0;
        return;
    }
    if (pages < checkpointAskedAt_) checkpointAskedAt_ = 0;  // the log started over
    if (pages - checkpointAskedAt_ < kCheckpointPages) return;
    checkpointAskedAt_ = pages;
    bool wake = false;
    {
        base::MutexLock lock(windowMutex_);
        if (!checkpointDue_) {
            checkpointDue_ = wake = true;
            checkpointPath_ = path_;
            StartWindowThread();
        }
    }
    if (wake) windowWake_.notify_all();
}

void CStoreTransactions::Checkpoint(const std::string& path) {
    // A connection of its own, so stored messages go on committing meanwhile; opened
    // for each checkpoint, so no handle outlives the user's store.
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
        sqlite3_busy_timeout(db, 100);
        sqlite3_exec(db, "PRAGMA synchronous=NORMAL;", nullptr, nullptr, nullptr);
        sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    }
    sqlite3_close(db);
}

// ---------------------------------------------------------------------------------
// Stored messages and their group commit

bool CStoreTransactions::BeginDurableLocked(bool* began) {
    *began = false;
    if (!db_) return false;
    NoteTransactionEndLocked();
    if (sqlite3_get_autocommit(db_)) {
        if (!RunLocked(kBegin)) return false;
        *began = true;
    }
    if (RunLocked(kSavepoint)) return true;
    if (*began) RunLocked(kRollback);
    *began = false;
    return false;
}

bool CStoreTransactions::KeepDurableLocked(uint64_t* ticket) {
    if (!RunLocked(kRelease)) return false;
    *ticket = ++durableWritten_;
    return true;
}

void CStoreTransactions::DropDurableLocked(bool began) {
    // Only the savepoint's own writes go; an open window keeps its writes. When the
    // savepoint cannot be undone alone, the whole transaction goes, and with it every
    // stored message that waited for its commit.
    if (RunLocked(kRollbackTo) && RunLocked(kRelease)) {
        // A transaction begun for this message alone holds nothing else.
        if (began) RunLocked(kRollback);
        return;
    }
    if (db_ && !sqlite3_get_autocommit(db_)) RunLocked(kRollback);
    TransactionLostLocked();
}

std::string CStoreTransactions::JournalRecordLocked(const CMessageJournal::Record& record) const {
    CJournalLock::Hold journal(journalLock_);
    if (!journal_.IsOpen()) return {};
    std::string encoded = CMessageJournal::Encode(record);
    if (!journal_.HasRoomFor(encoded.size())) encoded.clear();
    return encoded;
}

void CStoreTransactions::JournalLocked(std::string_view record, bool began) {
    {
        CJournalLock::Hold journal(journalLock_);
        journal_.Append(record);
    }
    // A transaction begun for this message is the window now.
    if (began) ScheduleWindowLocked();
    CountWindowLocked();
}

void CStoreTransactions::NoteTransactionEndLocked() {
    // A transaction that ended without the engine's COMMIT (SQLite rolls the whole
    // transaction back after some failures) took the stored messages and marks in it
    // along.
    const bool ended = !db_ || sqlite3_get_autocommit(db_);
    if (ended && (durableWritten_ != durableEnded_ || (db_ && !marks_.empty()))) TransactionLostLocked();
}

void CStoreTransactions::TransactionLostLocked() {
    windowWrites_ = 0;
    SettleDurableLocked(false);
    RestoreFromJournalLocked();
}

void CStoreTransactions::RestoreFromJournalLocked() {
    // Held throughout: the records read are all those appended ahead so far, and the
    // store's restore takes its queue of them (none is appended meanwhile).
    CJournalLock::Hold journal(journalLock_);
    ++aheadEpoch_;
    if (restoring_ || !db_ || (!journal_.HasRecords() && marks_.empty())) return;
    std::vector<CMessageJournal::Mark> journaled;
    const std::vector<CMessageJournal::Record> records = journal_.Read(&journaled);
    // In the process the marks kept are the whole of them (the journal's are their
    // first ones); at an open they are those a process that ended while commits
    // failed left in the journal.
    if (marks_.empty()) {
        marks_ = std::move(journaled);
        journaledMarks_ = marks_.size();
    }
    if (records.empty() && marks_.empty()) return;
    restoring_ = true;
    const bool began = sqlite3_get_autocommit(db_) != 0;
    if (!began || RunLocked(kBegin)) {
        const int restored = restore_(records, marks_);
        aheadPending_ = false;
        // After a failed commit the same messages come back at every attempt.
        if (restored && !failedCommits_)
            LOG_INFO("message store: " << restored << " message(s) restored from the journal");
        if (began) ScheduleWindowLocked();
    }
    restoring_ = false;
}

void CStoreTransactions::MarkLocked(CMessageJournal::Mark mark) {
    if (restoring_ || !db_ || sqlite3_get_autocommit(db_)) return;
    marks_.push_back(std::move(mark));
    if (failedCommits_) JournalMarksLocked();
}

void CStoreTransactions::JournalMarksLocked() {
    // The journal holds the first of them only, so they replay in order from it: the
    // copying stops at one that does not fit (those behind it then live only here).
    CJournalLock::Hold journal(journalLock_);
    while (journaledMarks_ < marks_.size() && journal_.Append(marks_[journaledMarks_])) ++journaledMarks_;
}

void CStoreTransactions::SettleDurableLocked(bool committed) {
    if (durableWritten_ == durableEnded_) return;
    {
        base::MutexLock lock(groupMutex_);
        if (!committed) {
            failedDurable_.emplace_back(durableEnded_ + 1, durableWritten_);
            if (failedDurable_.size() > kFailedGroupsKept) failedDurable_.pop_front();
        }
        durableSettled_ = durableWritten_;
    }
    durableEnded_ = durableWritten_;
    groupSettled_.notify_all();
}

bool CStoreTransactions::AwaitDurable(uint64_t ticket) {
    base::MutexLock lock(groupMutex_);
    while (durableSettled_ < ticket) {
        if (groupCommitting_) {
            lock.Wait(groupSettled_);
            continue;
        }
        // The leader: commits whatever every thread has written by the time it holds
        // the store, its own message among them; the others wait for that commit. Its
        // log is synced by the window's thread (as a filled window's), so a batch never
        // waits for the disk: its messages are safe from a killed process once
        // committed, and the pull marker that follows it reaches the disk only after
        // it (the log keeps the commits' order).
        groupCommitting_ = true;
        lock.Unlock();
        // Held commits too: a stored message written before the hold began waits for
        // this one. The work deferred meanwhile (results, settings) runs after the
        // commit, into the next window: a commit that waiters cut short by a kill holds
        // only what they wrote.
        mutex_.LockLeavingDeferred();
        CommitWindowLocked(/*evenWhileHeld=*/true, /*syncHere=*/false);
        mutex_.unlock();
        lock.Lock();
        groupCommitting_ = false;
        groupSettled_.notify_all();
    }
    for (const auto& [first, last] : failedDurable_)
        if (ticket >= first && ticket <= last) return false;
    return true;
}
