// KWJSPublicServiceDisableHandler: the handler of a page that has not configured
// itself: every token request is refused. Owned by the web page screen, which it
// holds weakly; main thread only.
#pragma once

#include <memory>

#include "messaging/publicservice/KWJSPublicServiceHandler.h"
#include "messaging/publicservice/KWPublicServiceWebViewDelegate.h"

class KWJSPublicServiceDisableHandler : public KWJSPublicServiceHandler {
public:
    explicit KWJSPublicServiceDisableHandler(std::weak_ptr<KWPublicServiceWebViewDelegate> delegate)
        : delegate(std::move(delegate)) {}

    // Answers {"status": "error"}.
    void getToken(const KWJSCallbackId& callbackId) override;

    std::weak_ptr<KWPublicServiceWebViewDelegate> delegate;
};
