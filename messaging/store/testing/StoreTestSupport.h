// Helpers shared by the message store tests: a temporary folder, fixture files built
// from the SQL texts in testdata/, and one-value queries on a raw handle. Test code only.
#pragma once

#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>

#include "messaging/store/CMessageJournal.h"
#include "messaging/store/CMessageStore.h"
#include "messaging/store/CStoreWriter.h"
#include "platform/base/testing/TestDir.h"

namespace storetest {

namespace fs = std::filesystem;

// A private temporary folder for a test's store files (removed with its contents).
class TempDir : public base::TestDir {
public:
    std::string str() const { return path().string(); }
};

inline fs::path TestDataDir() {
    if (const char* source = std::getenv("CUBBY_SOURCE_DIR")) return fs::path(source) / "messaging/store/testdata";
    return fs::path(__FILE__).parent_path().parent_path() / "testdata";
}

inline std::string ReadFile(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Builds a database file at `file` from testdata/<sqlName>. True on success.
inline bool BuildFixture(const fs::path& file, const std::string& sqlName) {
    std::string sql = ReadFile(TestDataDir() / sqlName);
    if (sql.empty()) return false;
    fs::create_directories(file.parent_path());
    sqlite3* db = nullptr;
    bool ok = sqlite3_open(file.string().c_str(), &db) == SQLITE_OK &&
              sqlite3_exec(db, ("BEGIN;" + sql + ";COMMIT;").c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

// Runs one of the writer's operations, through the store's one door for the writes
// (CMessageStore::Write), as the user whose file is open, and returns its result (a
// value-initialised one when no file is open): AsOwner(store, &CStoreWriter::SetSyncTime, 500).
template <typename R, typename... P>
R AsOwner(CMessageStore& store, R (CStoreWriter::*write)(P...), std::type_identity_t<P>... args) {
    if constexpr (std::is_void_v<R>) {
        store.Write(store.UserId(), [&](CStoreWriter& writer) { (writer.*write)(args...); });
    } else {
        R result{};
        store.Write(store.UserId(), [&](CStoreWriter& writer) { result = (writer.*write)(args...); });
        return result;
    }
}

// The first column of the first row as an integer (0 when there is no row; -999 on error).
inline int64_t QueryInt(sqlite3* db, const std::string& sql) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) return -999;
    int64_t value = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int64(st, 0) : 0;
    sqlite3_finalize(st);
    return value;
}

// The first column of the first row as text ("" when there is no row or it is NULL).
inline std::string QueryText(sqlite3* db, const std::string& sql) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) return "<error>";
    std::string value;
    if (sqlite3_step(st) == SQLITE_ROW && sqlite3_column_text(st, 0))
        value = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    sqlite3_finalize(st);
    return value;
}

// Opens a file for checks; closed by the destructor. A file the store is writing can be
// locked for a moment, so a check waits for it as the store's own connections do.
class Db {
public:
    explicit Db(const fs::path& file) {
        sqlite3_open_v2(file.string().c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr);
        sqlite3_busy_timeout(db_, 5000);
    }
    ~Db() { sqlite3_close(db_); }
    sqlite3* get() const { return db_; }
    int64_t Int(const std::string& sql) const { return QueryInt(db_, sql); }
    std::string Text(const std::string& sql) const { return QueryText(db_, sql); }

private:
    sqlite3* db_ = nullptr;
};

// The send status of the stored message `content` as a process killed now would leave
// it: its journal record's while it waits there for a commit, else its row's in the
// file; -1 when neither holds it. The journal is read first, as a commit writes the
// file before it empties the journal.
inline int64_t StatusAsLeft(const fs::path& storeFile, const std::string& content) {
    for (const CMessageJournal::Record& record : CMessageJournal::ReadFile(storeFile.string() + "-pending"))
        if (record.content == content) return record.sendStatus;
    Db disk(storeFile);
    sqlite3_stmt* st = nullptr;
    int64_t status = -1;
    if (sqlite3_prepare_v2(disk.get(), "SELECT send_status FROM KWT_MESSAGE WHERE content = ?", -1, &st, nullptr) ==
        SQLITE_OK) {
        sqlite3_bind_text(st, 1, content.c_str(), -1, SQLITE_TRANSIENT);
        if (sqlite3_step(st) == SQLITE_ROW) status = sqlite3_column_int64(st, 0);
    }
    sqlite3_finalize(st);
    return status;
}

}  // namespace storetest
