// KWPublicServiceDataSource: what the host application tells public-service pages
// about the user: whether an account's page needs the user's consent, and the
// user's details, uploaded in exchange for a token the page may use. Kept by the
// client library (KWIMClient::setPublicServiceDataSource); this application sets none,
// and must not until the public-service web page knows which account's page it shows
// and checks a page's configuration, or any linked page could obtain the token.
// Completions may run on any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/base/JsonFwd.h"

class KWPublicServiceDataSource {
public:
    virtual ~KWPublicServiceDataSource() = default;

    // Whether isNeedAuthorization is implemented (without it no consent is asked).
    virtual bool respondsToIsNeedAuthorization() const { return false; }
    // Completion with true when the user must agree first.
    virtual void isNeedAuthorizationForPublicServiceType(uint32_t type, const std::string& publicServiceId,
                                                         const std::string& publicServiceName,
                                                         std::function<void(bool)> completion) {
        (void)type, (void)publicServiceId, (void)publicServiceName, (void)completion;
    }
    // Completion with the user's details as a JSON value, or nothing.
    virtual void getCurrentUserDetailInfoWithCompletion(std::function<void(std::optional<base::Json>)> completion) = 0;
};
