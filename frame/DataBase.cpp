/*
 * Stores records as rows in an SQLite file chosen by user name. createDataBaseWithUserName has to
 * come first: it sets the path, and until then each statement fails or returns no rows. The
 * operations build their SQL from quoted names and "?" marks, take sqlLock_ and hand text and
 * values to execute or query, which open a connection for that one statement and close it again.
 * Columns come from the record class's property names and are declared as text. Failures are not
 * thrown: they show as false, as an empty result, or not at all where the method returns nothing.
 */
#include "frame/DataBase.h"

#include <sqlite3.h>

#include "frame/StringHelper.h"
#include "platform/base/AppHome.h"
#include "platform/base/Files.h"
#include "platform/base/Json.h"
#include "platform/base/Log.h"

namespace frame {

namespace {

// Only the ASCII letters are folded, by adding 32 ('A' 65 becomes 'a' 97); the bytes of other
// UTF-8 characters have to match exactly.
bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        unsigned char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x += 32;
        if (y >= 'A' && y <= 'Z') y += 32;
        if (x != y) return false;
    }
    return true;
}

// One open connection for the span of one operation.
class Connection {
public:
    // SQLite usually hands back a handle even when opening fails, and it has to be closed as well.
    // The null left behind is how callers see the failure through get().
    explicit Connection(const std::filesystem::path& path) {
        if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
            sqlite3_close_v2(db_);
            db_ = nullptr;
        } else {
            // Waits up to two seconds for a lock held by another connection before a statement
            // fails as busy.
            sqlite3_busy_timeout(db_, 2000);
        }
    }
    ~Connection() {
        if (db_) sqlite3_close_v2(db_);
    }
    sqlite3* get() const { return db_; }

private:
    sqlite3* db_ = nullptr;
};

// Gives up at the first value that cannot be bound, so the callers never run a statement with only
// some of its values.
bool bindAll(sqlite3_stmt* stmt, const std::vector<RecordValue>& args) {
    for (size_t i = 0; i < args.size(); ++i) {
        // SQLite numbers its parameters from 1.
        const int index = int(i) + 1;
        const RecordValue& v = args[i];
        int rc = SQLITE_OK;
        if (std::holds_alternative<std::monostate>(v)) {
            rc = sqlite3_bind_null(stmt, index);
        } else if (auto s = std::get_if<std::string>(&v)) {
            // The length is passed, so a zero byte inside the text does not cut it short.
            // SQLITE_TRANSIENT makes SQLite take its own copy, so the value need not outlive the
            // call.
            rc = sqlite3_bind_text(stmt, index, s->data(), int(s->size()), SQLITE_TRANSIENT);
        } else if (auto b = std::get_if<bool>(&v)) {
            // In a column declared text, SQLite turns numbers into text when storing them, so true
            // is read back as "1".
            rc = sqlite3_bind_int64(stmt, index, *b ? 1 : 0);
        } else if (auto n = std::get_if<long long>(&v)) {
            rc = sqlite3_bind_int64(stmt, index, *n);
        } else if (auto d = std::get_if<double>(&v)) {
            rc = sqlite3_bind_double(stmt, index, *d);
        } else if (auto blob = std::get_if<Blob>(&v)) {
            // If data() is a null pointer, as it may be for an empty blob, SQLite binds NULL.
            rc = sqlite3_bind_blob(stmt, index, blob->bytes.data(), int(blob->bytes.size()), SQLITE_TRANSIENT);
        }
        if (rc != SQLITE_OK) return false;
    }
    return true;
}

std::string joinList(const std::vector<std::string>& parts, std::string_view separator) {
    std::string out;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i) out += separator;
        out += parts[i];
    }
    return out;
}

// What opening and checking the file found.
enum class FileCheck {
    Sound,
    NotADatabase,  // not a database, or one whose pages are damaged: set aside
    Held,          // a full disk, an I/O error, a lock or a refused permission: kept as it is
};

