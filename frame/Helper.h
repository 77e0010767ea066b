// Helper: the session of the signed-in parent (token, ids, names, portrait
// addresses). One object per process, made on first use and never destroyed.
//
// Any thread may call every method: the messaging kit reads the session from its
// own queues while a sign-in on the main thread rewrites it, so each field is read
// as a copy under a lock, and snapshot()/fill() move the whole session at once.
//
// The session also counts sign-ins and sign-outs (generation()): each one begins a
// new generation, which SignInGeneration uses to drop work an earlier one started.
// The application fills and clears it only through frame::Session, whose end cuts
// short what the session started.
//
// HelperRecord is the session as a plain record; its fields, in this order, are
// the columns of the store's "UserInfo" table.
#pragma once

#include <atomic>
#include <cstdint>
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
    static Helper& shareHelper();

    std::optional<std::string> tokenId() const;
    std::optional<std::string> userId() const;
    std::optional<std::string> userName() const;
    std::optional<std::string> account() const;
    std::optional<std::string> portraitUrl() const;
    std::optional<std::string> thumbPortraitUrl() const;
    std::optional<std::string> version() const;

    void setTokenId(std::optional<std::string> value);
    void setUserId(std::optional<std::string> value);
    void setUserName(std::optional<std::string> value);
    void setAccount(std::optional<std::string> value);
    void setPortraitUrl(std::optional<std::string> value);
    void setThumbPortraitUrl(std::optional<std::string> value);
    void setVersion(std::optional<std::string> value);

    // The whole session at one moment.
    HelperRecord snapshot() const;
    // Replaces every field but `version` at once (a sign-in), so no reader sees
    // one user's id with another user's name; a new generation begins.
    void fill(const HelperRecord& session);
    // Log-out: every field but `version` is cleared (no token stays to be sent for
    // a parent who left); a new generation begins.
    void signOut();
    // Counts the sign-ins and sign-outs of the process; changes only inside fill()
    // and signOut(), together with the session.
    uint64_t generation() const { return generation_.load(std::memory_order_acquire); }
    // The token as sent in requests: "" when there is none.
    std::string token() const;

    Helper() = default;  // tests may make their own

private:
    mutable std::mutex mutex_;
    HelperRecord fields_;
    std::atomic<uint64_t> generation_{0};
};

}  // namespace frame
