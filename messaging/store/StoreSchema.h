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
// what badges count and a history page clears), the unseen rows (read_status = 0),
// each conversation's latest message, the messages still sending and the
// public-service conversations. Without them each count, read marking, list, open and
// sign-in walks every message of a conversation or of the whole store. They store no
// meaning of their own, so a file of any version gains them when it is opened, and the
// upgrade steps need not know them.
inline constexpr const char* kReadIndexSql[] = {
    "CREATE INDEX IF NOT EXISTS kwt_unread ON KWT_MESSAGE (category_id, target_id, extra_column1) "
    "WHERE extra_column1 = 0",
    "CREATE INDEX IF NOT EXISTS kwt_unseen ON KWT_MESSAGE (target_id, category_id) WHERE read_status = 0",
    // The latest message of a conversation (the list's MAX(id)) read from the end of
    // the conversation's run, whatever the number of its messages.
    "CREATE INDEX IF NOT EXISTS kwt_latest ON KWT_MESSAGE (target_id, category_id, id)",
    // The messages still sending (send_status = 10), which every open marks failed: a
    // few rows at most, found without walking the store.
    "CREATE INDEX IF NOT EXISTS kwt_sending ON KWT_MESSAGE (send_status) WHERE send_status = 10",
    // The public-service conversations that have messages (types 7 and 8, the list the
    // store's statements name), which every sign-in walks one conversation at a time
    // for accounts no longer followed. Only those messages have entries.
    "CREATE INDEX IF NOT EXISTS kwt_public ON KWT_MESSAGE (category_id, target_id) WHERE category_id IN (7, 8)",
};

// Each conversation's counts, kept by the store's own statements in the transaction of
// every write that changes them: its unread rows (extra_column1 = 0), its unseen rows
// (read_status = 0) and its latest message (greatest id), for the list, the badges and
// the newest page to read without walking messages. A row exists while the
// conversation has messages. Like the read indexes the table holds nothing of its own:
// a file without it gains it after its first open, filled from its messages.
inline constexpr const char* kCountsSql =
    "CREATE TABLE KWT_COUNTS (target_id VARCHAR (64) NOT NULL, category_id SMALLINT NOT NULL, "
    "unread_count INTEGER NOT NULL DEFAULT 0, unseen_count INTEGER NOT NULL DEFAULT 0, latest_id INTEGER, "
    "PRIMARY KEY (target_id, category_id)) WITHOUT ROWID";
// The counts of the conversations that `filter` (over KWT_MESSAGE l) selects, computed
// from their messages through the read indexes in one grouped statement: the latest
// index walked once, each conversation's unread and unseen rows looked up in theirs.
#define KW_COUNTS_SELECT(filter)                                                                               \
    "SELECT l.target_id, l.category_id, (SELECT COUNT(*) FROM KWT_MESSAGE u WHERE u.category_id = "            \
    "l.category_id AND u.target_id = l.target_id AND u.extra_column1 = 0), (SELECT COUNT(*) FROM KWT_MESSAGE " \
    "s WHERE s.target_id = l.target_id AND s.category_id = l.category_id AND s.read_status = 0), MAX(l.id) "   \
    "FROM KWT_MESSAGE l WHERE " filter " GROUP BY l.target_id, l.category_id"
#define KW_COUNTS_FROM_MESSAGES(filter)                                                       \
    "INSERT OR REPLACE INTO KWT_COUNTS (target_id, category_id, unread_count, unseen_count, " \
    "latest_id) " KW_COUNTS_SELECT(filter)
inline constexpr const char kCountsFillSql[] = KW_COUNTS_FROM_MESSAGES("l.category_id IS NOT NULL");
// The rows kCountsFillSql writes, for a connection that only reads.
inline constexpr const char kCountsSelectSql[] = KW_COUNTS_SELECT("l.category_id IS NOT NULL");
// One conversation (?1 target, ?2 type); a conversation left without messages keeps
// its old row, which the caller deletes first.
inline constexpr const char kCountsRecountSql[] = KW_COUNTS_FROM_MESSAGES("l.target_id = ?1 AND l.category_id = ?2");
#undef KW_COUNTS_FROM_MESSAGES
#undef KW_COUNTS_SELECT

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