// Whether the file reads as a sound database: a file that is not one, or one whose
// pages are damaged, fails here rather than losing every later write in silence. A
// failure that says nothing of the file itself holds it.
FileCheck checkFile(const std::filesystem::path& path) {
    // Opens the file without Connection because the result code is needed to tell a damaged file
    // from one that cannot be reached. A file that does not exist yet opens as an empty database,
    // which passes the check.
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    sqlite3_stmt* stmt = nullptr;
    bool ok = false;
    if (rc == SQLITE_OK) {
        sqlite3_busy_timeout(db, 2000);
        // Opening alone reads nothing of the contents; a file that is no database is noticed only
        // when a statement first reads it, which the check forces.
        rc = sqlite3_prepare_v2(db, "PRAGMA quick_check", -1, &stmt, nullptr);
        if (rc == SQLITE_OK) rc = sqlite3_step(stmt);
        // The check answers with a single row "ok" or with rows that describe faults, so the first
        // row is enough. On a fault rc still says SQLITE_ROW and has to be replaced, or the last
        // line would take the file for a held one.
        if (rc == SQLITE_ROW) {
            const unsigned char* text = sqlite3_column_text(stmt, 0);
            ok = text && std::string_view(reinterpret_cast<const char*>(text)) == "ok";
            // A check that ran and found a fault.
            if (!ok) rc = SQLITE_CORRUPT;
        }
    }
    // The statement goes before its connection. Both calls accept null, so each failed path above
    // can end here.
    sqlite3_finalize(stmt);
    sqlite3_close_v2(db);
    if (ok) return FileCheck::Sound;
    // Only these two codes speak of the contents. A busy lock, a full disk or a refused open falls
    // to Held, so a good file is not moved away because of a passing condition.
    return rc == SQLITE_NOTADB || rc == SQLITE_CORRUPT ? FileCheck::NotADatabase : FileCheck::Held;
}

}  // namespace

DataBase& DataBase::sharedDataBase() {
    // Made once, even when several threads call first, and never deleted, so it can still be used
    // while other static objects are destroyed at exit.
    static DataBase* store = new DataBase();
    return *store;
}

DataBase::DataBase() = default;

// Names cannot be bound as parameters, so they are put into the SQL as quoted identifiers with
// inner quotes doubled: a"b becomes "a""b".
std::string DataBase::quoteIdentifier(std::string_view name) {
    std::string out = "\"";
    for (char c : name) {
        if (c == '"')
            out += "\"\"";
        else
            out.push_back(c);
    }
    out += '"';
    return out;
}

// The observer is called from execute and query with sqlLock_ held, before the statement is
// compiled. It therefore sees statements that go on to fail as well, and it sees the "?" marks,
// not the values.
void DataBase::setStatementObserver(std::function<void(const std::string&)> observer) {
    std::lock_guard lock(sqlLock_);
    observer_ = std::move(observer);
}

std::optional<std::filesystem::path> DataBase::databasePath() const {
    std::lock_guard lock(sqlLock_);
    return path_;
}

// Only remembers the function; makeUserTables runs it. Registering the same table again replaces
// the earlier function.
void DataBase::registerUserTable(std::string table, std::function<void(DataBase&, std::string_view)> make) {
    std::lock_guard lock(tablesLock_);
    userTables_[std::move(table)] = std::move(make);
}

void DataBase::makeUserTables() {
    // The functions run on a copy with tablesLock_ released, so they may register tables
    // themselves; a table added that way is made at the next call.
    decltype(userTables_) tables;
    {
        std::lock_guard lock(tablesLock_);
        tables = userTables_;
    }
    for (const auto& [name, make] : tables) make(*this, name);
}

