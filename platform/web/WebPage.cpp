/*
 * Ties one parsed document to one script engine and passes what its scripts ask for on to the
 * owner. create() builds the parts, setScriptFile() fills in fetched files, and runScripts() then
 * evaluates them in order. The binding calls back through the private Host methods while a script
 * may still be running, so navigations, reloads and timers are posted to the main run loop instead
 * of being carried out inside that call.
 */
#include "platform/web/WebPage.h"

#include "platform/base/Log.h"
#include "platform/base/RunLoop.h"
#include "platform/net/UrlBuilder.h"

namespace web {

std::shared_ptr<WebPage> WebPage::create(Owner& owner, net::Url url, std::string_view markup, uint64_t generation) {
    std::shared_ptr<WebPage> page(new WebPage(owner, std::move(url), generation));
    page->document_ = HtmlDocument::parse(markup);
    page->engine_ = std::make_unique<ScriptEngine>();
    // Built from the engine and the document, so both must exist first; the class declares it
    // after them, so it is also destroyed before them.
    page->binding_ =
        std::make_unique<DomBinding>(*page->engine_, *page->document_, static_cast<DomBinding::Host&>(*page));
    page->scripts_ = page->document_->scripts();
    page->fileArrived_.assign(page->scripts_.size(), false);
    return page;
}

WebPage::WebPage(Owner& owner, net::Url url, uint64_t generation)
    : owner_(owner), url_(std::move(url)), generation_(generation) {}

WebPage::~WebPage() = default;

void WebPage::setScriptFile(size_t index, std::string text) {
    if (index >= scripts_.size() || !scripts_[index].src) return;
    scripts_[index].text = std::move(text);
    fileArrived_[index] = true;
}

void WebPage::runScripts() {
    // The owner's failure callback may let go of this page, so a reference is held until the last
    // script is done.
    auto keep = shared_from_this();
    for (size_t i = 0; i < scripts_.size(); ++i) {
        const auto& script = scripts_[i];
        if (script.src && !fileArrived_[i]) continue;
        // An inline script is named by its place among all the scripts, counted from 1, for
        // instance "script3".
        auto result = engine_->evaluate(script.text, script.src ? *script.src : "script" + std::to_string(i + 1));
        // Counted even when the script failed, since it may have changed the document before the
        // error.
        ++documentVersion_;
        if (!result) owner_.pageScriptFailed(*this, result.error().message);
    }
    auto onload = binding_->callOnload();
    ++documentVersion_;
    if (!onload) owner_.pageScriptFailed(*this, onload.error().message);
}

base::Result<std::string> WebPage::evaluate(std::string_view script) {
    auto keep = shared_from_this();
    auto result = engine_->evaluate(script);
    ++documentVersion_;
    return result;
}

std::string WebPage::locationHref() const { return url_.str(); }

void WebPage::assignLocation(std::string_view href) {
    auto target = url_.resolve(net::UrlBuilder::escapeAddress(href));
    if (!target) {
        LOG_INFO("web page: navigation to an invalid address ignored");
        return;
    }
    std::weak_ptr<WebPage> weak = weak_from_this();
    base::RunLoop::main().post([weak, url = *target] {
        if (auto page = weak.lock()) page->owner_.pageRequestedNavigation(*page, url);
    });
}

void WebPage::reloadLocation() {
    std::weak_ptr<WebPage> weak = weak_from_this();
    base::RunLoop::main().post([weak] {
        if (auto page = weak.lock()) page->owner_.pageRequestedReload(*page);
    });
}

void WebPage::scheduleTimer(int id, double seconds) {
    std::weak_ptr<WebPage> weak = weak_from_this();
    base::RunLoop::main().postAfter(seconds, [weak, id] {
        auto page = weak.lock();
        // A page whose script was stopped for running too long runs no more timers:
        // one that re-arms itself would take the main thread again and again.
        if (!page || page->engine_->timedOut()) return;
        auto status = page->binding_->fireTimer(id);
        ++page->documentVersion_;
        if (!status) page->owner_.pageScriptFailed(*page, status.error().message);
    });
}

void WebPage::consoleLog(std::string_view line) { LOG_DEBUG("web console: " + std::string(line)); }

}  // namespace web
