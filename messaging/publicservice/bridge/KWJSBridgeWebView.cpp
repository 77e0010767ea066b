/*
 * Carries requests from a page's script to the application and results back into the page. Relay
 * receives the platform view's events and gives navigations to shouldStartLoadWithRequest, which
 * picks out bridge addresses, fetches the request's JSON by script, has translateEntry turn it
 * into values and calls the bridge delegate. A result takes the other way through resultScript and
 * evaluateOnPage, with the page generation noted when the request came in. Both directions put the
 * number through isRequestNumber before it becomes part of a script.
 */
#include "messaging/publicservice/bridge/KWJSBridgeWebView.h"

#include <algorithm>

#include "platform/base/Base64.h"
#include "platform/base/Json.h"
#include "platform/graphics/Image.h"
#include "platform/web/ScriptLiteral.h"

// The web view's own delegate, passing events on to the bridge delegate. The base
// view holds its delegate weakly, so the bridge view keeps this one.
class KWJSBridgeWebView::Relay : public web::WebViewDelegate {
public:
    explicit Relay(KWJSBridgeWebView* view) : view_(view) {}
    // The view decides first, so that a bridge address is caught before the delegate's own policy
    // is asked.
    bool shouldStartLoadWithRequest(web::WebView&, const web::WebRequest& request, web::NavigationType type) override {
        return view_->shouldStartLoadWithRequest(request, type);
    }
    void webViewDidStartLoad(web::WebView& v) override {
        // The delegate is held weakly; d keeps it alive for the length of the call, and without a
        // delegate the event is dropped.
        if (auto d = view_->bridgeDelegate()) d->webViewDidStartLoad(v);
    }
    void webViewDidFinishLoad(web::WebView& v) override {
        if (auto d = view_->bridgeDelegate()) d->webViewDidFinishLoad(v);
    }
    void didFailLoadWithError(web::WebView& v, const base::Error& error) override {
        if (auto d = view_->bridgeDelegate()) d->didFailLoadWithError(v, error);
    }

private:
    KWJSBridgeWebView* view_;  // owns this relay
};

