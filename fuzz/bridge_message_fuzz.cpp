// Feeds arbitrary bytes to the public-service script bridge as a page would: as the
// address a page navigates to (is it a bridge request, with which number), as the
// request text the page hands back (parsed, its typed entries translated, pictures
// decoded from Base64), and as a result written back into a page. The request also
// goes the whole way once: a page answers the bridge's question with the bytes, and
// the view translates them for its delegate.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "messaging/publicservice/bridge/KWJSBridgeWebView.h"
#include "platform/base/AppHome.h"
#include "platform/base/Clock.h"
#include "platform/base/Json.h"
#include "platform/base/RunLoop.h"
#include "platform/base/testing/TestDir.h"
#include "platform/web/ScriptLiteral.h"

namespace {

class Listener : public KWJSBridgeWebViewDelegate {
public:
    void didReceiveJSNotificationWithDictionary(KWJSBridgeWebView& view, const KWJSBridgeDictionary& d,
                                                const KWJSCallbackId& id) override {
        base::Json echo = base::Json::object();
        for (const auto& [name, value] : d)
            if (auto text = value.text()) echo[name] = *text;
        view.sendResultEventWithCallbackId(id, echo, true);
    }
};

struct Setup {
    Setup() {
        base::AppHome::setRoot(home.path());
        clock = std::make_shared<base::ManualClock>(1000.0);
        base::setClock(clock);
    }
    base::TestDir home;  // a folder of this run's own, gone at its end
    std::shared_ptr<base::ManualClock> clock;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Setup setup;
    std::string_view text(reinterpret_cast<const char*>(data), size);
    if (size > 65536) return 0;

    if (auto url = net::Url::parse(text)) {
        if (auto id = KWJSBridgeWebView::getJSNotificationId(*url))
            (void)KWJSBridgeWebView::resultScript(*id, {{"status", "success"}}, true);
    }
    if (auto request = base::parseJson(text)) (void)KWJSBridgeWebView::translateDictionary(*request);
    (void)KWJSBridgeWebView::dataWithBase64EncodedString(text);
    (void)KWJSBridgeWebView::resultScript("7", {{"t", std::string(text)}}, false);

    // The whole road, through a page whose request text is the input.
    auto& loop = base::RunLoop::main();
    loop.reset();
    {
        auto listener = std::make_shared<Listener>();
        auto view = std::make_shared<KWJSBridgeWebView>(gfx::Rect{0, 0, 320, 480});
        view->setDelegate(listener);
        view->loadHTMLString(
            "<p>bridge</p><script>var got = [];"
            "function KWJSBridge_getJsonStringForObjectWithId(n) { return " +
                web::ScriptLiteral::quoted(text) +
                "; }"
                "function KWJSBridge_retResultForObjectWithId(n, d, r) { got.push(r); }</script>",
            net::Url::parse("http://127.0.0.1:9/page"));
        int steps = 0;
        loop.runUntil([&] { return ++steps > 50; }, 0);
        view->loadRequest({*net::Url::parse("kwjsbridge://PUBLIC_SERVICE?operationId=1")});
        steps = 0;
        loop.runUntil([&] { return ++steps > 50; }, 0);
        (void)view->stringByEvaluatingJavaScriptFromString("got.join()");
    }
    loop.reset();
    return 0;
}
