// Loads arbitrary bytes as a web page: libxml2 parses them, the page's scripts run
// against the document, queued navigations reach the policy and the delegate,
// timers fire, and the page is laid out, hit-tested and read back, as the web view
// does with a page from the server. The same bytes are also parsed and resolved as
// addresses.
//
// Scripts run with a short time limit, so an input that loops for ever is stopped
// like any page's; inputs naming a network address are skipped.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/base/AppHome.h"
#include "platform/base/Clock.h"
#include "platform/base/RunLoop.h"
#include "platform/base/testing/TestDir.h"
#include "platform/net/Url.h"
#include "platform/web/ScriptEngine.h"
#include "platform/web/WebView.h"

namespace {

class Refuser : public web::WebViewDelegate {
public:
    bool shouldStartLoadWithRequest(web::WebView& view, const web::WebRequest& request, web::NavigationType) override {
        // Read the page from inside the policy call, as the script bridge does.
        if (request.url.scheme() == "kwjsbridge") (void)view.stringByEvaluatingJavaScriptFromString("document.title");
        return ++asked == 1;
    }
    int asked = 0;
};

bool namesAnAddress(std::string_view text) {
    std::string lower(text);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return lower.find("http") != std::string::npos;
}

struct Setup {
    Setup() {
        base::AppHome::setRoot(home.path());
        clock = std::make_shared<base::ManualClock>(1000.0);
        base::setClock(clock);
        web::ScriptEngine::setDefaultTimeLimit(0.05);
    }
    base::TestDir home;  // a folder of this run's own, gone at its end
    std::shared_ptr<base::ManualClock> clock;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Setup setup;
    std::string_view text(reinterpret_cast<const char*>(data), size);
    if (auto url = net::Url::parse(text)) {
        (void)url->resolve("../a/./b?c#d");
        (void)url->str();
    }
    if (auto base = net::Url::parse("http://h:1//p/q/r?x#y")) (void)base->resolve(text);
    if (size > 16384 || namesAnAddress(text)) return 0;

    auto& loop = base::RunLoop::main();
    loop.reset();
    {
        auto delegate = std::make_shared<Refuser>();
        auto view = std::make_shared<web::WebView>(gfx::Rect{0, 0, 320, 480});
        view->setDelegate(delegate);
        auto page = *net::Url::fromFilePath((base::AppHome::documents() / "page.html").string());
        view->loadHTMLString(std::string(text), page);
        for (int round = 0; round < 4; ++round) {
            int steps = 0;
            loop.runUntil([&] { return ++steps > 300; }, 0);
            setup.clock->advance(1.0);
        }
        (void)view->stringByEvaluatingJavaScriptFromString("document.body.innerText + document.title");
        view->layoutIfNeeded();
        const auto& layout = view->pageLayout();
        for (double y = 4; y < layout.height() && y < 2000; y += 37) (void)layout.linkAt({20, y});
        (void)layout.text();
        view->evaluateOnPage(view->pageGeneration(), "document.body.innerText");
        int steps = 0;
        loop.runUntil([&] { return ++steps > 50; }, 0);
    }
    loop.reset();
    return 0;
}
