// The store's file and schema: opening a user's file, the version row, and the
// store's side of its journal (records of stored messages, and storing them again).
// The operations live beside it in CMessageStoreMessages.cpp, CMessageStoreAhead.cpp,
// CMessageStoreConversations.cpp and CMessageStoreDirectory.cpp; the transactions in
// CStoreTransactions.
#include "messaging/store/CMessageStore.h"

#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <thread>

#include "messaging/store/CCleanClose.h"
#include "messaging/store/CMessageStoreInternal.h"
#include "messaging/store/CStatement.h"
#include "messaging/store/StoreUtilities.h"
#include "messaging/store/StoreSchema.h"
#include "platform/base/Files.h"
#include "platform/base/Log.h"

using messagestore::InsertOf;
using messagestore::RecordOf;

namespace {

// SQLite keeps memory statistics behind a global mutex taken on every allocation and
// release; nothing here reads them. The setting only takes before SQLite's first use
// in the process, hence at load time.
[[maybe_unused]] const bool kMemoryStatisticsOff = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0) == SQLITE_OK;

}  // namespace

CMessageStoreState::CMessageStoreState(base::Clock& clock, CStoreTransactions::Restore restore)
    : tx_(clock, std::move(restore)) {}

CMessageStoreState::~CMessageStoreState() = default;

