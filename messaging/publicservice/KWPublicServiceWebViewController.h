// KWPublicServiceWebViewController: the screen showing a public-service page (an
// article, a menu's page, a link from a chat). It hosts the bridge web view and
// answers the page's requests: "config" makes token requests possible until the next
// navigation, "getToken" goes to the handler in place. It shows a thin load progress
// bar, takes the page's title, and has a "..." sheet whose entries do nothing.
//
// The account it reports to the handlers (type 8 and a fixed id and name) is a
// placeholder, not the account whose page is shown; the consent and the token
// therefore stand for no real account, which is why no data source may be set (see
// KWPublicServiceDataSource).
//
// Made by the client library's factory (installPublicService) and pushed by the
// caller; main thread only.
#pragma once

#include <memory>
#include <string>

#include "messaging/publicservice/bridge/KWJSBridgeWebView.h"
#include "messaging/publicservice/KWJSPublicServiceHandler.h"
#include "messaging/publicservice/KWPublicServiceWebViewDelegate.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/ProgressView.h"
#include "platform/ui/ViewController.h"

class KWPublicServiceWebViewController : public ui::ViewController,
                                         public ui::ActionSheetDelegate,
                                         public KWJSBridgeWebViewDelegate,
                                         public KWPublicServiceWebViewDelegate {
public:
    static constexpr uint32_t kPublicServiceType = 8;
    static constexpr const char* kPublicServiceId = "kw_mp_webview";
    static constexpr const char* kPublicServiceName = "公众服务";
    // Seconds the full bar stays before it hides.
    static constexpr double kHideProgressDelay = 0.3;

    explicit KWPublicServiceWebViewController(std::string url);
    static std::shared_ptr<KWPublicServiceWebViewController> initWithURLString(std::string url) {
        return std::make_shared<KWPublicServiceWebViewController>(std::move(url));
    }
    std::string className() const override { return "KWPublicServiceWebViewController"; }

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    void onOptionButtonPressed();
    void actionSheetClickedButtonAtIndex(ui::ActionSheet&, long) override {}
    void willPresentActionSheet(ui::ActionSheet&) override {}
    void hideProgress();
    void configWithCallbackId(const KWJSCallbackId& callbackId, const KWJSBridgeDictionary& request);

    // KWPublicServiceWebViewDelegate
    void sendResultEventWithCallbackId(const KWJSCallbackId& callbackId, const base::Json& resultDict,
                                       bool doDelete) override;
    void presentAuthorizationViewControllerWithResult(std::function<void(bool)> result) override;
    uint32_t getPublicServiceType() override { return kPublicServiceType; }
    std::string getPublicServiceId() override { return kPublicServiceId; }
    std::string getPublicServiceName() override { return kPublicServiceName; }

    // KWJSBridgeWebViewDelegate
    void didReceiveJSNotificationWithDictionary(KWJSBridgeWebView& webView, const KWJSBridgeDictionary& dictionary,
                                                const KWJSCallbackId& notificationId) override;
    bool shouldStartLoadWithRequest(web::WebView&, const web::WebRequest& request, web::NavigationType) override;
    void webViewDidStartLoad(web::WebView&) override;
    void webViewDidFinishLoad(web::WebView&) override;
    void didFailLoadWithError(web::WebView&, const base::Error&) override;

    std::shared_ptr<KWJSBridgeWebView> webView;
    std::shared_ptr<ui::View> defaultContainer;
    std::shared_ptr<ui::ProgressView> progress;
    std::string url;
    std::string currentUrl;
    std::shared_ptr<KWJSPublicServiceHandler> jsHandler;
    bool isHideNavigationBar = false;

private:
    std::weak_ptr<KWPublicServiceWebViewController> weakSelf();
};
