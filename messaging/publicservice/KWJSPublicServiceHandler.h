// KWJSPublicServiceHandler: answers a page's "getToken" request. The web page screen
// swaps handlers as the page configures itself or navigates. Main thread only.
#pragma once

#include "messaging/publicservice/bridge/KWJSBridgeValue.h"

class KWJSPublicServiceHandler {
public:
    virtual ~KWJSPublicServiceHandler() = default;
    virtual void getToken(const KWJSCallbackId& callbackId) = 0;
};