void CMessageStoreState::PublishFileUserLocked(const std::string& user) {
    const std::string* name = user.empty() ? nullptr : &*fileUserNames_.insert(user).first;
    // A sequence lock with one writer (the holder of the store mutex): odd while the
    // pair changes, so a reader that saw the same even value before and after its reads
    // read one switch's pair. The user is stored with release, after its name was made.
    const uint64_t sequence = fileUserSequence_.load(std::memory_order_relaxed);
    fileUserSequence_.store(sequence + 1, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
    publishedFile_.store(tx_.FileSerial(), std::memory_order_relaxed);
    publishedUser_.store(name, std::memory_order_release);
    fileUserSequence_.store(sequence + 2, std::memory_order_release);
}

void CMessageStoreState::ReadFileUser(const std::string** user, uint64_t* file) const {
    for (int tries = 0;; ++tries) {
        const uint64_t before = fileUserSequence_.load(std::memory_order_acquire);
        if (!(before & 1)) {
            *user = publishedUser_.load(std::memory_order_acquire);
            *file = publishedFile_.load(std::memory_order_relaxed);
            std::atomic_thread_fence(std::memory_order_acquire);
            if (fileUserSequence_.load(std::memory_order_relaxed) == before) return;
        }
        // A switch is between its stores, a few instructions long: let it finish.
        if (tries > 16) std::this_thread::yield();
    }
}

CMessageStore::CMessageStore(base::Clock& clock)
    : CMessageStoreState(clock, [this](const std::vector<CMessageJournal::Record>& records,
                                       const std::vector<CMessageJournal::Mark>& marks) {
          Mutex().AssertHeld("a restore from the journal");
          return RestoreLocked(records, marks);
      }) {
    tx_.SetAnsweredRowsWriter([this] {
        Mutex().AssertHeld("answered rows written ahead");
        WriteQueuedLocked(/*answeredOnly=*/true);
    });
}

CMessageStore::~CMessageStore() {
    // Closed first: taking the store writes the send results still waiting, which may
    // start the window's thread, stopped only after that and before the members its
    // work reaches go.
    {
        Lock guard(*this, true);
        CloseLocked();
    }
    tx_.Stop();
}

CMessageStore& CMessageStore::GetInstance() {
    // Never destroyed: the engine's threads may still reach it while the process exits.
    static auto* store = new CMessageStore();
    return *store;
}

int64_t CMessageStore::NowMs() const { return Kestwin::NowMs(Clock()); }

// ---------------------------------------------------------------------------------
// Stored messages in the journal

int CMessageStore::Flush() {
    bool committed;
    {
        Lock guard(*this, true);
        committed = tx_.CommitWindowLocked();
    }
    // The commit's log is synced as the store is let go; a sync that failed there is
    // tried once more here, and the flush holds only once one has succeeded.
    return committed && tx_.SyncCommits() ? 1 : 0;
}

bool CMessageStore::CommitsHeld() {
    Lock guard(*this, true);
    return tx_.CommitsHeldLocked();
}

void CMessageStore::DropDurableLocked(bool began) {
    countsDue_.clear();
    sameMs_.Forget();
    tx_.DropDurableLocked(began);
}

CMessageJournal::Record messagestore::RecordOf(const CMessageInsert& m, int64_t id) {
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
    return r;
}

CMessageInsert messagestore::InsertOf(const CMessageJournal::Record& r) {
    auto text = [](const std::optional<std::string>& value) { return value ? value->c_str() : nullptr; };
    CMessageInsert m;
    m.id = r.id;
    m.targetId = text(r.targetId);
    m.conversationType = r.conversationType;
    m.objectName = text(r.objectName);
    m.senderId = text(r.senderId);
    m.content = text(r.content);
    m.pushText = text(r.pushText);
    m.pushData = text(r.pushData);
    m.direction = r.direction;
    m.unreadFlag = r.unreadFlag;
    m.sendStatus = r.sendStatus;
    m.receiveTime = r.receiveTime;
    m.sendTime = r.sendTime;
    return m;
}

std::string CMessageStore::JournalRecordLocked(const NewMessage& m, int64_t id) const {
    return tx_.JournalRecordLocked(RecordOf(m, id));
}

int64_t CMessageStore::CountedIdLocked() {
    CStatement seq(*this, "SELECT seq FROM sqlite_sequence WHERE name = 'KWT_MESSAGE'", false);
    return seq.Step() == SQLITE_ROW ? seq.ColumnInt(0) : 0;
}

int CMessageStore::RestoreLocked(const std::vector<CMessageJournal::Record>& records,
                                 const std::vector<CMessageJournal::Mark>& marks) {
    // The messages queued ahead of their rows are in the journal: stored here, if the
    // file lacks them, they are not written again. (The restore holds the journal's
    // lock from its reading of the journal on.)
    CJournalLock::Hold lane(JournalLock());
    // Their results come after them.
    for (const QueuedInsert& queued : ahead_) DeferResultLocked(queued);
    ahead_.clear();
    aheadQueued_.store(false, std::memory_order_relaxed);
    ++restores_;
    // Ids are never handed out twice: a message whose id the file has counted was
    // committed (and may have been deleted since).
    const int64_t counted = CountedIdLocked();
    countsDue_.clear();
    int restored = 0;
    for (const CMessageJournal::Record& r : records) {
        if (r.id <= counted) continue;
        {
            CStatement row(*this, "SELECT 1 FROM KWT_MESSAGE WHERE id = ?", false);
            row.BindInt(1, r.id);
            if (row.Step() == SQLITE_ROW) continue;
        }
        if (InsertMessageLocked(InsertOf(r), nullptr) > 0) ++restored;
    }
    WriteCountsLocked();
    // After every message: each mark covers the messages it names, stored before it.
    for (const CMessageJournal::Mark& mark : marks) ApplyMarkLocked(mark);
    return restored;
}

// ---------------------------------------------------------------------------------
// File and schema

int CMessageStore::CloseLocked() {
    // The counting thread reads the file through a connection of its own: it ends
    // before the file goes.
    StopCountingLocked();
    // Whatever does not commit now stays in the journal for the next open.
    const bool synced = tx_.DetachLocked();
    statements_.FinalizeAll();
    if (!db_) return 1;
    sqlite3* db = db_;
    // Only a file the store had opened in full is marked (one found unusable at open
    // is set aside or checked again), and only once its log is synced: the next open
    // checks a file whose last sync failed.
    const char* file = sqlite3_db_filename(db, "main");
    const std::string path = file && synced && open_.load(std::memory_order_relaxed) ? file : "";
    // Whatever happens, the store forgets the handle: a file that refuses to close must
    // never stay in use under the next user's id. SQLite closes a refused handle once
    // its last statement is finalized.
    db_ = nullptr;
    sameMs_.Forget();
    ForgetConversationsLocked();
    open_.store(false, std::memory_order_release);
    userId_.clear();
    {
        CJournalLock::Hold lane(JournalLock());
        fileUser_.clear();
        PublishFileUserLocked(fileUser_);
    }
    if (sqlite3_close(db) == SQLITE_OK) {
        // The last connection gone, its log is copied into the file and removed.
        if (!path.empty()) CCleanClose::Mark(path);
        return 1;
    }
    sqlite3_close_v2(db);
    return 0;
}

int CMessageStore::Close() {
    Lock guard(*this, true);
    return CloseLocked();
}

int CMessageStore::CloseAndEndThreads() {
    const int closed = Close();
    // The counting thread ended with the file; the window's thread has nothing left to
    // commit, and ends outside the store mutex, which it takes.
    tx_.EndWindowThread();
    return closed;
}

namespace {

// Moves a store file (and its log) aside as "<path>.corrupt", or the first free
// "<path>.corrupt.N": an earlier bad copy is never overwritten.
void SetAside(const std::string& path, const char* why) {
    const auto aside = base::setAside(path, {"-wal"});
    if (!aside) {
        LOG_WARN("message store " << why << "; it could not be kept aside: " << aside.error().message);
        return;
    }
    std::error_code ignored;
    std::filesystem::remove(path + "-shm", ignored);
    LOG_WARN("message store " << why << "; kept aside as " << aside->string() << " and started anew");
}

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

// What opening a file found: the connection (null when it failed), and when it
// failed, whether the file is no store (set aside) or could not be read just now.
struct Opened {
    sqlite3* db = nullptr;
    bool notAStore = false;
    std::string why;
};

// Whether a failure says the file itself is bad, as opposed to the disk, the system
// or another process refusing it for now (full, an I/O error, busy, locked, no
// permission), when the file must stay as it is.
bool SaysNotAStore(int rc) {
    const int primary = rc & 0xff;
    return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT;
}

// Opens a file and checks that it reads as a store. The whole file is checked unless
// `closedCleanly` (CCleanClose): it was sound when the store closed it, and nothing
// has written it since.
Opened OpenFile(const std::string& path, bool closedCleanly) {
    // The user's messages are the user's only: the file is made private before SQLite
    // opens it, which then gives its log and shared-memory files the same mode.
    if (path != ":memory:") {
        (void)base::makePrivateFile(path);
        for (const char* beside : {"-wal", "-shm"}) (void)base::keepPrivate(path + beside);
    }
    Opened out;
    sqlite3* db = nullptr;
    auto failed = [&](int rc) {
        out.notAStore = SaysNotAStore(rc);
        out.why = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
        sqlite3_close_v2(db);
        return out;
    };
    int rc = sqlite3_open(path.c_str(), &db);
    if (rc != SQLITE_OK) return failed(sqlite3_extended_errcode(db) ? sqlite3_extended_errcode(db) : rc);
    sqlite3_extended_result_codes(db, 1);
    // A write-ahead log synced at every commit: a commit that returned outlives a
    // killed process and a power cut, and writers do not block readers.
    sqlite3_busy_timeout(db, 2000);
    rc = sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) return failed(rc);
    // Reads of a large store (read marking and unread counts walk many rows) stay in
    // memory instead of copying pages out of the file again and again.
    sqlite3_exec(db, "PRAGMA cache_size=-16384;", nullptr, nullptr, nullptr);
    // The pages a savepoint may have to put back (each stored message's writes are one)
    // are kept in memory: a window of messages outgrows the first 64 KiB, and SQLite
    // then opens, writes and deletes a temporary file for them in every transaction.
    sqlite3_exec(db, "PRAGMA temp_store=MEMORY;", nullptr, nullptr, nullptr);
    // The schema must read, and its pages check out: a damaged file shows here rather
    // than in writes that fail one by one later. Reading every page costs time with the
    // file's size (half a second at a million messages), so only a file that may have
    // been left half written or changed from outside pays it.
    rc = sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) return failed(rc);
    if (!closedCleanly) {
        sqlite3_stmt* check = nullptr;
        rc = sqlite3_prepare_v2(db, "PRAGMA quick_check(1)", -1, &check, nullptr);
        if (rc == SQLITE_OK) rc = sqlite3_step(check);
        const bool sound =
            rc == SQLITE_ROW && std::string_view(reinterpret_cast<const char*>(sqlite3_column_text(check, 0))) == "ok";
        sqlite3_finalize(check);
        // A check that ran and found a fault condemns the file; one that could not run
        // says nothing about it.
        if (rc == SQLITE_ROW && !sound) rc = SQLITE_CORRUPT;
        if (!sound) return failed(rc);
    }
    sqlite3_extended_result_codes(db, 0);
    out.db = db;
    return out;
}

