/*
 * Runs SQLite statements so that a failed prepare needs no check of its own: binds do nothing,
 * Step gives SQLITE_MISUSE and columns read as empty. A store statement goes from mutex to handle
 * to cached or fresh statement, and its destructor undoes this in reverse. Callers bind, step and
 * then read columns, and tell a failure from an empty result only by the code of Step or Run.
 */
#include "messaging/store/CStatement.h"

#include <sqlite3.h>

#include "messaging/store/CMessageStore.h"

CStatement::CStatement(CMessageStore& store, const char* literal, size_t length, bool lock)
    : store_(&store), literal_(literal), locked_(lock) {
    // Comes first because the cache and the store's handle are used under the mutex. With no file
    // open the constructor stops after this, still holding the lock until the destructor.
    Acquire(lock);
    if (!db_) return;
    stmt_ = store.statements_.Take(literal);
    if (!stmt_ && sqlite3_prepare_v2(db_, literal, static_cast<int>(length), &stmt_, nullptr) != SQLITE_OK) {
        sqlite3_finalize(stmt_);
        stmt_ = nullptr;
    }
}

CStatement::CStatement(CMessageStore& store, std::string sql, bool lock)
    : store_(&store), sql_(std::move(sql)), locked_(lock) {
    Acquire(lock);
    if (!db_) return;
    // The parameter has been moved from, so the member is used; it later serves as the cache key
    // in the destructor.
    stmt_ = store.statements_.Take(sql_);
    if (!stmt_ && sqlite3_prepare_v2(db_, sql_.data(), static_cast<int>(sql_.size()), &stmt_, nullptr) != SQLITE_OK) {
        sqlite3_finalize(stmt_);
        stmt_ = nullptr;
    }
}

void CStatement::Acquire(bool lock) {
    if (lock)
        store_->Mutex().lock();
    else
        store_->Mutex().AssertHeld("an inner statement");
    db_ = store_->db_;
}

// store_ stays null here, which is how the destructor knows to finalize instead of using the
// cache.
CStatement::CStatement(sqlite3* db, std::string_view sql) : db_(db), sql_(sql) {
    if (db_ && sqlite3_prepare_v2(db_, sql_.data(), static_cast<int>(sql_.size()), &stmt_, nullptr) != SQLITE_OK) {
        sqlite3_finalize(stmt_);
        stmt_ = nullptr;
    }
    if (stmt_) sqlite3_reset(stmt_);
}

CStatement::~CStatement() {
    if (stmt_) {
        if (store_) {
            // Bindings made in place point at the caller's memory, so they must be gone before the
            // statement waits in the cache.
            sqlite3_reset(stmt_);
            sqlite3_clear_bindings(stmt_);
            if (literal_)
                store_->statements_.Return(literal_, stmt_, store_->db_);
            else
                store_->statements_.Return(std::move(sql_), stmt_, store_->db_);
        } else {
            sqlite3_finalize(stmt_);
        }
    }
    // Last, since returning the statement changes the cache that this mutex guards.
    if (locked_) store_->Mutex().unlock();
}

namespace {

// A NUL-terminated text, or NULL for a null pointer; `how` says whether SQLite copies it.
void BindCText(sqlite3_stmt* stmt, int index, const char* text, sqlite3_destructor_type how) {
    if (!stmt) return;
    if (text)
        sqlite3_bind_text(stmt, index, text, -1, how);
    else
        sqlite3_bind_null(stmt, index);
}

}  // namespace

void CStatement::BindText(int index, const char* text) { BindCText(stmt_, index, text, SQLITE_TRANSIENT); }

void CStatement::BindTextInPlace(int index, const char* text) { BindCText(stmt_, index, text, SQLITE_STATIC); }

void CStatement::BindString(int index, std::string_view text) {
    // A default string_view has a null data pointer, which SQLite would bind as NULL; the "" keeps
    // it an empty text.
    if (stmt_)
        sqlite3_bind_text(stmt_, index, text.data() ? text.data() : "", static_cast<int>(text.size()),
                          SQLITE_TRANSIENT);
}

void CStatement::BindInt(int index, int64_t value) {
    if (stmt_) sqlite3_bind_int64(stmt_, index, value);
}

void CStatement::BindNull(int index) {
    if (stmt_) sqlite3_bind_null(stmt_, index);
}

int CStatement::Step() {
    result_ = stmt_ ? sqlite3_step(stmt_) : SQLITE_MISUSE;
    return result_;
}

bool CStatement::Run() {
    while (Step() == SQLITE_ROW) {
    }
    return result_ == SQLITE_DONE;
}

void CStatement::Reset() {
    if (stmt_) {
        // sqlite3_reset alone keeps the bindings, and a parameter not bound again would carry over
        // the previous run's value.
        sqlite3_reset(stmt_);
        sqlite3_clear_bindings(stmt_);
    }
}

int64_t CStatement::ColumnInt(int column) const { return stmt_ ? sqlite3_column_int64(stmt_, column) : 0; }

bool CStatement::ColumnIsNull(int column) const { return !stmt_ || sqlite3_column_type(stmt_, column) == SQLITE_NULL; }

int CStatement::ColumnType(int column) const { return stmt_ ? sqlite3_column_type(stmt_, column) : SQLITE_NULL; }

std::string_view CStatement::ColumnText(int column) const {
    if (!stmt_) return {};
    auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
    if (!text) return {};
    // The byte count is asked after the text, so it measures the UTF-8 form just produced and
    // includes embedded NULs.
    return std::string_view(text, static_cast<size_t>(sqlite3_column_bytes(stmt_, column)));
}
