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
inline constexpr const char* kIndexSql =
    "CREATE INDEX kwt_mi ON KWT_MESSAGE (target_id, category_id, send_time)";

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
