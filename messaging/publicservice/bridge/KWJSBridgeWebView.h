// KWJSBridgeWebView: the web view of public-service pages with the script bridge. A
// page asks the application for something by navigating to
// "kwjsbridge://PUBLIC_SERVICE?operationId=<n>"; the view never loads that address,
// pulls the request's JSON out of the page (KWJSBridge_getJsonStringForObjectWithId),
// translates its typed entries and hands them to its bridge delegate. Results go back
// through the page function KWJSBridge_retResultForObjectWithId, later on the main
// queue, and only into the page that asked.
//
// Pages are outside input: a request number must be decimal digits (it is pasted
// into script), result texts are escaped completely (ScriptLiteral), and neither is
// ever logged, since a result may carry the user's token.
//
// Owned by its superview; the bridge delegate is held weakly. Main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "messaging/publicservice/bridge/KWJSBridgeValue.h"
#include "platform/base/JsonFwd.h"
#include "platform/web/WebView.h"

class KWJSBridgeWebView;

// Hears the bridge requests, and every event of the platform web view.
class KWJSBridgeWebViewDelegate : public web::WebViewDelegate {
public:
    virtual void didReceiveJSNotificationWithDictionary(KWJSBridgeWebView& webView,
                                                        const KWJSBridgeDictionary& dictionary,
                                                        const KWJSCallbackId& notificationId) = 0;
};

class KWJSBridgeWebView : public web::WebView {
public:
    // As the page writes it; the scheme and host compare without regard to case.
    static constexpr std::string_view kBridgeAddress = "kwjsbridge://PUBLIC_SERVICE?operationId=";
    // Request numbers are the page's counter: longer ones cannot be exact script numbers.
    static constexpr size_t kMaxNotificationIdLength = 15;

    explicit KWJSBridgeWebView(const gfx::Rect& frame = {});
    std::string className() const override { return "KWJSBridgeWebView"; }

    std::shared_ptr<KWJSBridgeWebViewDelegate> bridgeDelegate() const { return bridgeDelegate_.lock(); }
    void setDelegate(std::weak_ptr<KWJSBridgeWebViewDelegate> delegate) { bridgeDelegate_ = std::move(delegate); }
    std::shared_ptr<KWJSBridgeWebViewDelegate> delegate() const { return bridgeDelegate(); }

    // The text after the first "=" of a bridge address; nothing for other addresses.
    static std::optional<std::string> getJSNotificationId(const net::Url& url);

    // Calls the page's KWJSBridge_retResultForObjectWithId(id, doDelete ? 1 : 0, 'json')
    // after the current event ("''" for an empty result), if the page that asked is
    // still shown.
    void sendResultEventWithCallbackId(const KWJSCallbackId& callbackId, const base::Json& resultDict, bool doDelete);
    // The script that call evaluates; nothing for an id that is not a request number.
    static std::optional<std::string> resultScript(std::string_view callbackId, const base::Json& resultDict,
                                                   bool doDelete);

    // The request's entries ({"name": {"value": v, "type": t}}) as values; entries of
    // an unknown type or unreadable value are left out. Not an object: empty.
    static KWJSBridgeDictionary translateDictionary(const base::Json& request);
    static std::optional<KWJSBridgeValue> translateObject(const base::Json& entry);
    // Standard Base64; white space and "=" are skipped; nothing for other characters
    // or a lone final character.
    static std::optional<std::string> dataWithBase64EncodedString(std::string_view text);

private:
    class Relay;
    bool shouldStartLoadWithRequest(const web::WebRequest& request, web::NavigationType type);

    std::shared_ptr<Relay> relay_;  // the platform delegate: this view itself
    std::weak_ptr<KWJSBridgeWebViewDelegate> bridgeDelegate_;
};
