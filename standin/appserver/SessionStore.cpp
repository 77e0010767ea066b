/*
 * Keeps two maps that mirror each other, account to token and token to account, so that an account
 * has at most one current token. issue and end change both maps under one lock; accountFor reads
 * just the token side, where a replaced token is no longer found.
 */
#include "standin/appserver/SessionStore.h"

#include <cstdio>

namespace standin {

SessionStore::SessionStore() {
    std::random_device device;
    std::seed_seq seed{device(), device(), device(), device()};
    random_.seed(seed);
}

std::string SessionStore::issue(const std::string& account) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::string token;
    do {
        char text[33];
        // Two 64-bit numbers of 16 hex digits each make 32 characters, plus the terminating zero.
        std::snprintf(text, sizeof text, "%016llx%016llx", static_cast<unsigned long long>(random_()),
                      static_cast<unsigned long long>(random_()));
        token = text;
    } while (accountByToken_.count(token));
    const auto old = tokenByAccount_.find(account);
    // The old token must go before tokenByAccount_ is overwritten, or it would still lead to the
    // account.
    if (old != tokenByAccount_.end()) accountByToken_.erase(old->second);
    tokenByAccount_[account] = token;
    accountByToken_[token] = account;
    return token;
}

std::optional<std::string> SessionStore::accountFor(const std::string& token) const {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = accountByToken_.find(token);
    if (it == accountByToken_.end()) return std::nullopt;
    return it->second;
}

void SessionStore::end(const std::string& account) {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = tokenByAccount_.find(account);
    if (it == tokenByAccount_.end()) return;
    accountByToken_.erase(it->second);
    tokenByAccount_.erase(it);
}

}  // namespace standin