// Holds sqlLock_ from setting the path to the end of the check, so no other operation can use the
// file while it is being checked or replaced. The outcome goes to the log only.
void DataBase::createDataBaseWithUserName(std::string_view name) {
    const std::filesystem::path path = StringHelper::getSqlitePath(name);
    std::lock_guard lock(sqlLock_);
    // Set before the check and kept whatever it finds, which is what lets later operations try a
    // held file again.
    path_ = path;
    LOG_INFO("数据库地址:" << path.string());
    (void)base::makePrivateFolders(path.parent_path());
    // The user's file and the journal SQLite makes beside it (with the file's mode)
    // are the user's only.
    auto keepPrivate = [&] {
        (void)base::makePrivateFile(path);
        for (const char* log : {"-journal", "-wal", "-shm"}) (void)base::keepPrivate(path.string() + log);
    };
    // Comes before the first open, because the journals take their mode from the database file.
    keepPrivate();
    FileCheck check = checkFile(path);
    if (check == FileCheck::NotADatabase && std::filesystem::exists(path)) {
        // Kept beside it with its journals, for inspection, at the next free name (a
        // store set aside before stays), so that a new store starts in its place.
        const auto aside = base::setAside(path, {"-journal", "-wal", "-shm"});
        // When the file could not be moved, the second check below meets the same file again and
        // its result decides what is logged.
        LOG_WARN("database file was unreadable; "
                 << (aside ? "kept aside as " + aside->filename().string() : std::string("could not be kept aside"))
                 << " and started anew");
        // The old file has been moved away, so the one that takes its place needs the same
        // treatment before it is opened.
        keepPrivate();
        check = checkFile(path);
    }
    // A held file stays as it is; each operation opens it anew, so it is used again
    // once the disk lets it.
    if (check == FileCheck::Held)
        LOG_WARN("database file cannot be opened now; it is kept as it is and opened again at its next use");
    const bool sound = check == FileCheck::Sound;
    if (sound)
        LOG_INFO("数据库创建成功！！");
    else
        LOG_ERROR("数据库创建失败！！");
}

// Runs with sqlLock_ held by the caller.
bool DataBase::execute(const std::string& sql, const std::vector<RecordValue>& args) {
    // Returns true only when the statement ran to its end. An update or delete that matches no row
    // counts as success too.
    if (!path_) return false;
    if (observer_) observer_(sql);
    Connection connection(*path_);
    if (!connection.get()) return false;
    sqlite3_stmt* stmt = nullptr;
    // Compiling empty SQL succeeds but gives no statement, hence the second test.
    if (sqlite3_prepare_v2(connection.get(), sql.c_str(), int(sql.size()), &stmt, nullptr) != SQLITE_OK || !stmt) {
        sqlite3_finalize(stmt);
        return false;
    }
    bool ok = bindAll(stmt, args);
    if (ok) {
        int rc;
        // Rows are passed over; the loop is there to reach the end or an error, and the code after
        // it tells which.
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        }
        ok = rc == SQLITE_DONE;
    }
    // Done before connection goes out of scope and closes the database.
    sqlite3_finalize(stmt);
    return ok;
}

// Runs with sqlLock_ held by the caller. Each row maps every requested column name
// to its text, or to null for NULL or a name the result does not have.
std::vector<std::map<std::string, std::optional<std::string>>> DataBase::query(
    const std::string& sql, const std::vector<RecordValue>& args, const std::vector<std::string>& columns) {
    // An empty result can mean that no row matched, that no path is set or that the statement
    // failed; callers cannot tell these apart.
    std::vector<std::map<std::string, std::optional<std::string>>> rows;
    if (!path_) return rows;
    if (observer_) observer_(sql);
    Connection connection(*path_);
    if (!connection.get()) return rows;
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(connection.get(), sql.c_str(), int(sql.size()), &stmt, nullptr) != SQLITE_OK || !stmt) {
        sqlite3_finalize(stmt);
        return rows;
    }
    if (bindAll(stmt, args)) {
        // The position of each requested column is found once, before the rows are read; -1 marks
        // a name the result does not have.
        std::vector<int> indexes;
        const int count = sqlite3_column_count(stmt);
        for (const auto& name : columns) {
            int found = -1;
            for (int i = 0; i < count && found < 0; ++i) {
                const char* columnName = sqlite3_column_name(stmt, i);
                if (columnName && equalsIgnoringCase(columnName, name)) found = i;
            }
            indexes.push_back(found);
        }
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            std::map<std::string, std::optional<std::string>> row;
            for (size_t c = 0; c < columns.size(); ++c) {
                std::optional<std::string> value;
                if (indexes[c] >= 0) {
                    // The text is asked for before its length: sqlite3_column_text may convert the
                    // value, and sqlite3_column_bytes then counts the converted bytes. A NULL
                    // column gives a null pointer.
                    const unsigned char* text = sqlite3_column_text(stmt, indexes[c]);
                    if (text)
                        value = std::string(reinterpret_cast<const char*>(text),
                                            size_t(sqlite3_column_bytes(stmt, indexes[c])));
                }
                // Set for absent and NULL columns too, so each row has a key for each requested
                // name; selectTableWhichSeg relies on this when it calls at().
                row[columns[c]] = std::move(value);
            }
            rows.push_back(std::move(row));
        }
    }
    sqlite3_finalize(stmt);
    return rows;
}

