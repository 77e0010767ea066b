// The store's per-conversation counts for a file opened without them (made before the
// store kept them): counted on a thread of its own, through a connection of its own,
// while the store goes on. See "Counts of an older file" in CMessageStore.h.
#include <sqlite3.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "messaging/engine/CMessageStore.h"
#include "messaging/engine/CMessageStoreInternal.h"
#include "messaging/engine/CStatement.h"
#include "messaging/engine/StoreSchema.h"
#include "platform/base/Log.h"

namespace {

// The connection's own counts table while the file is counted: the file's form, as a
// temporary table, which hides the file's name from the store's statements.
const std::string& TemporaryCountsSql() {
    static const std::string* sql = new std::string(std::string("CREATE TEMP ") + (storeschema::kCountsSql + 7));
    return *sql;
}

// Notes the conversations whose messages change while the file is counted: their
// counts are taken again once the file's are in.
constexpr const char* kNoteChangesSql[] = {
    "CREATE TEMP TABLE kwt_changed (target_id TEXT, category_id INTEGER, UNIQUE (target_id, category_id))",
    "CREATE TEMP TRIGGER kwt_changed_insert AFTER INSERT ON main.KWT_MESSAGE WHEN NEW.target_id IS NOT NULL AND "
    "NEW.category_id IS NOT NULL BEGIN INSERT OR IGNORE INTO kwt_changed VALUES (NEW.target_id, NEW.category_id); "
    "END",
    "CREATE TEMP TRIGGER kwt_changed_update AFTER UPDATE OF target_id, category_id, extra_column1, read_status ON "
    "main.KWT_MESSAGE BEGIN INSERT OR IGNORE INTO kwt_changed SELECT OLD.target_id, OLD.category_id WHERE "
    "OLD.target_id IS NOT NULL AND OLD.category_id IS NOT NULL; INSERT OR IGNORE INTO kwt_changed SELECT "
    "NEW.target_id, NEW.category_id WHERE NEW.target_id IS NOT NULL AND NEW.category_id IS NOT NULL; END",
    "CREATE TEMP TRIGGER kwt_changed_delete AFTER DELETE ON main.KWT_MESSAGE WHEN OLD.target_id IS NOT NULL AND "
    "OLD.category_id IS NOT NULL BEGIN INSERT OR IGNORE INTO kwt_changed VALUES (OLD.target_id, OLD.category_id); "
    "END",
};
constexpr const char* kForgetChangesSql[] = {
    "DROP TRIGGER temp.kwt_changed_insert",
    "DROP TRIGGER temp.kwt_changed_update",
    "DROP TRIGGER temp.kwt_changed_delete",
    "DROP TABLE temp.kwt_changed",
};

// The same after a start that stopped half way, and the counts table with them.
constexpr const char* kForgetAnyChangesSql[] = {
    "DROP TRIGGER IF EXISTS temp.kwt_changed_insert", "DROP TRIGGER IF EXISTS temp.kwt_changed_update",
    "DROP TRIGGER IF EXISTS temp.kwt_changed_delete", "DROP TABLE IF EXISTS temp.kwt_changed",
    "DROP TABLE IF EXISTS temp.KWT_COUNTS",
};

bool RunSql(sqlite3* db, const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

}  // namespace

bool CMessageStore::EnsureCountsLocked(const std::string& path) {
    {
        CStatement exists(*this, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'KWT_COUNTS'", false);
        if (exists.Step() == SQLITE_ROW) return true;
    }
    // A file in memory has no other connection to count it; a small one is counted in
    // less time than a thread takes to start: counted here, made and filled in one
    // transaction.
    bool small = path == ":memory:";
    if (!small && !countsGate_) {
        CStatement newest(*this, "SELECT IFNULL(MAX(id), 0) FROM KWT_MESSAGE", false);
        small = newest.Step() == SQLITE_ROW && newest.ColumnInt(0) < kCountInBackgroundFrom;
    }
    if (small) {
        if (!messagestore::Run(*this, "BEGIN")) return false;
        if (RunSql(db_, storeschema::kCountsSql) && RunSql(db_, storeschema::kCountsFillSql) &&
            messagestore::Run(*this, "COMMIT"))
            return true;
        messagestore::Run(*this, "ROLLBACK");
        return false;
    }
    return StartCountingLocked(path);
}

bool CMessageStore::StartCountingLocked(const std::string& path) {
    bool ok = RunSql(db_, TemporaryCountsSql().c_str());
    for (const char* sql : kNoteChangesSql) ok = ok && RunSql(db_, sql);
    if (!ok) {
        // An old table form without the columns counted: the file is read without counts.
        LOG_WARN("message store: cannot count " << path << ": " << sqlite3_errmsg(db_));
        for (const char* sql : kForgetAnyChangesSql) RunSql(db_, sql);
        return false;
    }
    counting_ = true;
    {
        base::MutexLock lock(countsMutex_);
        countsStop_ = false;
        countsHandedOver_ = false;
    }
    countingThread_ = std::thread(&CMessageStore::CountFile, this, path);
    return true;
}

void CMessageStore::CountFile(std::string path) {
    if (countsGate_) countsGate_(false);
    // Read in one statement, in one read transaction of the file: the store's writes
    // go on meanwhile (the log keeps readers apart from the writer).
    std::vector<FilledCount> counts;
    bool read = false;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
        bool stop;
        {
            base::MutexLock lock(countsMutex_);
            stop = countsStop_;
            if (!stop) countsDb_ = db;
        }
        if (!stop) {
            sqlite3_busy_timeout(db, 2000);
            RunSql(db, "PRAGMA cache_size=-16384;");
            sqlite3_stmt* st = nullptr;
            int rc = sqlite3_prepare_v2(db, storeschema::kCountsSelectSql, -1, &st, nullptr);
            if (rc == SQLITE_OK)
                while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
                    FilledCount& c = counts.emplace_back();
                    c.targetId = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
                    c.type = sqlite3_column_int(st, 1);
                    c.unread = sqlite3_column_int64(st, 2);
                    c.unseen = sqlite3_column_int64(st, 3);
                    if (sqlite3_column_type(st, 4) != SQLITE_NULL) c.latestId = sqlite3_column_int64(st, 4);
                }
            read = rc == SQLITE_DONE;
            sqlite3_finalize(st);
            base::MutexLock lock(countsMutex_);
            countsDb_ = nullptr;
        }
    }
    sqlite3_close(db);
    if (countsGate_) countsGate_(true);
    {
        base::MutexLock lock(countsMutex_);
        if (countsStop_) return;
        if (read) countsHanded_ = std::make_unique<std::vector<FilledCount>>(std::move(counts));
        countsHandedOver_ = true;
    }
    countsCounted_.notify_all();
}