namespace {

// Arrays inside arrays deeper than this are left out.
constexpr int kMaxBridgeNesting = 16;

// The empty text needs its own test, since all_of is true for an empty range. Fifteen digits reach
// at most 999999999999999, which is below 2^53 and so exact as a script number.
bool isRequestNumber(std::string_view id) {
    return !id.empty() && id.size() <= KWJSBridgeWebView::kMaxNotificationIdLength &&
           std::all_of(id.begin(), id.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Reads one entry, or returns nothing as soon as its type and value do not fit. The depth counts
// the arrays around the entry: 0 for an entry of the request itself, 16 for the deepest one still
// read. The limit bounds the recursion, whose depth the page would otherwise choose.
std::optional<KWJSBridgeValue> translateEntry(const base::Json& entry, int depth) {
    if (!entry.is_object() || depth > kMaxBridgeNesting) return std::nullopt;
    // An entry without a type is read as a string; one whose type is present but not a text is
    // refused.
    std::string type = "string";
    if (const base::Json* t = base::member(entry, "type")) {
        if (!t->is_string()) return std::nullopt;
        type = t->get<std::string>();
    }
    const base::Json* value = base::member(entry, "value");
    if (!value) return std::nullopt;
    KWJSBridgeValue out;
    if (type == "string") {
        if (!value->is_string()) return std::nullopt;
        out.string = value->get<std::string>();
    } else if (type == "number") {
        // A number may also arrive as text: "3.5kg" is read as 3.5.
        if (!value->is_string() && !value->is_number()) return std::nullopt;
        out.kind = KWJSBridgeValue::Kind::Number;
        out.number = base::doubleValue(*value);
    } else if (type == "boolean") {
        if (!value->is_string() && !value->is_boolean()) return std::nullopt;
        out.kind = KWJSBridgeValue::Kind::Boolean;
        out.boolean = base::boolValue(*value);
    } else if (type == "image") {
        if (!value->is_string()) return std::nullopt;
        auto bytes = KWJSBridgeWebView::dataWithBase64EncodedString(value->get<std::string>());
        if (!bytes) return std::nullopt;
        out.kind = KWJSBridgeValue::Kind::Image;
        // Good Base64 is not enough: the Base64 of "text" decodes, but gives no picture, and the
        // entry is left out.
        out.image = gfx::Image::fromData(*bytes);
        if (!out.image) return std::nullopt;
    } else if (type == "array") {
        if (!value->is_object()) return std::nullopt;
        out.kind = KWJSBridgeValue::Kind::Array;
        // As many elements as the object has entries, by their names obj0, obj1, ...;
        // one that is missing or unreadable is left out.
        for (size_t i = 0; i < value->size(); ++i) {
            // With obj0 and obj5 the size is 2, so obj0 and obj1 are looked up and obj5 is never
            // reached.
            const base::Json* element = base::member(*value, "obj" + std::to_string(i));
            if (!element) continue;
            // Elements move up over those left out, so a position in the result need not match the
            // number in the name.
            if (auto v = translateEntry(*element, depth + 1)) out.array.push_back(std::move(*v));
        }
    } else {
        return std::nullopt;
    }
    return out;
}

}  // namespace

KWJSBridgeWebView::KWJSBridgeWebView(const gfx::Rect& frame)
    : web::WebView(frame), relay_(std::make_shared<Relay>(this)) {
    // The call must name the base class, because this class's own setDelegate hides it and stores
    // the bridge delegate instead.
    web::WebView::setDelegate(relay_);
}

std::optional<std::string> KWJSBridgeWebView::getJSNotificationId(const net::Url& url) {
    // The scheme and host compare in any letter case, as addresses do.
    auto lowerUpToQuery = [](std::string text) {
        // Without a "?" find returns npos, and min turns that into the whole length. What follows
        // the "?" keeps its letter case, so "operationId" must match exactly.
        size_t query = std::min(text.find('?'), text.size());
        std::transform(text.begin(), text.begin() + static_cast<long>(query), text.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        return text;
    };
    static const std::string prefix = lowerUpToQuery(std::string(kBridgeAddress));
    std::string text = lowerUpToQuery(url.str());
    if (text.compare(0, prefix.size(), prefix) != 0) return std::nullopt;
    // The prefix ends with the first "=", so the search cannot fail here: an address ending in
    // "?operationId=4" gives "4". An address that stops at the "=" gives an empty text, which the
    // caller refuses.
    return text.substr(text.find('=') + 1);
}

bool KWJSBridgeWebView::shouldStartLoadWithRequest(const web::WebRequest& request, web::NavigationType type) {
    auto id = getJSNotificationId(request.url);
    if (!id) {
        // Ordinary addresses are the delegate's decision, and they load when there is no delegate.
        auto d = bridgeDelegate();
        return d ? d->shouldStartLoadWithRequest(*this, request, type) : true;
    }
    // The number goes into script: anything but digits is not a request of ours.
    if (!isRequestNumber(*id)) return false;
    // The generation is taken while the asking page is still shown. Numbers can repeat from page
    // to page, so the number alone would not tell whose request it is.
    KWJSCallbackId callback{*id, pageGeneration()};
    std::string text = stringByEvaluatingJavaScriptFromString("KWJSBridge_getJsonStringForObjectWithId(" + *id + ")");
    auto parsed = base::parseJson(text);
    // A request that cannot be parsed still reaches the delegate, as an empty dictionary.
    KWJSBridgeDictionary dictionary = parsed ? translateDictionary(*parsed) : KWJSBridgeDictionary{};
    if (auto d = bridgeDelegate()) d->didReceiveJSNotificationWithDictionary(*this, dictionary, callback);
    return false;
}

std::optional<std::string> KWJSBridgeWebView::resultScript(std::string_view callbackId, const base::Json& resultDict,
                                                           bool doDelete) {
    if (!isRequestNumber(callbackId)) return std::nullopt;
    std::string result = "''";
    if (resultDict.is_object() && !resultDict.empty()) {
        // Text that is not UTF-8 (a server's token, say) is replaced, never thrown over.
        result = web::ScriptLiteral::quoted(resultDict.dump(-1, ' ', false, base::Json::error_handler_t::replace));
    }
    return "KWJSBridge_retResultForObjectWithId(" + std::string(callbackId) + "," + (doDelete ? "1" : "0") + "," +
           result + ")";
}

void KWJSBridgeWebView::sendResultEventWithCallbackId(const KWJSCallbackId& callbackId, const base::Json& resultDict,
                                                      bool doDelete) {
    // A result whose id is not a request number is dropped without a report to the caller.
    if (auto script = resultScript(callbackId.text, resultDict, doDelete))
        evaluateOnPage(callbackId.pageGeneration, std::move(*script));
}

KWJSBridgeDictionary KWJSBridgeWebView::translateDictionary(const base::Json& request) {
    KWJSBridgeDictionary out;
    if (!request.is_object()) return out;
    for (const auto& [name, entry] : request.items())
        if (auto v = translateEntry(entry, 0)) out[name] = std::move(*v);
    return out;
}

std::optional<KWJSBridgeValue> KWJSBridgeWebView::translateObject(const base::Json& entry) {
    return translateEntry(entry, 0);
}

std::optional<std::string> KWJSBridgeWebView::dataWithBase64EncodedString(std::string_view text) {
    return base::base64Decode(text);
}
