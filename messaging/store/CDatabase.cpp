#include "messaging/store/CDatabase.h"

#include <sqlite3.h>

#include <algorithm>
#include <system_error>
#include <vector>

#include "messaging/store/CStatement.h"
#include "messaging/store/StoreUtilities.h"
#include "messaging/store/StoreSchema.h"
#include "platform/base/Files.h"

namespace fs = std::filesystem;

namespace {

// The user directories under a folder that hold a store file, in name order.
std::vector<std::pair<std::string, fs::path>> UserStores(const std::string& folder) {
    std::vector<std::pair<std::string, fs::path>> stores;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code typeError;
        if (!it->is_directory(typeError)) continue;
        std::string name = it->path().filename().string();
        auto userFolder = base::confinedJoin(folder, name);
        if (!userFolder) continue;
        fs::path file = *userFolder / "storage";
        if (fs::is_regular_file(file, typeError)) stores.emplace_back(name, file);
    }
    std::sort(stores.begin(), stores.end());
    return stores;
}

// A table name as an SQL identifier. Names come from the file's own schema, but a
// quote inside one must not change the statement.
std::string QuotedName(const std::string& name) {
    std::string quoted = "\"";
    for (char ch : name) {
        if (ch == '"') quoted += '"';
        quoted += ch;
    }
    return quoted + "\"";
}

}  // namespace

CDatabase::CDatabase(base::Clock& clock) : clock_(clock) {}

CDatabase::~CDatabase() { Close(); }

int CDatabase::Open(const std::string& path) {
    Close();
    sqlite3* db = nullptr;
    // Maintenance never creates a file: only existing stores are upgraded or asked.
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return 0;
    }
    sqlite3_busy_timeout(db, 2000);
    db_ = db;
    path_ = path;
    open_ = true;
    return 1;
}

void CDatabase::Close() {
    if (!db_) {
        open_ = false;
        return;
    }
    for (int attempt = 0; attempt < 5; ++attempt) {
        if (sqlite3_close(db_) == SQLITE_OK) break;
        if (attempt == 4) {
            sqlite3_close_v2(db_);
            break;
        }
        Kestwin::SleepMs(clock_, 1000);
    }
    db_ = nullptr;
    open_ = false;
}

void CDatabase::UpgradeAll(const std::string& folder, const std::string& targetVersion) {
    for (const auto& [name, file] : UserStores(folder)) {
        if (Open(file.string())) {
            Upgrade(targetVersion);
            Close();
        }
    }
}

std::string CDatabase::FindUserBySession(const std::string& folder, const std::string& sessionId) {
    for (const auto& [name, file] : UserStores(folder)) {
        if (!Open(file.string())) continue;
        bool found;
        {
            CStatement st(db_, "SELECT 1 FROM KWT_SESSION WHERE session_id = ? LIMIT 1");
            st.BindString(1, sessionId);
            found = st.Step() == SQLITE_ROW;
        }
        Close();
        if (found) return name;
    }
    return {};
}

bool CDatabase::TableExists(const std::string& name) {
    CStatement st(db_, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?");
    st.BindString(1, name);
    return st.Step() == SQLITE_ROW;
}

bool CDatabase::RunSql(const std::string& sql) {
    return sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
}

std::string CDatabase::ReadVersion() {
    if (!db_ || !TableExists("KWT_VERSION")) return {};
    CStatement st(db_, "SELECT database_version FROM KWT_VERSION");
    return st.Step() == SQLITE_ROW ? std::string(st.ColumnText(0)) : std::string();
}

int CDatabase::Upgrade(const std::string& targetVersion) {
    if (!db_) return 0;
    std::string version = ReadVersion();
    if (version == targetVersion) return 1;
    if (version.empty() && TableExists("KWT_VERSION_back")) {
        CStatement st(db_, "SELECT database_version FROM KWT_VERSION_back");
        if (st.Step() == SQLITE_ROW) version = std::string(st.ColumnText(0));
    }
    if (version.empty()) {
        // The file predates versions.
        if (!UpgradeTo("1.0100")) return 0;
        version = ReadVersion();
        if (version.empty()) return 0;
    }
    static const std::pair<const char*, const char*> kChain[] = {
        {"1.0100", "1.0200"}, {"1.0200", "1.0300"}, {"1.0300", "1.1000"}, {"1.1000", "1.2000"}};
    for (const auto& [from, to] : kChain) {
        if (version == targetVersion) break;
        if (version != from) continue;
        if (!UpgradeTo(to)) return 0;
        version = ReadVersion();
        if (version.empty()) return 0;
    }
    return version == targetVersion ? 1 : 0;
}

int CDatabase::UpgradeTo(const std::string& version) {
    const storeschema::Step* step = storeschema::FindStep(version);
    if (!db_ || !step) return 0;
    // Each step is one transaction: a process killed in the middle leaves the file at
    // its previous version. Files left with "_back" tables by an older, unguarded
    // upgrade are still resumed below.
    if (!RunSql("BEGIN")) return 0;
    auto fail = [this] {
        RunSql("ROLLBACK");
        return 0;
    };

    bool firstStep = version == "1.0100";
    for (const auto& table : step->tables) {
        std::string name = table.name;
        bool isVersionTable = name == "KWT_VERSION";
        std::string back = name + "_back";
        if (!TableExists(back)) {
            if (!(firstStep && isVersionTable)) {
                if (!RunSql("ALTER TABLE " + name + " RENAME TO " + back)) return fail();
            }
            if (!RunSql(table.createSql) && !isVersionTable) return fail();
        } else {
            // A step cut short earlier: the rows wait in the "_back" table and the new
            // table may already exist.
            RunSql(table.createSql);
        }
    }

    int64_t nowMs = static_cast<int64_t>(Kestwin::NowSeconds(clock_)) * 1000;
    // Copies whose source table is missing fail and are skipped: what the old file
    // holds is carried over, nothing more.
    for (const char* copy : step->copies) {
        CStatement st(db_, copy);
        st.BindInt(1, nowMs);
        st.Run();
    }
    {
        CStatement clear(db_, "DELETE FROM KWT_VERSION");
        clear.Run();
        CStatement row(db_, "INSERT INTO KWT_VERSION (database_version, sdk_version, create_time) VALUES (?, ?, ?)");
        row.BindText(1, step->version);
        row.BindText(2, step->sdkVersion);
        row.BindInt(3, nowMs);
        if (!row.Run()) return fail();
    }

    std::vector<std::string> backTables;
    {
        CStatement st(db_, "SELECT name FROM sqlite_master WHERE type = 'table' AND name LIKE 'KWT_%_back'");
        while (st.Step() == SQLITE_ROW) backTables.emplace_back(st.ColumnText(0));
    }
    for (const auto& name : backTables) RunSql("DROP TABLE " + QuotedName(name));
    if (step->createsIndex) RunSql(storeschema::kIndexSql);

    if (!RunSql("COMMIT")) return fail();
    return 1;
}
