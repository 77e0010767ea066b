// The store's file and schema: opening a user's file, the version row, the statement
// cache. The operations live beside it in CMessageStoreMessages.cpp,
// CMessageStoreConversations.cpp and CMessageStoreDirectory.cpp.
#include "messaging/engine/CMessageStore.h"

#include <sqlite3.h>

#include <filesystem>
#include <map>
#include <optional>
#include <set>

#include "messaging/engine/CMessageStoreInternal.h"
#include "messaging/engine/CStatement.h"
#include "messaging/engine/EngineUtilities.h"
#include "messaging/engine/StoreSchema.h"
#include "platform/base/Files.h"
#include "platform/base/Log.h"

namespace {

// SQLite keeps memory statistics behind a global mutex taken on every allocation and
// release; nothing here reads them. The setting only takes before SQLite's first use
// in the process, hence at load time.
[[maybe_unused]] const bool kMemoryStatisticsOff = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0) == SQLITE_OK;

// Statements with run-time texts kept per open file; beyond this they are finalized
// instead of kept.
constexpr size_t kMaxCachedStatements = 256;

}  // namespace

CMessageStore::CMessageStore(base::Clock& clock) : clock_(&clock) {}

CMessageStore::~CMessageStore() {
    // Closed first: taking the store writes the send results still waiting, which may
    // start the window's thread, stopped only after that.
    {
        std::lock_guard<CStoreMutex> guard(mutex_);
        CloseLocked();
    }
    {
        std::lock_guard<std::mutex> wake(windowMutex_);
        windowStop_ = true;
    }
    windowWake_.notify_all();
    if (windowFlusher_.joinable()) windowFlusher_.join();
}

CMessageStore& CMessageStore::GetInstance() {
    // Never destroyed: the engine's threads may still reach it while the process exits.
    static auto* store = new CMessageStore();
    return *store;
}

int64_t CMessageStore::NowMs() const { return Kestwin::NowMs(Clock()); }

// ---------------------------------------------------------------------------------
// Statement cache

namespace {

sqlite3_stmt* PopIdle(std::vector<sqlite3_stmt*>& idle) {
    if (idle.empty()) return nullptr;
    sqlite3_stmt* stmt = idle.back();
    idle.pop_back();
    return stmt;
}

}  // namespace

sqlite3_stmt* CMessageStore::TakeCachedStatement(const char* literal) {
    auto it = literalCache_.find(literal);
    return it == literalCache_.end() ? nullptr : PopIdle(it->second);
}

sqlite3_stmt* CMessageStore::TakeCachedStatement(const std::string& sql) {
    auto it = textCache_.find(sql);
    if (it == textCache_.end()) return nullptr;
    sqlite3_stmt* stmt = PopIdle(it->second);
    if (stmt) --textCacheSize_;
    return stmt;
}

void CMessageStore::ReturnCachedStatement(const char* literal, sqlite3_stmt* stmt) {
    // A statement prepared on a file that has since been closed is finalized with it.
    if (sqlite3_db_handle(stmt) != db_) {
        sqlite3_finalize(stmt);
        return;
    }
    literalCache_[literal].push_back(stmt);
}

void CMessageStore::ReturnCachedStatement(std::string sql, sqlite3_stmt* stmt) {
    // Texts built with parameter lists vary with the list length; keep a bounded number.
    if (sqlite3_db_handle(stmt) != db_ || textCacheSize_ >= kMaxCachedStatements) {
        sqlite3_finalize(stmt);
        return;
    }
    textCache_[std::move(sql)].push_back(stmt);
    ++textCacheSize_;
}

void CMessageStore::FinalizeCachedStatements() {
    for (auto& entry : literalCache_)
        for (sqlite3_stmt* stmt : entry.second) sqlite3_finalize(stmt);
    for (auto& entry : textCache_)
        for (sqlite3_stmt* stmt : entry.second) sqlite3_finalize(stmt);
    literalCache_.clear();
    textCache_.clear();
    textCacheSize_ = 0;
}

