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
