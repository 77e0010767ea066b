// Counts of an older file: the store's per-conversation counts (KWT_COUNTS) for a file
// opened without them, made before the store kept them. A file opened without its
// counts table gets it only once every count is in it. A small one is counted at
// open; a large one after: meanwhile the store's own statements keep their counts
// in a temporary table of this connection that hides the file's name, which no
// read trusts (the list, the badge total and the newest page's read check count
// through the messages' indexes instead), and every conversation whose messages
// change is noted. The counting thread (CCountingThread) counts the file and hands
// the counts over; the next read that would trust them (TakeCountsLocked) writes
// them into the file's new table, with the conversations noted meanwhile counted
// again, in a transaction of their own. Sign-in and the chat go on meanwhile.
#include <sqlite3.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "messaging/store/CMessageStore.h"
#include "messaging/store/CMessageStoreInternal.h"
#include "messaging/store/CStatement.h"
#include "messaging/store/StoreSchema.h"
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
    if (!small && !counter_.HasGate()) {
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
    counter_.Start(path);
    return true;
}

bool CMessageStore::TakeCountsLocked() {
    if (!counting_) return true;
    if (!db_) return false;
    if (!counter_.HandedOver()) return false;
    // Written in a transaction of their own, after what the commit window holds. The
    // counts are taken only once nothing stands in the way of writing them, so a
    // commit that fails (a full disk) leaves them handed over for the next read.
    if (!tx_.CommitWindowLocked()) return false;
    std::vector<std::pair<std::string, int32_t>> changed;
    {
        CStatement notes(*this, "SELECT target_id, category_id FROM temp.kwt_changed", false);
        while (notes.Step() == SQLITE_ROW) changed.emplace_back(notes.ColumnText(0), int32_t(notes.ColumnInt(1)));
        if (notes.LastResult() != SQLITE_DONE) return false;
    }
    std::unique_ptr<CCountingThread::Counts> counts;
    if (!counter_.Take(&counts)) return false;
    // The file's table comes with every count, or not at all.
    const bool written = CountedLocked([&]() REQUIRES(Mutex()) {
        bool ok = RunSql(db_, "DROP TABLE temp.KWT_COUNTS") && RunSql(db_, storeschema::kCountsSql);
        if (ok && counts) {
            CStatement row(*this,
                           "INSERT OR REPLACE INTO KWT_COUNTS (target_id, category_id, unread_count, unseen_count, "
                           "latest_id) VALUES (?, ?, ?, ?, ?)",
                           false);
            for (const CCountingThread::Count& c : *counts) {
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
    return false;
}

void CMessageStore::StopCountingLocked() {
    counter_.Stop();
    counting_ = false;
}

void CMessageStore::WaitForCountsForTest() {
    {
        Lock guard(*this, true);
        if (!counting_) return;
    }
    counter_.Wait();
    Lock guard(*this, true);
    TakeCountsLocked();
}