// Fields a and b of table T give: CREATE TABLE IF NOT EXISTS "T" ("a" text,"b" text). A table that
// already exists is left with the columns it has, and the call still succeeds.
bool DataBase::createTableWithObject(const Record& object, std::string_view table) {
    std::string sql = "CREATE TABLE IF NOT EXISTS " + quoteIdentifier(table) + " (";
    for (const auto& name : getPropertiesFromObj(object)) sql += quoteIdentifier(name) + " text,";
    sql.pop_back();  // the last comma, or "(" for a class without fields: then it fails
    sql += ")";
    LOG_INFO(sql);
    std::lock_guard lock(sqlLock_);
    return execute(sql, {});
}

bool DataBase::insertWithObject(const Record& object, std::string_view table) {
    std::vector<std::string> names, marks;
    std::vector<RecordValue> args;
    for (const auto& name : getPropertiesFromObj(object)) {
        RecordValue value = object.valueForKey(name);
        // Unset fields are left out, so their columns stay NULL. Names, marks and values grow
        // together, which keeps each "?" in step with its column. With no value at all the lists
        // are empty, SQLite rejects the statement and the result is false.
        if (std::holds_alternative<std::monostate>(value)) continue;
        names.push_back(quoteIdentifier(name));
        marks.push_back("?");
        args.push_back(std::move(value));
    }
    const std::string sql = "INSERT INTO " + quoteIdentifier(table) + " (" + joinList(names, ",") + ") VALUES (" +
                            joinList(marks, ",") + ")";
    std::lock_guard lock(sqlLock_);
    return execute(sql, args);
}

void DataBase::updateWithObject(const Record& object, std::string_view table,
                                const std::optional<std::string>& conditionColumn,
                                const std::optional<std::string>& conditionData) {
    std::vector<std::string> assignments;
    std::vector<RecordValue> args;
    for (const auto& name : getPropertiesFromObj(object)) {
        // The column that selects the rows is not assigned.
        if (conditionColumn && name == *conditionColumn) continue;
        RecordValue value = object.valueForKey(name);
        // Only text values are written: numbers (the boolean flags) never are.
        if (!std::holds_alternative<std::string>(value)) continue;
        assignments.push_back(quoteIdentifier(name) + " = ?");
        args.push_back(std::move(value));
    }
    std::string sql = "UPDATE " + quoteIdentifier(table) + " SET " + joinList(assignments, ",");
    // Both parts are needed for a WHERE; if either is unset, the update applies to every row of
    // the table.
    if (conditionColumn && conditionData) {
        sql += " WHERE " + quoteIdentifier(*conditionColumn) + " = ?";
        // Added last because its "?" is the last one in the statement.
        args.push_back(*conditionData);
    }
    std::lock_guard lock(sqlLock_);
    execute(sql, args);
}

// Removes the matching rows and keeps the table; the overload without a column drops the table
// itself.
void DataBase::deleteTable(std::string_view table, std::string_view column, const std::optional<std::string>& value) {
    const std::string sql = "DELETE FROM " + quoteIdentifier(table) + " WHERE " + quoteIdentifier(column) + " = ?";
    // An unset value is bound as NULL, and in SQL nothing equals NULL, so no row is deleted. The
    // selects below treat an unset value the same way and find nothing.
    std::vector<RecordValue> args{value ? RecordValue(*value) : RecordValue(std::monostate{})};
    std::lock_guard lock(sqlLock_);
    execute(sql, args);
}

void DataBase::deleteTable(std::string_view table) {
    const std::string sql = "DROP TABLE " + quoteIdentifier(table);
    std::lock_guard lock(sqlLock_);
    execute(sql, {});
}

namespace {

// A NULL column and a column the table does not have both end up as an absent key.
Row toRow(const std::map<std::string, std::optional<std::string>>& raw) {
    Row row;
    for (const auto& [name, value] : raw)
        if (value) row[name] = *value;
    return row;
}

}  // namespace

