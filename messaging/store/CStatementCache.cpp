/*
 * Keeps idle statements in a stack for each text and lends each to one user at a time. Take
 * removes the statement, so a nested use of the same text finds none and prepares a second; Return
 * later stacks both.
 */
#include "messaging/store/CStatementCache.h"

#include <sqlite3.h>

#include <utility>

namespace {

sqlite3_stmt* PopIdle(std::vector<sqlite3_stmt*>& idle) {
    if (idle.empty()) return nullptr;
    sqlite3_stmt* stmt = idle.back();
    idle.pop_back();
    return stmt;
}

}  // namespace

CStatementCache::~CStatementCache() { FinalizeAll(); }

sqlite3_stmt* CStatementCache::Take(const char* literal) {
    // Compares addresses, not characters, so the pointer must stay valid and unchanged as a
    // literal's does.
    auto it = literals_.find(literal);
    return it == literals_.end() ? nullptr : PopIdle(it->second);
}

sqlite3_stmt* CStatementCache::Take(const std::string& sql) {
    auto it = texts_.find(sql);
    if (it == texts_.end()) return nullptr;
    sqlite3_stmt* stmt = PopIdle(it->second);
    // The count covers idle statements only: lending one out frees a place under kMaxTexts.
    if (stmt) --textCount_;
    return stmt;
}

void CStatementCache::Return(const char* literal, sqlite3_stmt* stmt, sqlite3* db) {
    // A statement prepared on a file that has since been closed is finalized with it.
    if (sqlite3_db_handle(stmt) != db) {
        sqlite3_finalize(stmt);
        return;
    }
    literals_[literal].push_back(stmt);
}

void CStatementCache::Return(std::string sql, sqlite3_stmt* stmt, sqlite3* db) {
    // Texts built with parameter lists vary with the list length; keep a bounded number.
    if (sqlite3_db_handle(stmt) != db || textCount_ >= kMaxTexts) {
        sqlite3_finalize(stmt);
        return;
    }
    texts_[std::move(sql)].push_back(stmt);
    ++textCount_;
}

// SQLite does not fully close a connection while statements on it remain. Those lent out are not
// in the maps and are judged by Return.
void CStatementCache::FinalizeAll() {
    for (auto& entry : literals_)
        for (sqlite3_stmt* stmt : entry.second) sqlite3_finalize(stmt);
    for (auto& entry : texts_)
        for (sqlite3_stmt* stmt : entry.second) sqlite3_finalize(stmt);
    literals_.clear();
    texts_.clear();
    textCount_ = 0;
}
