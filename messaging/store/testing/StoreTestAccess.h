// StoreTestAccess: what tests and benchmarks reach of a store that its users never may,
// raw SQL and the raw handle, to break a file on purpose or read it back behind the
// store's back, and a send result noted without the engine; each with the key that only
// this library makes (StoreTestKey.h).
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <string>

#include "messaging/store/CBoundWriter.h"
#include "messaging/store/CMessageStore.h"

class StoreTestAccess {
public:
    // Runs `sql` on the open file (under the store's lock when `lock` is 1); 1 on success.
    static int Exec(CMessageStore& store, const char* sql, int lock = 1) {
        return store.Exec(StoreTestKey(), sql, lock);
    }
    // The raw handle (null while closed), read while no thread switches files.
    static sqlite3* RawHandle(CMessageStore& store) { return store.RawHandle(StoreTestKey()); }
    // Writes the rows of the messages written ahead whose sends are answered, as the
    // window's thread does when their queue has grown by a run of rows.
    static void WriteAnsweredRows(CMessageStore& store) { store.WriteAnsweredRows(StoreTestKey()); }
    // A writer bound to `owner`, as the launcher binds a command's.
    static CBoundWriter WriterFor(CMessageStore& store, const std::string& owner) {
        return CBoundWriter(StoreTestKey(), store, owner);
    }
    // A writer of the process's store bound to `owner`, as her chat session binds one.
    static CBoundWriter WriterFor(const std::string& owner) { return WriterFor(CMessageStore::GetInstance(), owner); }
    // A send's result for `owner`'s message, as the bound writer notes it (CBoundWriter.h).
    static void NoteSendResult(CMessageStore& store, const std::string& owner, int64_t messageId, int64_t sendTime) {
        store.NoteSendResult(StoreTestKey(), owner, messageId, sendTime);
    }
};