bool CMessageStore::TakeCountsLocked() {
    if (!counting_) return true;
    if (!db_) return false;
    std::unique_ptr<std::vector<FilledCount>> counts;
    {
        base::MutexLock lock(countsMutex_);
        if (!countsHandedOver_) return false;
        counts = std::move(countsHanded_);
    }
    if (countingThread_.joinable()) countingThread_.join();  // it has handed over: ending
    // Written in a transaction of their own, after what the commit window holds.
    if (!tx_.CommitWindowLocked()) return false;
    std::vector<std::pair<std::string, int32_t>> changed;
    {
        CStatement notes(*this, "SELECT target_id, category_id FROM temp.kwt_changed", false);
        while (notes.Step() == SQLITE_ROW) changed.emplace_back(notes.ColumnText(0), int32_t(notes.ColumnInt(1)));
        if (notes.LastResult() != SQLITE_DONE) return false;
    }
    // The file's table comes with every count, or not at all.
    const bool written = CountedLocked([&]() REQUIRES(Mutex()) {
        bool ok = RunSql(db_, "DROP TABLE temp.KWT_COUNTS") && RunSql(db_, storeschema::kCountsSql);
        if (ok && counts) {
            CStatement row(*this,
                           "INSERT OR REPLACE INTO KWT_COUNTS (target_id, category_id, unread_count, unseen_count, "
                           "latest_id) VALUES (?, ?, ?, ?, ?)",
                           false);
            for (const FilledCount& c : *counts) {
                row.BindString(1, c.targetId);
                row.BindInt(2, c.type);
                row.BindInt(3, c.unread);
                row.BindInt(4, c.unseen);
                if (c.latestId)
                    row.BindInt(5, *c.latestId);
                else
                    row.BindNull(5);
                ok = ok && row.Run();
                row.Reset();
            }
        } else if (ok) {
            // The counting thread could not read the file: counted here after all.
            ok = RunSql(db_, storeschema::kCountsFillSql);
        }
        for (const auto& [target, type] : changed) ok = ok && RecountLocked(target.c_str(), type);
        for (const char* sql : kForgetChangesSql) ok = ok && RunSql(db_, sql);
        return ok;
    });
    if (written) {
        counting_ = false;
        return true;
    }
    // The reads go on through the messages' indexes; the file is counted again at its
    // next open.
    LOG_WARN(
        "message store: the counts of an older file could not be written; they are counted again at its next open");
    base::MutexLock lock(countsMutex_);
    countsHandedOver_ = false;
    return false;
}

void CMessageStore::StopCountingLocked() {
    if (countingThread_.joinable()) {
        {
            base::MutexLock lock(countsMutex_);
            countsStop_ = true;
            if (countsDb_) sqlite3_interrupt(countsDb_);
        }
        countsCounted_.notify_all();
        countingThread_.join();
    }
    base::MutexLock lock(countsMutex_);
    countsHanded_.reset();
    countsHandedOver_ = false;
    counting_ = false;
}

void CMessageStore::WaitForCountsForTest() {
    {
        Lock guard(*this, true);
        if (!counting_) return;
    }
    {
        base::MutexLock lock(countsMutex_);
        while (!countsHandedOver_ && !countsStop_) lock.Wait(countsCounted_);
    }
    Lock guard(*this, true);
    TakeCountsLocked();
}
