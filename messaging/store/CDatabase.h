// CDatabase: maintenance of stored users' message store files, used by the engine at
// start-up (upgrade every user's file to the newest schema) and at connect (find the
// user whose file holds a session id). One instance per maintenance call, owned by the
// caller; it opens and closes each file within the call and takes no lock, so it must
// not run on a file that the live store has open for writing at the same moment.
// Times it writes and its waits come from the clock it was made with.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

struct sqlite3;

namespace base {
class Clock;
}

class CDatabase {
public:
    explicit CDatabase(base::Clock& clock);
    ~CDatabase();
    CDatabase(const CDatabase&) = delete;
    CDatabase& operator=(const CDatabase&) = delete;

    // Upgrades the "storage" file of every user directory under `folder`.
    void UpgradeAll(const std::string& folder, const std::string& targetVersion);
    // The name of the first user directory whose store holds the session id, or "".
    std::string FindUserBySession(const std::string& folder, const std::string& sessionId);

    // Opens one store file (for the calls below). 1 on success.
    int Open(const std::string& path);
    // Carries the open file to `targetVersion`. 1 when it ends at that version.
    int Upgrade(const std::string& targetVersion);
    // One step to `version`; 1 on success. A failed step leaves the file as it was.
    int UpgradeTo(const std::string& version);
    // The database_version of the open file, "" when the table or row is missing.
    std::string ReadVersion();
    // Closes the handle, retrying a refused close up to four more times, one second
    // apart (on its clock); then forgets the handle.
    void Close();
    bool IsOpen() const { return open_; }

private:
    bool TableExists(const std::string& name);
    bool RunSql(const std::string& sql);

    base::Clock& clock_;
    sqlite3* db_ = nullptr;
    std::string path_;
    bool open_ = false;
};
