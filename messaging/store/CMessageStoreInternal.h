// CMessageStoreInternal: what the store's source files share and nothing else uses:
// the scoped store locks, the count change of an insert, and the small helpers for
// building statements and handing out arrays. Included only by CMessageStore*.cpp; the
// thread rules are the store's.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "messaging/store/CMessageInsert.h"
#include "messaging/store/CMessageJournal.h"
#include "messaging/store/CMessageStore.h"
#include "messaging/store/CStatement.h"
#include "messaging/wire/ConversationType.h"

namespace messagestore {

// The conversation types of public services, whose messages are never written ahead.
inline bool IsPublicService(int32_t type) {
    return type == ConversationType::kAppPublicService || type == ConversationType::kPublicService;
}

// "?,?,?" for an IN list of `count` values.
inline std::string Placeholders(size_t count) {
    std::string text;
    for (size_t i = 0; i < count; ++i) text += i ? ",?" : "?";
    return text;
}

// A code as SQL text, for statements that name the engine's numbers.
inline std::string Sql(int value) { return std::to_string(value); }

// "(7, 8)": the public-service conversation types as an SQL list.
inline const std::string kPublicServiceTypesSql =
    "(" + Sql(ConversationType::kAppPublicService) + ", " + Sql(ConversationType::kPublicService) + ")";

// Moves the rows into an array allocated for the caller to release with array delete.
template <typename T>
T* HandOut(std::vector<T>& rows) {
    T* array = new T[rows.size()];
    for (size_t i = 0; i < rows.size(); ++i) array[i] = std::move(rows[i]);
    return array;
}

// Runs a statement without parameters (BEGIN, COMMIT, a savepoint) prepared once per
// file, under the store's lock held by the caller; true when it ran through.
template <size_t N>
bool Run(CMessageStore& store, const char (&sql)[N]) {
    CStatement statement(store, sql, false);
    return statement.Run();
}

// A stored message's insert: its columns, then the values of one row (read_status
// starts at 0), bound by BindMessageRow.
#define KW_INSERT_MESSAGE                                                                                  \
    "INSERT INTO KWT_MESSAGE (target_id, category_id, clazz_name, sender_id, content, message_direction, " \
    "read_status, "                                                                                        \
    "send_status, receive_time, send_time, extra_column1, extra_column4, extra_column6, id) VALUES "
#define KW_INSERT_MESSAGE_ROW "(?, ?, ?, ?, ?, ?, 0, ?, ?, ?, ?, ?, ?, ?)"
inline constexpr int kMessageRowValues = 13;

// Binds the values of the message row (as CMessageStore::AsStoredLocked gives it) that
// follow parameter `first` (0 for the first row); its texts stay the caller's.
void BindMessageRow(CStatement& insert, int first, const CMessageInsert& row);

// The journal record of a message stored under `id`, and the insert a record makes
// (CMessageStore.cpp).
CMessageJournal::Record RecordOf(const CMessageInsert& message, int64_t id);
CMessageInsert InsertOf(const CMessageJournal::Record& record);
// A message's conversation and content as one number: equal for a repeat of it
// (CMessageStoreAhead.cpp, for the lane).
uint64_t LaneKey(const CMessageInsert& message);

}  // namespace messagestore

// The count change of one conversation that the inserts of a stored-message savepoint
// made, written before its release.
struct CMessageStoreState::CountChange {
    std::string targetId;
    int32_t type;
    int64_t unread;
    int64_t unseen;
    int64_t latestId;
};

// Holds the store mutex for a scope when `lock` is set; otherwise requires that the
// calling thread already holds it (checked at run time by the owner check). Either way
// the mutex is held in the scope, which is what the analysis is told; a caller that
// the analysis knows holds the mutex passes no flag, it calls the `Locked` form.
class SCOPED_CAPABILITY CMessageStore::Lock {
public:
    Lock(CMessageStore& store, bool lock) ACQUIRE(store.Mutex()) : store_(store), locked_(lock) { Take(); }
    ~Lock() RELEASE() { Let(); }
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

private:
    // The lock follows a run-time flag, which the analysis cannot follow.
    void Take() NO_THREAD_SAFETY_ANALYSIS {
        if (locked_)
            store_.Mutex().lock();
        else
            store_.Mutex().AssertHeld("an operation called without the lock flag");
    }
    void Let() NO_THREAD_SAFETY_ANALYSIS {
        if (locked_) store_.Mutex().unlock();
    }

    CMessageStore& store_;
    bool locked_;
};

// Holds the store mutex for a write whose statements read nothing that deferred work
// changes (a stored message: its duplicate check and conversation upkeep read no send
// result), leaving that work to the next holder or the commit window's thread.
class SCOPED_CAPABILITY CMessageStore::WriteLock {
public:
    explicit WriteLock(CMessageStore& store) ACQUIRE(store.Mutex()) : store_(store) {
        store_.Mutex().LockLeavingDeferred();
    }
    ~WriteLock() RELEASE() { store_.Mutex().UnlockLeavingDeferred(); }
    WriteLock(const WriteLock&) = delete;
    WriteLock& operator=(const WriteLock&) = delete;

private:
    CMessageStore& store_;
};

// Holds the store mutex for a write that commits on its own (a received batch): the
// work deferred before it runs as it is taken, and the work deferred while it is held
// is left as it lets go, for the holder that commits it to run after that commit
// (CStoreTransactions::AwaitDurable), so the commit holds the write alone.
class SCOPED_CAPABILITY CMessageStore::OwnCommitLock {
public:
    explicit OwnCommitLock(CMessageStore& store) ACQUIRE(store.Mutex()) : store_(store) { store_.Mutex().lock(); }
    ~OwnCommitLock() RELEASE() { store_.Mutex().UnlockLeavingDeferred(); }
    OwnCommitLock(const OwnCommitLock&) = delete;
    OwnCommitLock& operator=(const OwnCommitLock&) = delete;

private:
    CMessageStore& store_;
};