// ---------------------------------------------------------------------------------
// Commit window

void CMessageStore::JoinWindowLocked() {
    if (!db_) return;
    NoteTransactionEndLocked();
    if (!sqlite3_get_autocommit(db_)) return;
    if (!messagestore::Run(*this, "BEGIN")) return;
    ScheduleWindowLocked();
}

void CMessageStore::ScheduleWindowLocked() {
    windowWrites_ = 0;
    bool wake;
    {
        std::lock_guard<std::mutex> lock(windowMutex_);
        // A flusher already waiting for an earlier window's deadline is not woken: it
        // finds the later deadline when it wakes and waits on for it.
        wake = !windowDue_;
        windowDue_ = true;
        windowDeadline_ = std::chrono::steady_clock::now() + windowTime_;
        StartWindowThread();
    }
    if (wake) windowWake_.notify_all();
}

void CMessageStore::StartWindowThread() {
    if (!windowFlusher_.joinable()) windowFlusher_ = std::thread([this] { RunWindowFlusher(); });
}

void CMessageStore::AskForDeferred(size_t waiting) {
    bool wake = false;
    {
        std::lock_guard<std::mutex> lock(windowMutex_);
        if (!windowDue_) {
            windowDue_ = wake = true;
            windowDeadline_ = std::chrono::steady_clock::now() + windowTime_;
        }
        if (waiting >= kDeferredBatch && !deferredDue_) deferredDue_ = wake = true;
        if (wake) StartWindowThread();
    }
    if (wake) windowWake_.notify_all();
}

void CMessageStore::SetWindowTime(std::chrono::milliseconds time) {
    std::lock_guard<std::mutex> lock(windowMutex_);
    windowTime_ = time;
}

void CMessageStore::CountWindowLocked() {
    if (!db_ || sqlite3_get_autocommit(db_)) return;
    if (++windowWrites_ >= kWindowWrites) CommitWindowLocked();
}

bool CMessageStore::CommitWindowLocked() {
    windowWrites_ = 0;
    if (!db_) return true;
    NoteTransactionEndLocked();
    if (sqlite3_get_autocommit(db_)) return true;
    if (messagestore::Run(*this, "COMMIT")) {
        SettleDurableLocked(true);
        // A journal left whole here only repeats committed messages, which a restore
        // passes over.
        if (journal_.HasRecords()) journal_.Clear();
        return true;
    }
    LOG_WARN("message store: a commit window could not be committed (" << sqlite3_errmsg(db_) << ")");
    messagestore::Run(*this, "ROLLBACK");
    TransactionLostLocked();
    return false;
}

int CMessageStore::Flush() {
    std::lock_guard<CStoreMutex> guard(mutex_);
    return CommitWindowLocked() ? 1 : 0;
}

void CMessageStore::WaitForCheckpoint() {
    std::unique_lock<std::mutex> lock(windowMutex_);
    windowWake_.wait(lock, [this] { return !checkpointDue_ && !checkpointRunning_; });
}