Row DataBase::selectTable(std::string_view table, const RecordClass& recordClass, std::string_view column,
                          const std::optional<std::string>& value) {
    const std::string sql = "SELECT * FROM " + quoteIdentifier(table) + " WHERE " + quoteIdentifier(column) + " = ?";
    std::vector<RecordValue> args{value ? RecordValue(*value) : RecordValue(std::monostate{})};
    std::vector<std::map<std::string, std::optional<std::string>>> rows;
    {
        // The lock covers only the query; the rows are copies, so they are merged after it is
        // released.
        std::lock_guard lock(sqlLock_);
        rows = query(sql, args, recordClass.propertyNames());
    }
    // One map for every row: a later row's value replaces an earlier one and a
    // NULL removes the key, so the result is the last row's non-NULL columns.
    Row result;
    // Rows {a:1, b:2} and {a:3, b:NULL} give {a:3}. The statement has no ORDER BY, so the last row
    // is simply the last one SQLite returns.
    for (const auto& raw : rows) {
        for (const auto& [name, v] : raw) {
            if (v)
                result[name] = *v;
            else
                result.erase(name);
        }
    }
    return result;
}

std::vector<Row> DataBase::selectItemsInTable(std::string_view table, const RecordClass& recordClass,
                                              std::string_view column, const std::optional<std::string>& value) {
    const std::string sql = "SELECT * FROM " + quoteIdentifier(table) + " WHERE " + quoteIdentifier(column) + " = ?";
    std::vector<RecordValue> args{value ? RecordValue(*value) : RecordValue(std::monostate{})};
    std::vector<Row> result;
    std::lock_guard lock(sqlLock_);
    for (const auto& raw : query(sql, args, recordClass.propertyNames())) result.push_back(toRow(raw));
    return result;
}

std::vector<Row> DataBase::selectAllItemInTable(std::string_view table, const RecordClass& recordClass) {
    const std::string sql = "SELECT * FROM " + quoteIdentifier(table);
    std::vector<Row> result;
    std::lock_guard lock(sqlLock_);
    for (const auto& raw : query(sql, {}, recordClass.propertyNames())) result.push_back(toRow(raw));
    return result;
}

std::optional<std::string> DataBase::selectTableWhichSeg(std::string_view table, std::string_view resultColumn,
                                                         std::string_view conditionColumn,
                                                         const std::optional<std::string>& value) {
    const std::string sql =
        "SELECT * FROM " + quoteIdentifier(table) + " WHERE " + quoteIdentifier(conditionColumn) + " = ?";
    std::vector<RecordValue> args{value ? RecordValue(*value) : RecordValue(std::monostate{})};
    const std::string name(resultColumn);
    std::optional<std::string> last;
    std::lock_guard lock(sqlLock_);
    // The last matching row wins. A NULL in it gives an unset result, the same as when no row
    // matches.
    for (const auto& raw : query(sql, args, {name})) last = raw.at(name);
    return last;
}

std::vector<std::string> DataBase::getPropertiesFromClass(const RecordClass& recordClass) {
    return recordClass.propertyNames();
}

std::vector<std::string> DataBase::getPropertiesFromObj(const Record& object) {
    return object.recordClass().propertyNames();
}

// Looks only at the file system: true while nothing exists at the path.
bool DataBase::taskIsCanDownload(const std::filesystem::path& path) { return !base::exists(path); }

void DataBase::keepSignInRecord(const HelperRecord& session) {
    // Has to come first, since it chooses the file that the calls below work on; an unset account
    // is treated as an empty name.
    createDataBaseWithUserName(session.account.value_or(""));
    createTableWithObject(session, "UserInfo");
    // Keeps the row of an earlier sign-in as it is, so later sign-ins neither add a second one nor
    // refresh it.
    if (!selectAllItemInTable("UserInfo", HelperRecord::classInfo()).empty()) return;
    // Works on a copy, so the caller's session keeps its token.
    HelperRecord row = session;
    row.tokenId.reset();  // the token is never stored
    insertWithObject(row, "UserInfo");
}

}  // namespace frame
