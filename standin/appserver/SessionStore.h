// SessionStore: the stand-in server's sign-in sessions. Every sign-in issues a fresh
// random token; it becomes the account's only current token, so a request carrying
// an older one is "signed in elsewhere".
// Thread-safe.
#pragma once
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <string>

namespace standin {

class SessionStore {
public:
    SessionStore();

    // A new token for `account`, replacing the one it had.
    std::string issue(const std::string& account);
    // The account whose current token this is.
    std::optional<std::string> accountFor(const std::string& token) const;
    // Ends the account's session.
    void end(const std::string& account);

private:
    mutable std::mutex mutex_;
    std::mt19937_64 random_;
    std::map<std::string, std::string> tokenByAccount_;
    std::map<std::string, std::string> accountByToken_;
};

}  // namespace standin
