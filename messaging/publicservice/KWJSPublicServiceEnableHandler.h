// KWJSPublicServiceEnableHandler: the handler of a configured page. A token request
// asks the user's consent when the host's data source says it is needed, remembers
// the answer per account in the user defaults ("kw_mp_auth_dict": "<type><id>" -> 1
// agreed, 2 refused), uploads the user's details through the client library and hands
// the page the token that comes back. Without a data source nothing is uploaded and
// the request stays unanswered.
//
// Owned by the web page screen, which it holds weakly: an answer that comes after the
// screen has gone is dropped. Called on the main thread; the data source's and the
// client's completions are brought back to it.
#pragma once

#include <memory>
#include <string>

#include "messaging/publicservice/KWJSPublicServiceHandler.h"
#include "messaging/publicservice/KWPublicServiceWebViewDelegate.h"

class KWJSPublicServiceEnableHandler : public KWJSPublicServiceHandler,
                                       public std::enable_shared_from_this<KWJSPublicServiceEnableHandler> {
public:
    static constexpr const char* kAuthorizationKey = "kw_mp_auth_dict";
    static constexpr int kAgreed = 1;
    static constexpr int kRefused = 2;

    explicit KWJSPublicServiceEnableHandler(std::weak_ptr<KWPublicServiceWebViewDelegate> delegate)
        : delegate(std::move(delegate)) {}

    void getToken(const KWJSCallbackId& callbackId) override;
    void getUserDetailInfoAndUploadForCallbackId(const KWJSCallbackId& callbackId);

    std::weak_ptr<KWPublicServiceWebViewDelegate> delegate;

private:
    void answer(const KWJSCallbackId& callbackId, const base::Json& result);
    void remember(const std::string& accountKey, int verdict);
};
