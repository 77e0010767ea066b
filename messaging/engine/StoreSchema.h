// StoreSchema: the SQL text of the message store file: the newest tables and index,
// and for each schema version the tables it created in its own form and the
// statements that carry rows over from the previous form. Constant data; any thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace storeschema {

inline constexpr const char* kNewestVersion = "1.2000";
inline constexpr const char* kNewestSdkVersion = "2000";
inline constexpr const char* kIndexSql = "CREATE INDEX kwt_mi ON KWT_MESSAGE (target_id, category_id, send_time)";
// Indexes over the few rows that reads look for: the unread rows (extra_column1 = 0,
// what badges count and a history page clears), the unseen rows (read_status = 0) and
// each conversation's latest message. Without them each count, read marking and list
// walks every message of a conversation or of the whole store. They store no meaning of their own, so a file of any version
// gains them when it is opened, and the upgrade steps need not know them.
inline constexpr const char* kReadIndexSql[] = {
    "CREATE INDEX IF NOT EXISTS kwt_unread ON KWT_MESSAGE (category_id, target_id, extra_column1) "
    "WHERE extra_column1 = 0",
    "CREATE INDEX IF NOT EXISTS kwt_unseen ON KWT_MESSAGE (target_id, category_id) WHERE read_status = 0",
    // The latest message of a conversation (the list's MAX(id)) read from the end of
    // the conversation's run, whatever the number of its messages.
    "CREATE INDEX IF NOT EXISTS kwt_latest ON KWT_MESSAGE (target_id, category_id, id)",
};

// Unread rows counted per conversation: "KWT_UNREAD_COUNT" and the triggers that keep it in
// the transaction of every write that makes, moves or clears an unread row, so badge
// counts read a few rows whatever the number of messages. Rows without a type are
// never counted (no count asks for them); a row without a target counts under a key
// no bound target matches. Like the indexes the counters mean nothing of their own:
// a file lacking any of them (a new or upgraded file) has them made and counted at
// open, in one transaction.
inline constexpr const char* kUnreadTableName = "KWT_UNREAD_COUNT";
inline constexpr const char* kUnreadTriggerNames[] = {"kwt_unread_insert", "kwt_unread_delete", "kwt_unread_left",
                                                      "kwt_unread_entered"};
inline constexpr const char* kUnreadCounterSql[] = {
    "DROP TRIGGER IF EXISTS kwt_unread_insert",
    "DROP TRIGGER IF EXISTS kwt_unread_delete",
    "DROP TRIGGER IF EXISTS kwt_unread_left",
    "DROP TRIGGER IF EXISTS kwt_unread_entered",
    "DROP TABLE IF EXISTS KWT_UNREAD_COUNT",
    "CREATE TABLE KWT_UNREAD_COUNT (target_id TEXT NOT NULL, category_id INTEGER NOT NULL, unread INTEGER NOT NULL, "
    "PRIMARY KEY (target_id, category_id)) WITHOUT ROWID",
    "INSERT INTO KWT_UNREAD_COUNT (target_id, category_id, unread) SELECT IFNULL(target_id, char(0)), category_id, "
    "COUNT(*) FROM KWT_MESSAGE WHERE extra_column1 = 0 AND category_id IS NOT NULL GROUP BY 1, 2",
    "CREATE TRIGGER kwt_unread_insert AFTER INSERT ON KWT_MESSAGE "
    "WHEN NEW.extra_column1 = 0 AND NEW.category_id IS NOT NULL BEGIN "
    "INSERT INTO KWT_UNREAD_COUNT (target_id, category_id, unread) VALUES (IFNULL(NEW.target_id, char(0)), "
    "NEW.category_id, 1) ON CONFLICT (target_id, category_id) DO UPDATE SET unread = unread + 1; END",
    "CREATE TRIGGER kwt_unread_delete AFTER DELETE ON KWT_MESSAGE "
    "WHEN OLD.extra_column1 = 0 AND OLD.category_id IS NOT NULL BEGIN "
    "UPDATE KWT_UNREAD_COUNT SET unread = unread - 1 WHERE target_id = IFNULL(OLD.target_id, char(0)) "
    "AND category_id = OLD.category_id; END",
    "CREATE TRIGGER kwt_unread_left AFTER UPDATE OF extra_column1, target_id, category_id ON KWT_MESSAGE "
    "WHEN OLD.extra_column1 = 0 AND OLD.category_id IS NOT NULL BEGIN "
    "UPDATE KWT_UNREAD_COUNT SET unread = unread - 1 WHERE target_id = IFNULL(OLD.target_id, char(0)) "
    "AND category_id = OLD.category_id; END",
    "CREATE TRIGGER kwt_unread_entered AFTER UPDATE OF extra_column1, target_id, category_id ON KWT_MESSAGE "
    "WHEN NEW.extra_column1 = 0 AND NEW.category_id IS NOT NULL BEGIN "
    "INSERT INTO KWT_UNREAD_COUNT (target_id, category_id, unread) VALUES (IFNULL(NEW.target_id, char(0)), "
    "NEW.category_id, 1) ON CONFLICT (target_id, category_id) DO UPDATE SET unread = unread + 1; END",
};

struct Table {
    const char* name;
    const char* createSql;
};

// Every table in its newest form, in table-name order.
const std::vector<Table>& NewestTables();

// One upgrade step: the version it leads to, the tables (in name order) it creates
// in that version's form, the statements copying rows out of the "_back" tables,
// and whether it creates the index.
struct Step {
    const char* version;
    const char* sdkVersion;
    std::vector<Table> tables;
    std::vector<const char*> copies;
    bool createsIndex;
};

// The steps in order, from "1.0100" to the newest version.
const std::vector<Step>& Steps();
// The step leading to `version`, or null.
const Step* FindStep(std::string_view version);

}  // namespace storeschema
