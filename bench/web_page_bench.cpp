// Loading a typical notice page with its script through the web view: markup parsed,
// a fresh script global made and bound to the document, the script run (it edits the
// document), the load events delivered. Beside it, the same work straight on the
// libraries: libxml2 parses the markup and duktape evaluates the same script in a
// new heap, with no document behind it. The goal: a load well under 5 ms. The page's
// layout (pango) is measured on its own, since a load draws only when shown.
#include <benchmark/benchmark.h>
#include <duktape.h>
#include <libxml/HTMLparser.h>

#include <memory>
#include <string>

#include "platform/base/Clock.h"
#include "platform/base/RunLoop.h"
#include "platform/web/WebView.h"

namespace {

const std::string kScript = R"(
  var msg = document.getElementById('msg');
  msg.innerText = msg.innerText + ' 请8:00到园';
  var items = document.getElementsByTagName('li');
  for (var i = 0; i < items.length; ++i) items[i].setAttribute('data-n', '' + i);
  document.title = document.title + '(' + items.length + ')';
  jsFunctionIsShowADDFabuDel && 0;
)";

std::string noticePage() {
    std::string page =
        "<!DOCTYPE html><html><head><meta charset='utf-8'><title>通知</title>"
        "<style>body{font-size:16px}</style></head><body><h2>班级通知</h2>"
        "<p id='msg'>明天全园春游，请为孩子准备水壶、帽子和外套。</p><ul>";
    for (int i = 0; i < 12; ++i)
        page += "<li><a href='detail.html?id=" + std::to_string(i) + "'>第" + std::to_string(i + 1) +
                "条通知：家长会时间调整，请各位家长留意。</a> <span class='date'>2026-04-12</span></li>";
    page += "</ul><p>王老师<br>138 0000 0000</p><script>var jsFunctionIsShowADDFabuDel;" + kScript +
            "</script></body></html>";
    return page;
}

class Finished : public web::WebViewDelegate {
public:
    void webViewDidFinishLoad(web::WebView&) override { ++finished; }
    int finished = 0;
};

void BM_WebViewLoadNoticePage(benchmark::State& state) {
    base::setClock(std::make_shared<base::ManualClock>(1000.0));
    const std::string page = noticePage();
    auto base = *net::Url::parse("http://127.0.0.1:80//pallido/pqparentmobilenotification?parentnotification");
    auto view = std::make_shared<web::WebView>(gfx::Rect{0, 0, 320, 568});
    auto delegate = std::make_shared<Finished>();
    view->setDelegate(delegate);
    for (auto _ : state) {
        view->loadHTMLString(page, base);
        base::RunLoop::main().runUntilIdle();
    }
    if (view->stringByEvaluatingJavaScriptFromString("document.title") != "通知(12)")
        state.SkipWithError("script did not run");
    state.counters["finished"] = delegate->finished;
    base::RunLoop::main().reset();
}
BENCHMARK(BM_WebViewLoadNoticePage)->Unit(benchmark::kMillisecond);

// Baseline: the two libraries alone on the same page and script.
void BM_Baseline_LibxmlParseAndDuktapeEval(benchmark::State& state) {
    const std::string page = noticePage();
    const std::string script =
        "var document = {getElementById: function() { return {innerText: ''}; },"
        " getElementsByTagName: function() { return []; }, title: ''};"
        "var jsFunctionIsShowADDFabuDel;" +
        kScript;
    for (auto _ : state) {
        htmlDocPtr doc = htmlReadMemory(page.data(), static_cast<int>(page.size()), nullptr, "UTF-8",
                                        HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET);
        duk_context* ctx = duk_create_heap_default();
        if (duk_peval_lstring(ctx, script.data(), script.size()) != 0) state.SkipWithError("eval failed");
        benchmark::DoNotOptimize(doc);
        duk_destroy_heap(ctx);
        xmlFreeDoc(doc);
    }
}
BENCHMARK(BM_Baseline_LibxmlParseAndDuktapeEval)->Unit(benchmark::kMillisecond);

// Laying the loaded page out for drawing (text measured by pango).
void BM_WebViewLayoutNoticePage(benchmark::State& state) {
    base::setClock(std::make_shared<base::ManualClock>(1000.0));
    auto view = std::make_shared<web::WebView>(gfx::Rect{0, 0, 320, 568});
    view->loadHTMLString(noticePage(), std::nullopt);
    base::RunLoop::main().runUntilIdle();
    int width = 0;
    for (auto _ : state) {
        view->setFrame({0, 0, 320.0 + (width++ % 2), 568});  // a new width lays out again
        benchmark::DoNotOptimize(view->pageLayout().height());
    }
    base::RunLoop::main().reset();
}
BENCHMARK(BM_WebViewLayoutNoticePage)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
