// KWPublicServiceWebViewDelegate: what the bridge's request handlers need of the
// screen showing the page: a way to answer the page, the consent page, and the
// account the page is taken to belong to. Implemented by the public-service web page
// screen; handlers hold it weakly. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "messaging/publicservice/bridge/KWJSBridgeValue.h"
#include "platform/base/JsonFwd.h"

class KWPublicServiceWebViewDelegate {
public:
    virtual ~KWPublicServiceWebViewDelegate() = default;
    virtual void sendResultEventWithCallbackId(const KWJSCallbackId& callbackId, const base::Json& resultDict,
                                               bool doDelete) = 0;
    // Shows the consent page; `result` hears true (agreed) or false once it is gone.
    virtual void presentAuthorizationViewControllerWithResult(std::function<void(bool)> result) = 0;
    virtual uint32_t getPublicServiceType() = 0;
    virtual std::string getPublicServiceId() = 0;
    virtual std::string getPublicServiceName() = 0;
};
