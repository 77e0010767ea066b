/*
 * Shows a web page with a thin progress bar over its top edge and answers the tasks the page's
 * script sends through the bridge. jsHandler holds the state between them: each load request puts
 * in the disabling handler, a "config" task replaces it with the enabling one, and "getToken" goes
 * to whichever is in place. Answers return to the page by the callback id that came with the task.
 * Handlers, buttons and delayed work hold the screen weakly, so none of them keeps it alive.
 */
#include "messaging/publicservice/KWPublicServiceWebViewController.h"

#include "messaging/chat/KWBackBarButtonItem.h"
#include "messaging/publicservice/bridge/KWJSBridgeScript.h"
#include "messaging/publicservice/KWJSPublicServiceDisableHandler.h"
#include "messaging/publicservice/KWJSPublicServiceEnableHandler.h"
#include "messaging/publicservice/KWPublicServiceAuthorizationViewController.h"
#include "platform/base/Config.h"
#include "platform/base/DispatchQueue.h"
#include "platform/base/Json.h"
#include "platform/graphics/Resources.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"

namespace {

const char* const kStringsTable = "KestwinKit";

std::string localized(const char* key) { return gfx::Resources::localizedString(key, kStringsTable); }

// The consent page's picture of the placeholder account: the configured address, or
// the configured path on the application server.
std::string placeholderPortraitUrl() {
    const std::string portrait = base::Config::shared().get("publicServicePortrait");
    // An empty setting is returned as it is, or the result would be the bare server address. A
    // value with "://" is already whole. Anything else is joined to the server base unchanged, so
    // one of the two must bring the slash between them.
    if (portrait.empty() || portrait.find("://") != std::string::npos) return portrait;
    return base::Config::shared().get("appServerBase") + portrait;
}

}  // namespace

KWPublicServiceWebViewController::KWPublicServiceWebViewController(std::string url) : url(std::move(url)) {
    setEdgesForExtendedLayout(ui::RectEdgeNone);  // the page and the progress bar start below the bar
}

// Needs the screen to be owned by a shared_ptr already, so it cannot be called from the
// constructor.
std::weak_ptr<KWPublicServiceWebViewController> KWPublicServiceWebViewController::weakSelf() {
    return std::static_pointer_cast<KWPublicServiceWebViewController>(shared_from_this());
}

void KWPublicServiceWebViewController::loadView() {
    const gfx::Rect bounds = ui::Screen::main().bounds();
    auto root = std::make_shared<ui::View>(bounds);
    root->setBackgroundColor(gfx::Color::white());
    setView(root);
    // The navigation controller gives the root its frame below the bar.
    webView = std::make_shared<KWJSBridgeWebView>(bounds);
    // Both sizes are flexible, so the page follows the root when its frame shrinks from the full
    // screen to the part below the bar.
    webView->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight);
    // shared_from_this() gives a base pointer, which must first go down to this class before it
    // can go up to the delegate interface, a separate base.
    webView->setDelegate(std::static_pointer_cast<KWJSBridgeWebViewDelegate>(
        std::static_pointer_cast<KWPublicServiceWebViewController>(shared_from_this())));
    root->addSubview(webView);
    auto nav = navigationController();
    // Outside a navigation controller there is no bar to measure, so the screen's width is used.
    double barWidth = nav ? nav->navigationBar()->frame().size.width : bounds.size.width;
    progress = std::make_shared<ui::ProgressView>(gfx::Rect{0, 0, barWidth, 2});
    // Added after the web view so that it is drawn on top of it.
    root->addSubview(progress);
}

void KWPublicServiceWebViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    // The navigation item keeps the button and the screen keeps the item, so a strong capture
    // would form a ring that is never freed.
    std::weak_ptr<KWPublicServiceWebViewController> weak = weakSelf();
    navigationItem().setLeftBarButtonItem(KWPoppingBackBarButtonItem(weak_from_this()));
    navigationItem().setRightBarButtonItem(
        ui::BarButtonItem::withTitle("...", ui::BarButtonItemStyle::Plain, [weak](ui::BarButtonItem&) {
            if (auto self = weak.lock()) self->onOptionButtonPressed();
        }));
    // Evaluated ahead of the address check, so it also runs when there is nothing to load.
    webView->stringByEvaluatingJavaScriptFromString(KWJSBridgeScript::text());
    if (url.empty()) return;
    progress->setProgress(0);
    // An address that does not parse starts no load, and the progress stays at 0.
    if (auto address = net::Url::parse(url)) webView->loadRequest(web::WebRequest{*address});
}

