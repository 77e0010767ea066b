/*
 * Hands KWIMClient the content classes and a factory through its static setters. No screen is made
 * at this point: the factory runs when the client calls it with a page address.
 */
#include "messaging/publicservice/PublicServiceSetup.h"

#include "messaging/client/KWIMClient.h"
#include "messaging/publicservice/KWPublicServiceCommandMessage.h"
#include "messaging/publicservice/KWPublicServiceMultiRichContentMessage.h"
#include "messaging/publicservice/KWPublicServiceRichContentMessage.h"
#include "messaging/publicservice/KWPublicServiceWebViewController.h"

void installPublicService() {
    KWIMClient::setPublicServiceContentClasses({KWContentClass::of<KWPublicServiceMultiRichContentMessage>(),
                                                KWContentClass::of<KWPublicServiceRichContentMessage>(),
                                                KWContentClass::of<KWPublicServiceCommandMessage>()});
    // The lambda captures nothing, so it can outlive this function. Each call makes a new screen,
    // which the returned pointer owns.
    KWIMClient::setPublicServiceWebViewFactory([](const std::string& url) -> std::shared_ptr<ui::ViewController> {
        return KWPublicServiceWebViewController::initWithURLString(url);
    });
}
