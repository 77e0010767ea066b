// DataBase: the per-user SQLite store. One database file for each signed-in
// account in the caches folder, reached through one process-wide object; on top of
// SQLite a reflective table layer: a record class's own fields (Record.h) become
// the text columns of a table, a record becomes a row, and rows come back as maps
// from field name to text.
//
// Table and column names come from callers and are always written as quoted SQL
// identifiers; values are always bound to "?" placeholders. Every operation takes
// the store's one non-recursive lock around its open, statement and close, so the
// connection is never shared and never left open between operations. Before the
// first createDataBaseWithUserName (no user) every operation does nothing and
// returns its empty result. Failed statements are reported to no one, as the
// callers expect (only createTableWithObject returns false).
//
// sharedDataBase() is made on first use and lives for the process. Any thread may
// call any method.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "frame/Helper.h"
#include "frame/Record.h"

namespace frame {

// One row: field name -> text; NULL columns and fields the table lacks are absent.
using Row = std::map<std::string, std::string>;

class DataBase {
public:
    static DataBase& sharedDataBase();
    DataBase();
    DataBase(const DataBase&) = delete;
    DataBase& operator=(const DataBase&) = delete;

    // Points the store at <caches>/vellomar_<name>.db (the name made one safe path
    // component), opening it once so that the file exists, and closing it again.
    void createDataBaseWithUserName(std::string_view name);

    // CREATE TABLE IF NOT EXISTS with one text column per own field of the record's
    // class. True when the statement ran (also when the table was already there).
    bool createTableWithObject(const Record& object, std::string_view table);
    // INSERT of the record's non-null fields, in field order.
    // False when the row could not be written (a full disk among the causes).
    bool insertWithObject(const Record& object, std::string_view table);
    // UPDATE of the record's text fields that are set, the condition column left
    // out; without both a condition column and a value every row changes.
    void updateWithObject(const Record& object, std::string_view table,
                          const std::optional<std::string>& conditionColumn,
                          const std::optional<std::string>& conditionData);
    // DELETE FROM table WHERE column = value.
    void deleteTable(std::string_view table, std::string_view column, const std::optional<std::string>& value);
    // DROP TABLE.
    void deleteTable(std::string_view table);

    // The last matching row (the fields of `recordClass` that are not NULL), or an
    // empty row.
    Row selectTable(std::string_view table, const RecordClass& recordClass, std::string_view column,
                    const std::optional<std::string>& value);
    std::vector<Row> selectItemsInTable(std::string_view table, const RecordClass& recordClass, std::string_view column,
                                        const std::optional<std::string>& value);
    std::vector<Row> selectAllItemInTable(std::string_view table, const RecordClass& recordClass);
    // `resultColumn` of the last row where conditionColumn = value; null when there
    // is no such row or the value is NULL.
    std::optional<std::string> selectTableWhichSeg(std::string_view table, std::string_view resultColumn,
                                                   std::string_view conditionColumn,
                                                   const std::optional<std::string>& value);

    static std::vector<std::string> getPropertiesFromClass(const RecordClass& recordClass);
    static std::vector<std::string> getPropertiesFromObj(const Record& object);

    // True when nothing exists at the path (a package not downloaded yet). Takes no
    // lock and does not touch the database.
    static bool taskIsCanDownload(const std::filesystem::path& path);

    // The sign-in record: points the store at the account's file, makes "UserInfo"
    // and, when it has no row yet, writes the session there without its token.
    void keepSignInRecord(const HelperRecord& session);

    // The per-user tables a feature keeps, registered by the feature at start-up
    // under the table's name (a second registration of a name replaces the first).
    // makeUserTables() creates every registered table in the current store, as
    // clearing the caches does after making the store afresh.
    void registerUserTable(std::string table, std::function<void(DataBase&, std::string_view table)> make);
    void makeUserTables();

    // The current user's file, if any.
    std::optional<std::filesystem::path> databasePath() const;

    // "name" with inner double quotes doubled, in double quotes.
    static std::string quoteIdentifier(std::string_view name);

    // Tests: sees every statement text as it is run.
    void setStatementObserver(std::function<void(const std::string&)> observer);

private:
    struct Binding;
    bool execute(const std::string& sql, const std::vector<RecordValue>& args);
    std::vector<std::map<std::string, std::optional<std::string>>> query(const std::string& sql,
                                                                         const std::vector<RecordValue>& args,
                                                                         const std::vector<std::string>& columns);

    mutable std::mutex sqlLock_;
    std::optional<std::filesystem::path> path_;
    std::function<void(const std::string&)> observer_;
    std::mutex tablesLock_;  // guards userTables_ only; never held while SQL runs
    std::map<std::string, std::function<void(DataBase&, std::string_view)>> userTables_;
};

}  // namespace frame