// The file's schema version; empty when it has no version row. Under the store mutex.
std::string ReadVersion(CMessageStore& store) {
    {
        CStatement exists(store, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'KWT_VERSION'", false);
        if (exists.Step() != SQLITE_ROW) return {};
    }
    CStatement version(store, "SELECT database_version FROM KWT_VERSION", false);
    return version.Step() == SQLITE_ROW ? std::string(version.ColumnText(0)) : std::string();
}

// Makes the newest schema in a file without one. Under the store mutex.
bool CreateNewFile(CMessageStore& store, sqlite3* db) {
    // One transaction: a file is either new and complete or untouched.
    if (!messagestore::Run(store, "BEGIN")) return false;
    bool ok = true;
    for (const auto& table : storeschema::NewestTables()) {
        ok = ok && sqlite3_exec(db, table.createSql, nullptr, nullptr, nullptr) == SQLITE_OK;
        if (std::string_view(table.name) == "KWT_MESSAGE")
            ok = ok && sqlite3_exec(db, storeschema::kIndexSql, nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    if (!ok) {
        messagestore::Run(store, "ROLLBACK");
        return false;
    }
    {
        CStatement clear(store, "DELETE FROM KWT_VERSION", false);
        clear.Run();
    }
    {
        CStatement row(store, "INSERT INTO KWT_VERSION (database_version, sdk_version, create_time) VALUES (?, ?, ?)",
                       false);
        row.BindText(1, storeschema::kNewestVersion);
        row.BindText(2, storeschema::kNewestSdkVersion);
        // Whole seconds times 1000, as the version row records it.
        row.BindInt(3, static_cast<int64_t>(Kestwin::NowSeconds(store.Clock())) * 1000);
        row.Run();
    }
    return messagestore::Run(store, "COMMIT");
}

// Makes the schema in a file without one, and tells whether the file has the tables
// the engine uses (Foreign: it has not; Unknown: it could not be told). Under the
// store mutex.
enum class Shape { Usable, Foreign, Unknown };
Shape ShapeOf(CMessageStore& store, sqlite3* db) {
    const std::string version = ReadVersion(store);
    if (version.empty()) {
        if (CreateNewFile(store, db)) return Shape::Usable;
        // The schema cannot be made: over tables of another shape, or for a passing
        // reason in an empty file (then the file stays).
        sqlite3_stmt* st = nullptr;
        bool hasTables = false;
        if (sqlite3_prepare_v2(db, "SELECT 1 FROM sqlite_master WHERE type = 'table'", -1, &st, nullptr) == SQLITE_OK)
            hasTables = sqlite3_step(st) == SQLITE_ROW;
        sqlite3_finalize(st);
        return hasTables ? Shape::Foreign : Shape::Unknown;
    }
    // A file of an older version (its upgrade did not run through) keeps its rows as
    // long as it has a message table; one of the newest version has every newest
    // table with at least the newest columns.
    if (version != storeschema::kNewestVersion) {
        auto message = TableColumns(db, "KWT_MESSAGE");
        if (!message) return Shape::Unknown;
        return message->empty() ? Shape::Foreign : Shape::Usable;
    }
    for (const auto& [name, columns] : NewestColumns()) {
        auto present = TableColumns(db, name);
        if (!present) return Shape::Unknown;
        for (const auto& column : columns)
            if (!present->count(column)) return Shape::Foreign;
    }
    return Shape::Usable;
}

}  // namespace

void CMessageStore::SetOpenGateForTest(std::function<void(const std::string& userId, bool opened)> gate) {
    base::MutexLock lock(openGateMutex_);
    openGate_ = std::move(gate);
}

void CMessageStore::PassOpenGate(const std::string& userId, bool opened) {
    std::function<void(const std::string&, bool)> gate;
    {
        base::MutexLock lock(openGateMutex_);
        gate = openGate_;
    }
    if (gate) gate(userId, opened);
}

int CMessageStore::Open(const char* folder, const char* userId) {
    if (!folder || !userId) return 0;
    // Made before the guard below, so its end comes after the store is let go.
    struct Gate {
        CMessageStore& store;
        const std::string userId;
        Gate(CMessageStore& s, const char* user) : store(s), userId(user) { store.PassOpenGate(userId, false); }
        ~Gate() { store.PassOpenGate(userId, true); }
    } gate(*this, userId);
    // The mutex is held across close and open: other threads never see a half-switched
    // store, and no statement runs on the old handle while it closes.
    Lock guard(*this, true);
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
    folder_ = path == ":memory:" ? std::string() : std::string(folder);

    // Taken before the file is written again: a process killed while it is open
    // leaves the file to be checked whole at the next open.
    bool closedCleanly = path != ":memory:" && CCleanClose::Take(path);
    // Opens the file as the store; false (nothing open) when it is unreadable or has
    // tables the engine cannot use.
    bool failed = false;  // a usable file that could not be read or set up just now
    auto openUsable = [&]() REQUIRES(Mutex()) {
        Opened opened = OpenFile(path, closedCleanly);
        if (!opened.db) {
            // A full disk, an I/O error, a lock or a refused permission holds the file as
            // it is: it is opened again later (the next sign-in, or the engine's retry
            // once there may be room), whole.
            if (!opened.notAStore) {
                failed = true;
                NoteOpenHeldLocked(path, opened.why);
            }
            return false;
        }
        sqlite3* db = opened.db;
        db_ = db;
        tx_.AttachLocked(db_, path);
        sameMs_.Forget();
        sqlite3_commit_hook(db_, &CMessageStore::OnCommit, this);
        sqlite3_rollback_hook(db_, &CMessageStore::OnRollback, this);
        userId_ = userId;
        {
            CJournalLock::Hold lane(JournalLock());
            fileUser_ = userId;
            PublishFileUserLocked(fileUser_);
        }
        const Shape shape = ShapeOf(*this, db_);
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
        closedCleanly = false;
        if (!openUsable()) return 0;
    }
    // A file that cannot take them (an old table form) is read without them.
    for (const char* sql : storeschema::kReadIndexSql) sqlite3_exec(db_, sql, nullptr, nullptr, nullptr);
    EnsureCountsLocked(path);
    // Messages a killed process had stored only in its journal are stored again before
    // any of them is taken as failed.
    tx_.OpenJournalLocked();
    // Results that came while another user's file was open are this file's.
    WriteHeldResultsLocked(path);
    FailSendingMessagesLocked();
    // Those spilled beside it are gone once committed (read again at the next open
    // otherwise, which writes them again alike).
    if (tx_.CommitWindowLocked() && path != ":memory:") ::unlink((path + kSpilledResultsSuffix).c_str());
    tx_.StartCheckpointsLocked();
    // An unread clear handed over before this file's first insert is bounded too.
    newestId_.store(NewestIdLocked(nullptr, 0), std::memory_order_relaxed);
    newestFile_.store(tx_.FileSerial(), std::memory_order_release);
    open_.store(true, std::memory_order_release);
    if (!heldOpen_.empty()) {
        LOG_INFO("message store: " << path << " opens again");
        heldOpen_.clear();
    }
    return 1;
}

void CMessageStore::NoteOpenHeldLocked(const std::string& path, const std::string& why) {
    // Said once for a file however often it is tried again, until it opens.
    if (heldOpen_ == path) return;
    heldOpen_ = path;
    LOG_WARN("message store: " << path << " cannot be opened now (" << why
                               << "); it is kept as it is and opened again later");
}

int CMessageStore::IsOpen() { return open_.load(std::memory_order_acquire) ? 1 : 0; }

std::string CMessageStore::UserId() {
    // Without a lock: a sender that asks whose store is open never waits for the
    // window's thread writing results and rows, nor for the sending threads.
    const std::string* user = nullptr;
    uint64_t file = 0;
    ReadFileUser(&user, &file);
    return user ? *user : std::string();
}

int CMessageStore::SaveSessionLocked(const char* sessionId) {
    CStatement st(*this,
                  "INSERT OR REPLACE INTO KWT_SESSION (target_id, category_id, session_id, session_time) "
                  "VALUES (?, 1, ?, ?)",
                  false);
    st.BindString(1, userId_);
    st.BindText(2, sessionId);
    st.BindInt(3, NowMs());
    return st.Run() ? 1 : 0;
}

int CMessageStore::Exec(const char* sql, int lock) {
    if (!sql) return 0;
    Lock guard(*this, lock != 0);
    // Held across the statement, for any AUTOINCREMENT id it may give (InsertMessage).
    CJournalLock::Hold lane(JournalLock());
    if (!db_) return 0;
    WriteQueuedLocked();
    sameMs_.Forget();
    ForgetConversationsLocked();
    return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK ? 1 : 0;
}

int CMessageStore::TableExists(const char* name) {
    CStatement st(*this, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?", true);
    st.BindText(1, name);
    return st.Step() == SQLITE_ROW ? 1 : 0;
}
