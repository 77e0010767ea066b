// CStatement: one prepared SQLite statement for the life of a C++ scope.
//
// A store statement (built from a CMessageStore) takes the store mutex in its
// constructor when its lock flag is set and releases it in its destructor, so a
// statement built with the flag holds the mutex for its whole life. Built without the
// flag it requires that the calling thread already holds the mutex (the store's
// multi-step operations), and aborts otherwise. Store statements are taken from the
// store's cache of prepared statements and handed back reset, so each text is
// prepared once per open file.
//
// A maintenance statement (built from a bare database handle) takes no lock and is
// finalized at the end. A statement that cannot be prepared fails at its first step.
// One thread uses a statement at a time. Whether a store statement takes the mutex
// follows a run-time flag, which clang's thread-safety analysis cannot follow: its
// constructors and destructor are left out of the analysis, and the owner check
// enforces the rule at run time instead.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/base/ThreadAnnotations.h"

struct sqlite3;
struct sqlite3_stmt;
class CMessageStore;

class CStatement {
public:
    // A statement whose text is a string literal: cached by the literal's address, so
    // taking it from the cache costs no copy of the text.
    template <size_t N>
    CStatement(CMessageStore& store, const char (&sql)[N], bool lock) : CStatement(store, sql, N - 1, lock) {}
    // A statement whose text is built at run time (lists of parameters).
    CStatement(CMessageStore& store, std::string sql, bool lock) NO_THREAD_SAFETY_ANALYSIS;
    CStatement(sqlite3* db, std::string_view sql);
    ~CStatement() NO_THREAD_SAFETY_ANALYSIS;
    CStatement(const CStatement&) = delete;
    CStatement& operator=(const CStatement&) = delete;

    // Binds a text to a 1-based parameter; a null pointer binds NULL.
    void BindText(int index, const char* text);
    void BindString(int index, std::string_view text);
    // Binds a text without copying it: the text must stay as it is until the statement
    // is reset or ends (the hot statements of a stored message, whose texts are the
    // caller's).
    void BindTextInPlace(int index, const char* text);
    void BindInt(int index, int64_t value);
    void BindNull(int index);

    // Steps once: SQLite's result code (SQLITE_ROW, SQLITE_DONE or an error).
    int Step();
    // Steps to the end; true when the statement completed (SQLITE_DONE).
    bool Run();
    // Makes the statement ready to run again with new bindings.
    void Reset();
    int LastResult() const { return result_; }

    int64_t ColumnInt(int column) const;
    bool ColumnIsNull(int column) const;
    // SQLite's storage class of a column's value (SQLITE_INTEGER ... SQLITE_NULL).
    int ColumnType(int column) const;
    // A column as text, empty for NULL. Valid until the next step or reset.
    std::string_view ColumnText(int column) const;

private:
    CStatement(CMessageStore& store, const char* literal, size_t length, bool lock) NO_THREAD_SAFETY_ANALYSIS;
    void Acquire(bool lock) NO_THREAD_SAFETY_ANALYSIS;

    CMessageStore* store_ = nullptr;
    const char* literal_ = nullptr;
    sqlite3* db_ = nullptr;
    sqlite3_stmt* stmt_ = nullptr;
    std::string sql_;
    int result_ = 0;
    bool locked_ = false;
};
