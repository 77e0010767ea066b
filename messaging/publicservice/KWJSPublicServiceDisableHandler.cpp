/*
 * Answers each token request with an error status, or does nothing once the delegate is gone.
 */
#include "messaging/publicservice/KWJSPublicServiceDisableHandler.h"

#include "platform/base/Json.h"

void KWJSPublicServiceDisableHandler::getToken(const KWJSCallbackId& callbackId) {
    if (auto d = delegate.lock()) d->sendResultEventWithCallbackId(callbackId, {{"status", "error"}}, true);
}
