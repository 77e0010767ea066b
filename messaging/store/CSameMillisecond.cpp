/*
 * Answers whether a message is already stored by comparing it with a copy of the rows that share
 * its target, type and send time. IsDuplicate reuses the copy or has Read load it, and goes to the
 * SQL query when Read gives up. After a write, Inserted and Unchanged pass through Follow, which
 * moves the copy on to the new change count, so the next check under the same key reads no rows.
 * Callers take the change count before their write and report right after it.
 */
#include "messaging/store/CSameMillisecond.h"

#include <sqlite3.h>

#include <cstring>
#include <string_view>
#include <utility>

#include "messaging/store/CMessageInsert.h"
#include "messaging/store/CMessageStore.h"
#include "messaging/store/CStatement.h"

bool CSameMillisecond::IsDuplicate(CMessageStore& store, sqlite3* db, bool direction, const char* content,
                                   int64_t sendTime, const char* senderId, const char* targetId, int32_t type) {
    // The caller holds the store mutex: FindDuplicate's statement goes without the lock.
    auto asSql = [&] { return store.FindDuplicate(direction, content, sendTime, senderId, targetId, type) != 0; };
    // A null target has no place in targetId_. The copy is dropped too, because the single-row
    // Inserted appends without checking the key and would file this message under the former one.
    if (!db || !targetId) {
        valid_ = false;
        return asSql();
    }
    const int64_t changes = sqlite3_total_changes64(db);
    // Taken before the rows are read: a Forget that arrives during Read leaves seen_ behind
    // epoch_, and the next call reads again.
    const uint64_t epoch = epoch_.load(std::memory_order_relaxed);
    const bool right = valid_ && changes_ == changes && seen_ == epoch && sendTime_ == sendTime && type_ == type &&
                       targetId_ == targetId;
    if (!right) {
        // Cleared before the key changes, so a Read that fails halfway leaves no partial rows in
        // use.
        valid_ = false;
        targetId_ = targetId;
        type_ = type;
        sendTime_ = sendTime;
        changes_ = changes;
        seen_ = epoch;
        if (!Read(store)) return asSql();
        valid_ = true;
    }
    // As SQL's IS: equal texts, or both null.
    auto is = [](const std::optional<std::string>& stored, const char* given, size_t length) {
        // A stored empty text does not match a null argument, nor a stored null an empty one.
        return stored ? given && std::string_view(*stored) == std::string_view(given, length) : !given;
    };
    const size_t contentLength = content ? std::strlen(content) : 0;
    const size_t senderLength = senderId ? std::strlen(senderId) : 0;
    for (const Row& row : rows_)
        if (row.direction == (direction ? 1 : 0) && is(row.content, content, contentLength) &&
            is(row.senderId, senderId, senderLength))
            return true;
    return false;
}

bool CSameMillisecond::Read(CMessageStore& store) {
    rows_.clear();
    CStatement st(store,
                  "SELECT content, sender_id, message_direction FROM KWT_MESSAGE WHERE target_id = ? AND "
                  "category_id = ? AND send_time = ?",
                  false);
    // The binding points into targetId_, which must not change while st lives.
    st.BindTextInPlace(1, targetId_.c_str());
    st.BindInt(2, type_);
    st.BindInt(3, sendTime_);
    int rc;
    while ((rc = st.Step()) == SQLITE_ROW) {
        // Values stored as something else than text (or, for the direction, an
        // integer) compare in SQL by their type too; such rows are left to SQL.
        auto text = [&](int column, std::optional<std::string>* out) {
            const int kind = st.ColumnType(column);
            if (kind == SQLITE_NULL) return true;
            if (kind != SQLITE_TEXT) return false;
            *out = std::string(st.ColumnText(column));
            return true;
        };
        Row row;
        if (!text(0, &row.content) || !text(1, &row.senderId) || st.ColumnType(2) != SQLITE_INTEGER) return false;
        row.direction = st.ColumnInt(2);
        rows_.push_back(std::move(row));
    }
    // An error partway through would leave rows out, and a missing row would pass for "not
    // stored"; only a completed read counts.
    return rc == SQLITE_DONE;
}

void CSameMillisecond::Inserted(sqlite3* db, int64_t changesBefore, bool direction, const char* content,
                                const char* senderId) {
    // Valid, the rows hold the inserted message's key: IsDuplicate just read them.
    if (!valid_) return;
    const Row row = RowOf(direction, content, senderId);
    Follow(db, changesBefore, std::span(&row, 1));
}

void CSameMillisecond::Inserted(sqlite3* db, int64_t changesBefore, std::span<const CMessageInsert* const> rows) {
    if (!valid_) return;
    std::vector<Row> under;
    // Of ten messages with three under the kept key, three rows are appended, yet Follow takes the
    // change count after all ten.
    for (const CMessageInsert* row : rows)
        if (row->sendTime == sendTime_ && row->conversationType == type_ && row->targetId && targetId_ == row->targetId)
            under.push_back(RowOf(row->direction, row->content, row->senderId));
    Follow(db, changesBefore, under);
}

void CSameMillisecond::Unchanged(sqlite3* db, int64_t changesBefore) { Follow(db, changesBefore, {}); }

CSameMillisecond::Row CSameMillisecond::RowOf(bool direction, const char* content, const char* senderId) {
    Row row;
    if (content) row.content = content;
    if (senderId) row.senderId = senderId;
    row.direction = direction ? 1 : 0;
    return row;
}

void CSameMillisecond::Follow(sqlite3* db, int64_t changesBefore, std::span<const Row> inserted) {
    if (!valid_) return;
    // Equal counts prove that nothing was written between the last check and this write. With
    // changes_ at 100 and changesBefore at 100, one inserted row moves changes_ to 101, which the
    // next IsDuplicate expects; a changesBefore of 102 drops the copy.
    if (changes_ != changesBefore || seen_ != epoch_.load(std::memory_order_relaxed)) {
        valid_ = false;
        return;
    }
    rows_.insert(rows_.end(), inserted.begin(), inserted.end());
    changes_ = sqlite3_total_changes64(db);
}
