// Helper: one signed-in parent's record (token, ids, names, portrait addresses), as
// the session she signed in with holds it (frame::Session::parent()). There is no
// record of the process: screens and work read the one of the session they hold, and
// the record goes with its session.
//
// Any thread may read it: work a session hands to another queue (the messaging kit's
// lookups) keeps the record it was given and reads it there while the main thread
// changes it (a new portrait, a new name), so each field is read as a copy under a
// lock and snapshot()/update() take or change the whole record at once.
//
// HelperRecord is the record as a plain value; its fields, in this order, are the
// columns of the store's "UserInfo" table.
#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "frame/Record.h"

namespace frame {

struct HelperRecord : RecordOf<HelperRecord> {
    std::optional<std::string> tokenId;
    std::optional<std::string> userId;
    std::optional<std::string> userName;
    std::optional<std::string> account;
    std::optional<std::string> portraitUrl;
    std::optional<std::string> thumbPortraitUrl;
    std::optional<std::string> version;

    static const RecordTable<HelperRecord>& table();
};

class Helper {
public:
    explicit Helper(HelperRecord record = {}) : fields_(std::move(record)) {}
    Helper(const Helper&) = delete;
    Helper& operator=(const Helper&) = delete;

    std::optional<std::string> tokenId() const;
    std::optional<std::string> userId() const;
    std::optional<std::string> userName() const;
    std::optional<std::string> account() const;
    std::optional<std::string> portraitUrl() const;
    std::optional<std::string> thumbPortraitUrl() const;
    std::optional<std::string> version() const;

    // The whole record at one moment.
    HelperRecord snapshot() const;
    // The token as sent in requests: "" when there is none.
    std::string token() const;

    // Changes the record at once, so no reader sees half of a change.
    void update(const std::function<void(HelperRecord&)>& change);
    // Every field cleared (no token stays to be sent for a parent who left).
    void clear();

private:
    mutable std::mutex mutex_;
    HelperRecord fields_;
};

}  // namespace frame