int CMessageStore::OnWalCommit(void* self, sqlite3* db, const char* name, int pages) {
    // Runs on the committing thread, inside the commit's hold of the store mutex. A
    // checkpoint (copying the log into the file, with two syncs) is handed to the
    // window's thread; only a log the thread could not keep short is checkpointed here,
    // as SQLite itself would after every commit.
    // A checkpoint made while writes go on leaves the frames committed meanwhile, so
    // the log starts over only once the store's own connection has copied it all: the
    // window's thread is asked again only when the log has grown by kCheckpointPages
    // since it was last asked, not after every commit past the mark.
    auto* store = static_cast<CMessageStore*>(self);
    if (pages >= kCheckpointPagesHere) {
        sqlite3_wal_checkpoint_v2(db, name, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
        store->checkpointAskedAt_ = 0;
        return SQLITE_OK;
    }
    if (pages < store->checkpointAskedAt_) store->checkpointAskedAt_ = 0;  // the log started over
    if (pages - store->checkpointAskedAt_ < kCheckpointPages) return SQLITE_OK;
    store->checkpointAskedAt_ = pages;
    bool wake = false;
    {
        std::lock_guard<std::mutex> lock(store->windowMutex_);
        if (!store->checkpointDue_) {
            store->checkpointDue_ = wake = true;
            store->checkpointPath_ = store->path_;
            store->StartWindowThread();
        }
    }
    if (wake) store->windowWake_.notify_all();
    return SQLITE_OK;
}

void CMessageStore::Checkpoint(const std::string& path) {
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

void CMessageStore::RunWindowFlusher() {
    std::unique_lock<std::mutex> wake(windowMutex_);
    for (;;) {
        windowWake_.wait(wake, [this] { return windowDue_ || deferredDue_ || checkpointDue_ || windowStop_; });
        if (windowStop_) return;
        if (deferredDue_) {
            // Taking the store writes the waiting results into the open window.
            deferredDue_ = false;
            wake.unlock();
            { std::lock_guard<CStoreMutex> guard(mutex_); }
            wake.lock();
            continue;
        }
        if (checkpointDue_) {
            checkpointDue_ = false;
            checkpointRunning_ = true;
            const std::string path = checkpointPath_;
            wake.unlock();
            Checkpoint(path);
            wake.lock();
            checkpointRunning_ = false;
            windowWake_.notify_all();
            continue;
        }
        // Windows opened while the thread waited move the deadline on.
        while (!windowStop_ && !checkpointDue_ && !deferredDue_ && std::chrono::steady_clock::now() < windowDeadline_)
            windowWake_.wait_until(wake, windowDeadline_);
        if (windowStop_) return;
        if (checkpointDue_ || deferredDue_) continue;
        windowDue_ = false;
        // The store mutex is never taken while windowMutex_ is held.
        wake.unlock();
        {
            std::lock_guard<CStoreMutex> guard(mutex_);
            CommitWindowLocked();
        }
        wake.lock();
    }
}

// ---------------------------------------------------------------------------------
// Stored messages and their group commit

bool CMessageStore::BeginDurableLocked(bool* began) {
    *began = false;
    countsDue_.clear();
    if (!db_) return false;
    NoteTransactionEndLocked();
    if (sqlite3_get_autocommit(db_)) {
        if (!messagestore::Run(*this, "BEGIN")) return false;
        *began = true;
    }
    if (messagestore::Run(*this, "SAVEPOINT durable")) return true;
    if (*began) messagestore::Run(*this, "ROLLBACK");
    *began = false;
    return false;
}

bool CMessageStore::KeepDurableLocked(uint64_t* ticket) {
    // The counts the savepoint's inserts changed are written inside it, so they are
    // committed with its rows.
    if (!WriteCountsLocked()) return false;
    if (!messagestore::Run(*this, "RELEASE durable")) return false;
    *ticket = ++durableWritten_;
    return true;
}

void CMessageStore::DropDurableLocked(bool began) {
    // Only the savepoint's own writes go; an open window keeps its writes. When the
    // savepoint cannot be undone alone, the whole transaction goes, and with it every
    // stored message that waited for its commit.
    countsDue_.clear();
    NewEpoch();
    if (messagestore::Run(*this, "ROLLBACK TO durable") && messagestore::Run(*this, "RELEASE durable")) {
        // A transaction begun for this message alone holds nothing else.
        if (began) messagestore::Run(*this, "ROLLBACK");
        return;
    }
    if (!sqlite3_get_autocommit(db_)) messagestore::Run(*this, "ROLLBACK");
    TransactionLostLocked();
}

void CMessageStore::NoteTransactionEndLocked() {
    // A transaction that ended without the store's COMMIT (SQLite rolls the whole
    // transaction back after some failures) took the stored messages in it along.
    if (durableWritten_ != durableEnded_ && (!db_ || sqlite3_get_autocommit(db_))) TransactionLostLocked();
}

void CMessageStore::TransactionLostLocked() {
    windowWrites_ = 0;
    SettleDurableLocked(false);
    RestoreFromJournalLocked();
}

bool CMessageStore::JournalLocked(const NewMessage& m, int64_t id) {
    if (!journal_.IsOpen()) return false;
    auto text = [](const char* value) { return value ? std::optional<std::string>(value) : std::nullopt; };
    CMessageJournal::Record r;
    r.id = id;
    r.conversationType = m.conversationType;
    r.direction = m.direction;
    r.unreadFlag = m.unreadFlag;
    r.sendStatus = m.sendStatus;
    r.receiveTime = m.receiveTime;
    r.sendTime = m.sendTime;
    r.targetId = text(m.targetId);
    r.objectName = text(m.objectName);
    r.senderId = text(m.senderId);
    r.content = text(m.content);
    r.pushText = text(m.pushText);
    r.pushData = text(m.pushData);
    return journal_.Append(r);
}

void CMessageStore::RestoreFromJournalLocked() {
    if (restoring_ || !db_ || !journal_.HasRecords()) return;
    const std::vector<CMessageJournal::Record> records = journal_.Read();
    if (records.empty()) return;
    restoring_ = true;
    const bool began = sqlite3_get_autocommit(db_) != 0;
    if (!began || messagestore::Run(*this, "BEGIN")) {
        // Ids are never handed out twice: a message whose id the file has counted was
        // committed (and may have been deleted since).
        int64_t counted = 0;
        {
            CStatement seq(*this, "SELECT seq FROM sqlite_sequence WHERE name = 'KWT_MESSAGE'", false);
            if (seq.Step() == SQLITE_ROW) counted = seq.ColumnInt(0);
        }
        countsDue_.clear();
        int restored = 0;
        for (const CMessageJournal::Record& r : records) {
            if (r.id <= counted) continue;
            {
                CStatement row(*this, "SELECT 1 FROM KWT_MESSAGE WHERE id = ?", false);
                row.BindInt(1, r.id);
                if (row.Step() == SQLITE_ROW) continue;
            }
            NewMessage m;
            m.id = r.id;
            m.targetId = r.targetId ? r.targetId->c_str() : nullptr;
            m.conversationType = r.conversationType;
            m.objectName = r.objectName ? r.objectName->c_str() : nullptr;
            m.senderId = r.senderId ? r.senderId->c_str() : nullptr;
            m.content = r.content ? r.content->c_str() : nullptr;
            m.pushText = r.pushText ? r.pushText->c_str() : nullptr;
            m.pushData = r.pushData ? r.pushData->c_str() : nullptr;
            m.direction = r.direction;
            m.unreadFlag = r.unreadFlag;
            m.sendStatus = r.sendStatus;
            m.receiveTime = r.receiveTime;
            m.sendTime = r.sendTime;
            if (InsertMessageLocked(m, nullptr) > 0) ++restored;
        }
        WriteCountsLocked();
        if (restored) LOG_INFO("message store: " << restored << " message(s) restored from the journal");
        if (began) ScheduleWindowLocked();
    }
    restoring_ = false;
}

void CMessageStore::SettleDurableLocked(bool committed) {
    if (durableWritten_ == durableEnded_) return;
    {
        std::lock_guard<std::mutex> lock(groupMutex_);
        if (!committed) {
            failedDurable_.emplace_back(durableEnded_ + 1, durableWritten_);
            if (failedDurable_.size() > kFailedGroupsKept) failedDurable_.pop_front();
        }
        durableSettled_ = durableWritten_;
    }
    durableEnded_ = durableWritten_;
    groupSettled_.notify_all();
}

bool CMessageStore::AwaitDurable(uint64_t ticket) {
    std::unique_lock<std::mutex> lock(groupMutex_);
    while (durableSettled_ < ticket) {
        if (groupCommitting_) {
            groupSettled_.wait(lock);
            continue;
        }
        // The leader: commits whatever every thread has written by the time it holds
        // the store, its own message among them; the others wait for that commit.
        groupCommitting_ = true;
        lock.unlock();
        {
            std::lock_guard<CStoreMutex> guard(mutex_);
            CommitWindowLocked();
        }
        lock.lock();
        groupCommitting_ = false;
        groupSettled_.notify_all();
    }
    for (const auto& [first, last] : failedDurable_)
        if (ticket >= first && ticket <= last) return false;
    return true;
}

// ---------------------------------------------------------------------------------
// File and schema

int CMessageStore::CloseLocked() {
    StopCountingLocked();
    CommitWindowLocked();
    journal_.Close();
    {
        // The file closes with no checkpoint of it under way or still to come: the
        // last connection to close copies the log into the file itself.
        std::unique_lock<std::mutex> lock(windowMutex_);
        checkpointDue_ = false;
        windowWake_.wait(lock, [this] { return !checkpointRunning_; });
    }
    FinalizeCachedStatements();
    if (!db_) return 1;
    sqlite3* db = db_;
    // Whatever happens, the store forgets the handle: a file that refuses to close must
    // never stay in use under the next user's id. SQLite closes a refused handle once
    // its last statement is finalized.
    db_ = nullptr;
    NewEpoch();
    open_.store(false, std::memory_order_release);
    userId_.clear();
    path_.clear();
    checkpointAskedAt_ = 0;
    if (sqlite3_close(db) == SQLITE_OK) return 1;
    sqlite3_close_v2(db);
    return 0;
}

int CMessageStore::Close() {
    std::lock_guard<CStoreMutex> guard(mutex_);
    return CloseLocked();
}

int CMessageStore::Open(const char* folder, const char* userId) {
    if (!folder || !userId) return 0;
    // The mutex is held across close and open: other threads never see a half-switched
    // store, and no statement runs on the old handle while it closes.
    std::lock_guard<CStoreMutex> guard(mutex_);
    if (db_ && userId_ == userId) return 1;

    std::string path;
    if (*folder == '\0') {
        path = ":memory:";
    } else {
        auto userFolder = base::confinedJoin(folder, userId);
        if (!userFolder) {
            CloseLocked();
            return 0;
        }
        path = (*userFolder / "storage").string();
    }

    if (!CloseLocked()) return 0;

    // Opens the file as the store; false (nothing open) when it is unreadable or has
    // tables the engine cannot use.
    bool failed = false;  // a usable file that could not be read or set up just now
    auto openUsable = [&] {
        sqlite3* db = OpenFile(path);
        if (!db) return false;
        db_ = db;
        NewEpoch();
        sqlite3_commit_hook(db_, &CMessageStore::OnCommit, this);
        sqlite3_rollback_hook(db_, &CMessageStore::OnRollback, this);
        userId_ = userId;
        path_ = path;
        const Shape shape = ShapeLocked();
        if (shape == Shape::Usable) return true;
        failed = shape == Shape::Unknown;
        CloseLocked();
        return false;
    };
    if (!openUsable()) {
        if (failed) return 0;
        // A file that is not a readable store would take every later write and lose
        // it; a sound file of another shape (tables the schema cannot be made beside,
        // or the message tables missing after the upgrades) would refuse or lose every
        // message. It is kept aside for a look, and the user starts with a new store.
        if (path == ":memory:") return 0;
        SetAside(path, "could not be used");
        if (!openUsable()) return 0;
    }
    // A file that cannot take them (an old table form) is read without them.
    for (const char* sql : storeschema::kReadIndexSql) sqlite3_exec(db_, sql, nullptr, nullptr, nullptr);
    EnsureCountsLocked();
    // Messages a killed process had stored only in its journal are stored again before
    // any of them is taken as failed.
    if (path_ != ":memory:" && !journal_.Open(path_ + "-pending"))
        LOG_WARN("message store: no journal for " << path_ << "; every message is committed as it is stored");
    RestoreFromJournalLocked();
    FailSendingMessagesLocked();
    CommitWindowLocked();
    // The log is copied back into the file by the window's thread (see OnWalCommit);
    // the hook replaces SQLite's own checkpoint after a commit.
    if (path_ != ":memory:") sqlite3_wal_hook(db_, &CMessageStore::OnWalCommit, this);
    open_.store(true, std::memory_order_release);
    return 1;
}

void CMessageStore::SetAside(const std::string& path, const char* why) {
    const std::string aside = path + ".corrupt";
    (void)base::moveFile(path, aside);
    (void)base::moveFile(path + "-wal", aside + "-wal");
    std::error_code ignored;
    std::filesystem::remove(path + "-shm", ignored);
    LOG_WARN("message store " << why << "; kept aside as " << aside << " and started anew");
}

namespace {

// The column names of `table` (none when there is no such table); nullopt when the
// file could not be asked.
std::optional<std::set<std::string>> TableColumns(sqlite3* db, const std::string& table) {
    std::set<std::string> names;
    sqlite3_stmt* st = nullptr;
    int rc = sqlite3_prepare_v2(db, "SELECT name FROM pragma_table_info(?)", -1, &st, nullptr);
    if (rc == SQLITE_OK) {
        sqlite3_bind_text(st, 1, table.c_str(), -1, SQLITE_TRANSIENT);
        while ((rc = sqlite3_step(st)) == SQLITE_ROW)
            names.insert(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    }
    sqlite3_finalize(st);
    if (rc != SQLITE_DONE) return std::nullopt;
    return names;
}

// The columns of each table in its newest form, read from the tables made in memory.
const std::map<std::string, std::set<std::string>>& NewestColumns() {
    static const auto* columns = [] {
        auto* out = new std::map<std::string, std::set<std::string>>();
        sqlite3* db = nullptr;
        if (sqlite3_open(":memory:", &db) == SQLITE_OK) {
            for (const auto& table : storeschema::NewestTables()) {
                sqlite3_exec(db, table.createSql, nullptr, nullptr, nullptr);
                (*out)[table.name] = TableColumns(db, table.name).value_or(std::set<std::string>());
            }
        }
        sqlite3_close(db);
        return out;
    }();
    return *columns;
}

}  // namespace

CMessageStore::Shape CMessageStore::ShapeLocked() {
    const std::string version = ReadVersionLocked();
    if (version.empty()) {
        if (CreateNewFileLocked()) return Shape::Usable;
        // The schema cannot be made: over tables of another shape, or for a passing
        // reason in an empty file (then the file stays).
        sqlite3_stmt* st = nullptr;
        bool hasTables = false;
        if (sqlite3_prepare_v2(db_, "SELECT 1 FROM sqlite_master WHERE type = 'table'", -1, &st, nullptr) == SQLITE_OK)
            hasTables = sqlite3_step(st) == SQLITE_ROW;
        sqlite3_finalize(st);
        return hasTables ? Shape::Foreign : Shape::Unknown;
    }
    // A file of an older version (its upgrade did not run through) keeps its rows as
    // long as it has a message table; one of the newest version has every newest
    // table with at least the newest columns.
    if (version != storeschema::kNewestVersion) {
        auto message = TableColumns(db_, "KWT_MESSAGE");
        if (!message) return Shape::Unknown;
        return message->empty() ? Shape::Foreign : Shape::Usable;
    }
    for (const auto& [name, columns] : NewestColumns()) {
        auto present = TableColumns(db_, name);
        if (!present) return Shape::Unknown;
        for (const auto& column : columns)
            if (!present->count(column)) return Shape::Foreign;
    }
    return Shape::Usable;
}

sqlite3* CMessageStore::OpenFile(const std::string& path) {
    sqlite3* db = nullptr;
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) {
        sqlite3_close(db);
        return nullptr;
    }
    // A write-ahead log with normal syncing: a killed process loses no committed
    // transaction, and writers do not block readers.
    sqlite3_busy_timeout(db, 2000);
    bool readable =
        sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;", nullptr, nullptr, nullptr) == SQLITE_OK;
    // Reads of a large store (read marking and unread counts walk many rows) stay in
    // memory instead of copying pages out of the file again and again.
    sqlite3_exec(db, "PRAGMA cache_size=-16384;", nullptr, nullptr, nullptr);
    // The schema must read, and its pages check out: a damaged file shows here rather
    // than in writes that fail one by one later.
    readable =
        readable && sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr) == SQLITE_OK;
    if (readable) {
        sqlite3_stmt* check = nullptr;
        readable = sqlite3_prepare_v2(db, "PRAGMA quick_check(1)", -1, &check, nullptr) == SQLITE_OK &&
                   sqlite3_step(check) == SQLITE_ROW &&
                   std::string_view(reinterpret_cast<const char*>(sqlite3_column_text(check, 0))) == "ok";
        sqlite3_finalize(check);
    }
    if (!readable) {
        sqlite3_close_v2(db);
        return nullptr;
    }
    return db;
}

int CMessageStore::IsOpen() { return open_.load(std::memory_order_acquire) ? 1 : 0; }

std::string CMessageStore::UserId() {
    std::lock_guard<CStoreMutex> guard(mutex_);
    return userId_;
}

std::string CMessageStore::ReadVersionLocked() {
    {
        CStatement exists(*this, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'KWT_VERSION'", false);
        if (exists.Step() != SQLITE_ROW) return {};
    }
    CStatement version(*this, "SELECT database_version FROM KWT_VERSION", false);
    return version.Step() == SQLITE_ROW ? std::string(version.ColumnText(0)) : std::string();
}

bool CMessageStore::CreateNewFileLocked() {
    // One transaction: a file is either new and complete or untouched.
    if (!messagestore::Run(*this, "BEGIN")) return false;
    bool ok = true;
    for (const auto& table : storeschema::NewestTables()) {
        ok = ok && sqlite3_exec(db_, table.createSql, nullptr, nullptr, nullptr) == SQLITE_OK;
        if (std::string_view(table.name) == "KWT_MESSAGE")
            ok = ok && sqlite3_exec(db_, storeschema::kIndexSql, nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    if (!ok) {
        messagestore::Run(*this, "ROLLBACK");
        return false;
    }
    {
        CStatement clear(*this, "DELETE FROM KWT_VERSION", false);
        clear.Run();
    }
    {
        CStatement row(*this, "INSERT INTO KWT_VERSION (database_version, sdk_version, create_time) VALUES (?, ?, ?)",
                       false);
        row.BindText(1, storeschema::kNewestVersion);
        row.BindText(2, storeschema::kNewestSdkVersion);
        // Whole seconds times 1000, as the version row records it.
        row.BindInt(3, static_cast<int64_t>(Kestwin::NowSeconds(Clock())) * 1000);
        row.Run();
    }
    return messagestore::Run(*this, "COMMIT");
}

int CMessageStore::SaveSession(const char* sessionId) {
    CStatement st(*this,
                  "INSERT OR REPLACE INTO KWT_SESSION (target_id, category_id, session_id, session_time) "
                  "VALUES (?, 1, ?, ?)",
                  true);
    st.BindString(1, userId_);
    st.BindText(2, sessionId);
    st.BindInt(3, NowMs());
    return st.Run() ? 1 : 0;
}

int CMessageStore::Exec(const char* sql, int lock) {
    if (!sql) return 0;
    Lock guard(*this, lock != 0);
    if (!db_) return 0;
    NewEpoch();
    return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK ? 1 : 0;
}

int CMessageStore::TableExists(const char* name) {
    CStatement st(*this, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?", true);
    st.BindText(1, name);
    return st.Step() == SQLITE_ROW ? 1 : 0;
}
