// CSameMillisecond: the messages stored under one conversation and send time, kept in
// memory for the store's duplicate check of the next message stored in the same
// millisecond: at full rate some tens share one, and SQLite would read every earlier
// one's row for each. The rows kept are right within one transaction (no other
// connection can write meanwhile) while no row has changed but by the store's own
// inserts and count updates, which it follows (SQLite's count of changed rows is what
// it was when they were last right). Anything else that may change rows has them read
// again: a transaction's end (SQLite's commit and rollback hooks), a savepoint rolled
// back, the store's free SQL, a file opened or closed (Forget). The answer is always
// the SQL's (CMessageStore::FindDuplicate).
//
// Part of CMessageStore, which owns one. Called under the store mutex, but Forget,
// which any thread may call (SQLite's hooks).
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

struct sqlite3;
struct CMessageInsert;
class CMessageStore;

class CSameMillisecond {
public:
    // Whether the message that (direction, content, sendTime, senderId, targetId, type)
    // describes is stored in `store`'s file `db`; the rows of its key are read when
    // those kept are not right, and kept for this key only.
    bool IsDuplicate(CMessageStore& store, sqlite3* db, bool direction, const char* content, int64_t sendTime,
                     const char* senderId, const char* targetId, int32_t type);
    // After the store's own insert of a message under the key last checked, SQLite's
    // count of changed rows being `changesBefore` before it.
    void Inserted(sqlite3* db, int64_t changesBefore, bool direction, const char* content, const char* senderId);
    // After the store's own insert of these messages in one statement, under any keys.
    void Inserted(sqlite3* db, int64_t changesBefore, std::span<const CMessageInsert* const> rows);
    // After the store's own write that changed no message (the counts).
    void Unchanged(sqlite3* db, int64_t changesBefore);
    // The rows kept may be wrong from now on.
    void Forget() { epoch_.fetch_add(1, std::memory_order_relaxed); }

private:
    struct Row {
        std::optional<std::string> content;
        std::optional<std::string> senderId;
        int64_t direction = 0;
    };
    static Row RowOf(bool direction, const char* content, const char* senderId);
    // Reads the rows under the key; false when one holds values the comparison in
    // memory could not tell apart as SQL does (then the rows are not used).
    bool Read(CMessageStore& store);
    // The rows after the store's own write of `inserted` (rows under the key):
    // still right when they were right before.
    void Follow(sqlite3* db, int64_t changesBefore, std::span<const Row> inserted);

    bool valid_ = false;
    std::string targetId_;
    int32_t type_ = 0;
    int64_t sendTime_ = 0;
    std::vector<Row> rows_;
    int64_t changes_ = 0;  // sqlite3_total_changes64 when the rows were last right
    uint64_t seen_ = 0;    // epoch_ then
    std::atomic<uint64_t> epoch_{0};
};
