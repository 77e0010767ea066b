// CStatementCache: the idle prepared statements of the message store's open file, so
// that each statement text is prepared once per file. A statement whose text is a
// string literal is kept by the literal's address (taking it back costs no copy of
// the text); one whose text is built at run time (lists of parameters) by its text,
// up to kMaxTexts of them. The store owns one and CStatement takes from and returns to
// it; it is guarded by the store mutex, and so called by one thread at a time.
#pragma once

#include <cstddef>
#include <string>
#include <unordered_map>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

class CStatementCache {
public:
    // Statements with run-time texts kept; beyond this they are finalized instead.
    static constexpr size_t kMaxTexts = 256;

    CStatementCache() = default;
    ~CStatementCache();
    CStatementCache(const CStatementCache&) = delete;
    CStatementCache& operator=(const CStatementCache&) = delete;

    // An idle statement of the text, or null when there is none.
    sqlite3_stmt* Take(const char* literal);
    sqlite3_stmt* Take(const std::string& sql);
    // Keeps a statement (reset, its bindings cleared) for the next use of its text;
    // one prepared on another connection than `db` (a file since closed) is
    // finalized instead.
    void Return(const char* literal, sqlite3_stmt* stmt, sqlite3* db);
    void Return(std::string sql, sqlite3_stmt* stmt, sqlite3* db);
    // Finalizes every statement kept (before their file is closed).
    void FinalizeAll();

private:
    std::unordered_map<const char*, std::vector<sqlite3_stmt*>> literals_;
    std::unordered_map<std::string, std::vector<sqlite3_stmt*>> texts_;
    size_t textCount_ = 0;
};