void KWPublicServiceWebViewController::viewWillAppear(bool animated) {
    ui::ViewController::viewWillAppear(animated);
    auto nav = navigationController();
    if (nav && nav->isNavigationBarHidden()) {
        // Remembers that the bar was hidden on arrival, so that viewWillDisappear hides it again
        // for the screen that follows. If the bar was already showing, leaving does not touch it.
        isHideNavigationBar = true;
        nav->setNavigationBarHidden(false, false);
    }
}

void KWPublicServiceWebViewController::viewWillDisappear(bool animated) {
    ui::ViewController::viewWillDisappear(animated);
    if (!isHideNavigationBar) return;
    if (auto nav = navigationController()) nav->setNavigationBarHidden(true, false);
}

void KWPublicServiceWebViewController::onOptionButtonPressed() {
    auto sheet = std::make_shared<ui::ActionSheet>(
        std::nullopt,
        std::static_pointer_cast<ui::ActionSheetDelegate>(
            std::static_pointer_cast<KWPublicServiceWebViewController>(shared_from_this())),
        localized("Cancel"), std::nullopt, std::vector<std::string>{localized("Share"), localized("Report")});
    sheet->setActionSheetStyle(ui::ActionSheetStyle::BlackTranslucent);
    sheet->showInView(view().get());
}

void KWPublicServiceWebViewController::hideProgress() { progress->setHidden(true); }

void KWPublicServiceWebViewController::configWithCallbackId(const KWJSCallbackId& callbackId,
                                                            const KWJSBridgeDictionary&) {
    // The page's appId, nonce, signature, timestamp and api list are taken as given.
    jsHandler = std::make_shared<KWJSPublicServiceEnableHandler>(weakSelf());
    // Sent after the handler is replaced, so a page that asks for a token on this answer meets the
    // new handler.
    sendResultEventWithCallbackId(callbackId, {{"status", "success"}}, true);
}

void KWPublicServiceWebViewController::sendResultEventWithCallbackId(const KWJSCallbackId& callbackId,
                                                                     const base::Json& resultDict, bool doDelete) {
    // webView is made in loadView, so a result that arrives before then is dropped.
    if (webView) webView->sendResultEventWithCallbackId(callbackId, resultDict, doDelete);
}

void KWPublicServiceWebViewController::presentAuthorizationViewControllerWithResult(std::function<void(bool)> result) {
    auto page = KWPublicServiceAuthorizationViewController::initWithServiceName(
        getPublicServiceName(), placeholderPortraitUrl(), std::move(result));
    // Presented over the navigation controller instead of pushed, so the web page stays in place
    // beneath it.
    if (auto nav = navigationController()) nav->presentViewController(page, true);
}

void KWPublicServiceWebViewController::didReceiveJSNotificationWithDictionary(KWJSBridgeWebView&,
                                                                              const KWJSBridgeDictionary& dictionary,
                                                                              const KWJSCallbackId& notificationId) {
    auto task = dictionary.find("task");
    if (task == dictionary.end()) return;
    const std::string& name = task->second.string;
    // A task that is not a string is ignored, and name is read only after this check. Unknown
    // names fall through without an answer, as does "getToken" before the first load request has
    // set a handler.
    if (task->second.kind != KWJSBridgeValue::Kind::String) return;
    if (name == "config")
        configWithCallbackId(notificationId, dictionary);
    else if (name == "getToken" && jsHandler)
        jsHandler->getToken(notificationId);
}

bool KWPublicServiceWebViewController::shouldStartLoadWithRequest(web::WebView&, const web::WebRequest& request,
                                                                  web::NavigationType) {
    currentUrl = request.url.str();
    // A handler gained by "config" lasts only until the next request, so a newly opened page has
    // to send its own.
    jsHandler = std::make_shared<KWJSPublicServiceDisableHandler>(weakSelf());
    return true;
}

// 0.8 is a fixed resting point and not a measured share: the bar waits there until the load
// finishes and takes it to 1.0.
void KWPublicServiceWebViewController::webViewDidStartLoad(web::WebView&) { progress->setProgress(0.8, true); }

void KWPublicServiceWebViewController::webViewDidFinishLoad(web::WebView&) {
    progress->setProgress(1.0, true);
    setTitle(webView->stringByEvaluatingJavaScriptFromString("document.title"));
    std::weak_ptr<KWPublicServiceWebViewController> weak = weakSelf();
    // The delay leaves the full bar in sight for a moment. The weak capture lets the screen go if
    // it is closed in the meantime.
    base::DispatchQueue::main()->asyncAfter(kHideProgressDelay, [weak] {
        if (auto self = weak.lock()) self->hideProgress();
    });
}

// A failed load hides the bar at once and leaves the title as it was.
void KWPublicServiceWebViewController::didFailLoadWithError(web::WebView&, const base::Error&) { hideProgress(); }
