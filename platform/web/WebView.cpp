/*
 * Loads pages into a scrolling view and keeps their history, scripts, images and layout. The
 * public load calls, link taps and page requests all go through navigate(), which asks the
 * delegate, gives the load a number and has the markup delivered to commit(), directly or through
 * fetch(). commit() replaces the page and gathers script files, and finishLoad() runs the scripts,
 * starts the images and tells the delegate. Work that finishes later carries a load number or page
 * generation, and is dropped when that no longer matches the current one. Drawing, reading and
 * taps all ask pageLayout(), which rebuilds the layout only when something it depends on has
 * changed.
 */
#include "platform/web/WebView.h"

#include <algorithm>
#include <filesystem>

#include "platform/base/AppHome.h"
#include "platform/base/Files.h"
#include "platform/base/Log.h"
#include "platform/base/Text.h"
#include "platform/base/RunLoop.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/Resources.h"
#include "platform/net/HttpClient.h"
#include "platform/net/UrlBuilder.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Touch.h"

namespace web {

// The drawn page inside the scroll view; a tap on a link navigates.
class WebView::PageView : public ui::View {
public:
    explicit PageView(WebView* owner) : owner_(owner) {}
    std::string className() const override { return "WebPageView"; }

    // pageLayout() may rebuild the layout first, so what is drawn matches the document as the
    // scripts last left it.
    void draw(cairo_t* cr, const gfx::Rect& rect) override { owner_->pageLayout().draw(cr, rect); }
    // A page is read paragraph by paragraph, each where it is drawn.
    std::vector<ReadText> readTexts() const override {
        std::vector<ReadText> texts;
        for (const PageLayout::Block& block : owner_->pageLayout().blocks())
            if (block.text) texts.push_back({block.text->shownText(), block.text->text().string(), block.frame});
        return texts;
    }

    void touchesBegan(const ui::TouchSet&) override {}
    void touchesMoved(const ui::TouchSet&) override {}
    void touchesCancelled(const ui::TouchSet&) override {}
    void touchesEnded(const ui::TouchSet& touches) override {
        if (touches.empty()) return;
        // The view's frame starts at the page's top left corner, so a point in its coordinates is
        // also a point in the layout.
        gfx::Point p = touches.front()->locationInView(this);
        if (auto href = owner_->pageLayout().linkAt(p)) owner_->tapLink(*href);
    }

private:
    WebView* owner_;
};

namespace {

net::Url blankUrl() { return *net::Url::parse("about:blank"); }

// The schemes navigate() lets through. An "about" address is never fetched: it commits as an empty
// page, or with the HTML given for it.
bool fetchable(const net::Url& url) { return url.isHttp() || url.isFile() || url.scheme() == "about"; }

// A file the web view is told is plain text by its extension: its lines and spaces
// stand as written, and nothing in it is markup.
bool plainTextFile(const std::string& path) {
    // Compared in lower case, so "NOTES.TXT" counts too.
    return base::Text::toLower(std::filesystem::path(path).extension().string()) == ".txt";
}

std::string plainTextPage(std::string_view text) {
    std::string lines(text);
    std::erase(lines, '\r');  // a CRLF file breaks its lines once
    // Escaping keeps a line such as "a < b" from being parsed as a tag.
    return "<html><head><meta charset=\"utf-8\"></head><body><pre>" + base::Text::htmlEscaped(lines) +
           "</pre></body></html>";
}

// The page shown in place of a document the web view cannot draw (a PDF, any file of
// binary bytes), which would otherwise show as a jumble of characters; empty for text.
std::string pageForUndrawable(std::string_view bytes) {
    const bool pdf = bytes.starts_with("%PDF-");
    // Only the first 4096 bytes are searched for a zero byte, so a large page costs no full scan;
    // a zero byte further on goes unnoticed and the file is treated as text.
    if (!pdf && bytes.substr(0, 4096).find('\0') == std::string_view::npos) return {};
    return std::string(
               "<html><head><meta charset=\"utf-8\"><title>无法显示</title></head><body>"
               "<h3>无法显示此文件</h3><p>") +
           (pdf ? "这是 PDF 文档，无法在这里打开。" : "这个文件不是网页或文本，无法在这里打开。") +
           "</p></body></html>";
}

}  // namespace

WebView::WebView(const gfx::Rect& frame) : ui::View(frame) {
    context_ = std::make_unique<ScriptContext>([this] { return page_; });
    // An empty page from the start means page_ can be used without a null check, and scripts can
    // be evaluated before the first load. It gets no history entry.
    page_ = WebPage::create(*this, blankUrl(), "", ++generation_);
    scroll_ = std::make_shared<ui::ScrollView>(gfx::Rect{0, 0, frame.size.width, frame.size.height});
    scroll_->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight);
    pageView_ = std::make_shared<PageView>(this);
    scroll_->addSubview(pageView_);
    addSubview(scroll_);
    setBackgroundColor(gfx::Color::white());
}

WebView::~WebView() {
    // The callbacks hold the view only weakly, so cancelling here is about ending the transfers,
    // not about the callbacks' access to it.
    if (task_) task_->cancel();
    for (auto& t : scriptTasks_) t->cancel();
    for (auto& t : imageTasks_) t->cancel();
}

std::string WebView::visibleText() const { return HtmlDocument::innerText(page_->document().body()); }

std::optional<net::Url> WebView::currentUrl() const {
    // Until a load has committed there is only the blank starting page, which does not count as an
    // address.
    if (history_.empty()) return std::nullopt;
    return page_->url();
}

uint64_t WebView::pageGeneration() const { return page_->generation(); }

// ---- navigation ----------------------------------------------------------------------

void WebView::loadRequest(const WebRequest& request) {
    navigate(request.url, NavigationType::Other, Source::Application, std::nullopt, HistoryMove::Push, 0);
}

void WebView::loadHTMLString(std::string html, std::optional<net::Url> baseUrl) {
    // Passing the HTML along makes navigate() skip the fetch. It is also kept in the history
    // entry, so going back or reloading shows the same text again instead of requesting the base
    // address.
    navigate(baseUrl.value_or(blankUrl()), NavigationType::Other, Source::Application, std::move(html),
             HistoryMove::Push, 0);
}

void WebView::reload() {
    if (history_.empty()) return;
    const HistoryEntry& e = history_[historyIndex_];
    navigate(e.url, NavigationType::Reload, Source::Application, e.html, HistoryMove::Stay, historyIndex_);
}

void WebView::goBack() {
    if (!canGoBack()) return;
    const HistoryEntry& e = history_[historyIndex_ - 1];
    // historyIndex_ itself moves only in commit(), so a step back that is refused or fails leaves
    // the history where it was.
    navigate(e.url, NavigationType::BackForward, Source::Application, e.html, HistoryMove::To, historyIndex_ - 1);
}

void WebView::goForward() {
    if (!canGoForward()) return;
    const HistoryEntry& e = history_[historyIndex_ + 1];
    navigate(e.url, NavigationType::BackForward, Source::Application, e.html, HistoryMove::To, historyIndex_ + 1);
}

void WebView::stopLoading() {
    if (task_) task_->cancel();
    task_.reset();
    for (auto& t : scriptTasks_) t->cancel();
    scriptTasks_.clear();
    scriptsWaiting_ = 0;
    // 0 means that no load is running. A callback that still arrives with the old number no longer
    // matches, and commit(), fail() and scriptFileArrived() ignore it.
    activeLoad_ = 0;
    loading_ = false;
}

void WebView::navigate(const net::Url& target, NavigationType type, Source source, std::optional<std::string> html,
                       HistoryMove move, size_t toIndex) {
    net::Url url = target;  // the caller's reference may point into the history
    // Applies to links and script navigations alike, because both come in as Source::Page; the
    // application itself may go from a network page to a file.
    if (source == Source::Page && page_->url().isHttp() && url.isFile()) {
        LOG_WARN("web view: a page from the network may not open a file address");
        return;
    }
    // The delegate may drop the last outside reference to the view, so one is held until this
    // method returns.
    auto keep = weak_from_this().lock();
    if (auto d = delegate(); d && !d->shouldStartLoadWithRequest(*this, WebRequest{url}, type)) return;
    if (!fetchable(url)) {
        LOG_INFO("web view: not loading an address of scheme " + url.scheme());
        if (auto d = delegate()) d->didFailLoadWithError(*this, base::fail("unsupported URL", kWebErrorUnsupportedUrl));
        return;
    }
    // Needs a fragment in the new address: from "a.html#x", "a.html#y" takes this path, while
    // plain "a.html" loads again. No history entry is added; the current one takes the new
    // address, and the delegate hears of no start or finish.
    if (!html && move == HistoryMove::Push && url.fragment() && !history_.empty() &&
        url.withoutFragment() == page_->url().withoutFragment()) {
        // Only the fragment moves: the page stays.
        page_->setUrl(url);
        history_[historyIndex_].url = url;
        return;
    }
    // The earlier load is ended before the new number is taken, so at most one load is active at a
    // time.
    stopLoading();
    uint64_t load = ++loadCounter_;
    activeLoad_ = load;
    loading_ = true;
    // The history change is only noted here and carried out in commit(), so a load that fails or
    // is stopped leaves the entries untouched.
    pendingMove_ = move;
    pendingIndex_ = toIndex;
    pendingHtml_ = html;
    if (auto d = delegate()) d->webViewDidStartLoad(*this);
    if (activeLoad_ != load) return;  // the delegate started another load
    if (html || url.scheme() == "about") {
        std::weak_ptr<View> weak = weak_from_this();
        // Posted rather than committed here, so the caller gets control back before the page
        // changes, as it does with a fetched page. The address and the markup are copied, since
        // the caller's may be gone by then.
        base::RunLoop::main().post([weak, load, url, markup = html.value_or("")] {
            if (auto v = std::static_pointer_cast<WebView>(weak.lock())) v->commit(load, url, markup);
        });
        return;
    }
    fetch(load, url);
}

void WebView::fetch(uint64_t load, const net::Url& url) {
    std::weak_ptr<View> weak = weak_from_this();
    if (url.isFile()) {
        base::RunLoop::main().post([weak, load, url] {
            auto v = std::static_pointer_cast<WebView>(weak.lock());
            if (!v) return;
            std::string path = url.filePath();
            // Checked before anything is read, so a refused path reports the same error whether or
            // not the file exists.
            if (!v->fileAllowed(path)) {
                v->fail(load, base::fail("file outside the application's folders", kWebErrorFileNotAllowed));
                return;
            }
            // The size is looked at first, so that an oversized file is never read into memory.
            auto size = base::fileSize(path);
            if (size && *size > kMaxPageBytes) {
                v->fail(load, base::fail("file too large", kWebErrorFileNotFound));
                return;
            }
            auto bytes = base::readFile(path);
            if (!bytes) {
                v->fail(load, base::fail("file not found", kWebErrorFileNotFound));
                return;
            }
            v->commit(load, url, plainTextFile(path) ? plainTextPage(*bytes) : *bytes);
        });
        return;
    }
    net::HttpRequest request;
    // The fragment is for the page alone and is not part of what a server is asked for; the
    // committed address keeps it.
    request.url = url.withoutFragment();
    net::HttpCallbacks callbacks;
    callbacks.success = [weak, load, url](const net::HttpResponse& response) {
        if (auto v = std::static_pointer_cast<WebView>(weak.lock())) v->commit(load, url, response.body);
    };
    callbacks.failure = [weak, load, url](const net::HttpError& error) {
        auto v = std::static_pointer_cast<WebView>(weak.lock());
        if (!v) return;
        // The server answered: its (empty) page is shown and the load finishes.
        if (error.code == net::HttpErrorCode::BadStatus)
            v->commit(load, url, "");
        else
            v->fail(load, base::fail(error.description, kWebErrorNetwork));
    };
    auto& client = client_ ? *client_ : net::HttpClient::shared();
    task_ = client.start(std::move(request), std::move(callbacks));
}

bool WebView::fileAllowed(const std::string& path) const {
    namespace fs = std::filesystem;
    std::error_code ec;
    // Resolves ".." and symbolic links before comparing, for paths that do not exist too. With a
    // root of /data/app, the path /data/app/../x becomes /data/x and is refused.
    fs::path file = fs::weakly_canonical(fs::path(path), ec);
    if (ec || path.empty()) return false;
    for (const fs::path& folder : {base::AppHome::root(), gfx::Resources::folder()}) {
        fs::path root = fs::weakly_canonical(folder, ec);
        if (ec || root.empty()) continue;
        // Compares whole path components, so /data/app does not admit /data/app2. A root written
        // with a trailing slash ends in an empty component, which the second half of the test
        // below lets pass.
        auto [r, f] = std::mismatch(root.begin(), root.end(), file.begin(), file.end());
        if (r == root.end() || (std::next(r) == root.end() && r->empty())) return true;
    }
    return false;
}

void WebView::commit(uint64_t load, const net::Url& url, std::string_view markup) {
    // A load that was stopped or overtaken ends here, before it can touch the history or the page.
    if (load != activeLoad_) return;
    task_.reset();
    switch (pendingMove_) {
        case HistoryMove::Push:
            // A new page cuts off the forward entries: with A, B, C and the index at B, loading D
            // leaves A, B, D.
            if (!history_.empty()) history_.resize(historyIndex_ + 1);
            history_.push_back({url, pendingHtml_});
            historyIndex_ = history_.size() - 1;
            break;
        case HistoryMove::To:
            historyIndex_ = std::min(pendingIndex_, history_.size() - 1);
            break;
        case HistoryMove::Stay:
            break;
    }
    // Images are keyed by their src as written, and the same relative src may mean another picture
    // on the next page, so nothing is carried over.
    for (auto& t : imageTasks_) t->cancel();
    imageTasks_.clear();
    images_.clear();
    // `markup` may become a view of this string, so it has to stay alive until the page has been
    // created.
    const std::string refusal = pageForUndrawable(markup);
    if (!refusal.empty()) markup = refusal;
    // A network response has had no size check before this point, so the markup is cut to the
    // limit here. The new generation makes late image and script results for the old page
    // recognisable.
    page_ = WebPage::create(*this, url, markup.substr(0, std::min(markup.size(), kMaxPageBytes)), ++generation_);
    scroll_->setContentOffset({0, 0});
    setNeedsLayout();
    if (pageScriptsEnabled_) fetchScriptFiles(load);
    // With no script file on its way the load finishes at once; otherwise the last call to
    // scriptFileArrived() finishes it.
    if (scriptsWaiting_ == 0) finishLoad(load);
}

void WebView::fetchScriptFiles(uint64_t load) {
    auto page = page_;
    std::weak_ptr<View> weak = weak_from_this();
    const auto& scripts = page->scripts();
    for (size_t i = 0; i < scripts.size(); ++i) {
        // Inline scripts already have their text. A file passed over by one of the checks below is
        // never marked as arrived, and runScripts() skips it.
        if (!scripts[i].src) continue;
        auto url = page->url().resolve(net::UrlBuilder::escapeAddress(*scripts[i].src));
        // The same rules as navigations: a page from the network reads no local file.
        if (!url || (page->url().isHttp() && url->isFile())) continue;
        if (url->isFile()) {
            std::string path = url->filePath();
            auto size = base::fileSize(path);
            if (!fileAllowed(path) || !size || *size > kMaxPageBytes) continue;
            // Local files are read on the spot and do not add to scriptsWaiting_; only network
            // requests are waited for.
            if (auto text = base::readFile(path)) page->setScriptFile(i, std::move(*text));
            continue;
        }
        if (!url->isHttp()) continue;
        net::HttpRequest request;
        request.url = url->withoutFragment();
        net::HttpCallbacks callbacks;
        callbacks.success = [weak, load, i](const net::HttpResponse& response) {
            if (auto v = std::static_pointer_cast<WebView>(weak.lock())) v->scriptFileArrived(load, i, &response.body);
        };
        callbacks.failure = [weak, load, i](const net::HttpError&) {
            if (auto v = std::static_pointer_cast<WebView>(weak.lock())) v->scriptFileArrived(load, i, nullptr);
        };
        ++scriptsWaiting_;
        auto& client = client_ ? *client_ : net::HttpClient::shared();
        scriptTasks_.push_back(client.start(std::move(request), std::move(callbacks)));
    }
}

void WebView::scriptFileArrived(uint64_t load, size_t index, const std::string* text) {
    if (load != activeLoad_ || scriptsWaiting_ == 0) return;
    // A null `text` means the request failed. That file, or one over the limit, is left out, but
    // it still counts down below, so the load cannot wait for it forever.
    if (text && text->size() <= kMaxPageBytes) page_->setScriptFile(index, *text);
    if (--scriptsWaiting_ == 0) finishLoad(load);
}

void WebView::finishLoad(uint64_t load) {
    if (load != activeLoad_) return;
    // The load counts as over before any script or delegate code runs, so a load started from
    // there is not mixed up with this one.
    activeLoad_ = 0;
    loading_ = false;
    scriptTasks_.clear();
    auto keep = weak_from_this().lock();
    auto page = page_;
    if (pageScriptsEnabled_) page->runScripts();
    // A callback during the scripts may have put another page in place; that page's own load then
    // starts its images and reports its finish.
    if (page != page_) return;
    // After the scripts, so that images they added or changed are found as well.
    loadImages();
    if (auto d = delegate()) d->webViewDidFinishLoad(*this);
}

void WebView::fail(uint64_t load, base::Error error) {
    if (load != activeLoad_) return;
    // The page on show and the history stay as they were, because a failed load never reached
    // commit().
    stopLoading();
    if (auto d = delegate()) d->didFailLoadWithError(*this, error);
}

void WebView::tapLink(const std::string& href) {
    auto url = page_->url().resolve(net::UrlBuilder::escapeAddress(href));
    if (!url) return;
    // Goes in as a page's request, so the rule against file addresses and the delegate's say apply
    // to taps too.
    navigate(*url, NavigationType::LinkClicked, Source::Page, std::nullopt, HistoryMove::Push, 0);
}

void WebView::pageRequestedNavigation(WebPage& page, const net::Url& url) {
    // The request was queued, so the page that made it may have been replaced while still held
    // elsewhere; its wishes no longer count.
    if (&page != page_.get()) return;
    navigate(url, NavigationType::Other, Source::Page, std::nullopt, HistoryMove::Push, 0);
}

void WebView::pageRequestedReload(WebPage& page) {
    if (&page != page_.get() || history_.empty()) return;
    const HistoryEntry& e = history_[historyIndex_];
    navigate(e.url, NavigationType::Reload, Source::Page, e.html, HistoryMove::Stay, historyIndex_);
}

void WebView::pageScriptFailed(WebPage&, const std::string& message) { context_->reportException(message); }

// ---- scripts ---------------------------------------------------------------------------

std::string WebView::stringByEvaluatingJavaScriptFromString(std::string_view script) {
    // Holds the page while the script runs, even if a callback replaces page_. An error gives ""
    // here and is not reported to the context.
    auto page = page_;
    auto result = page->evaluate(script);
    return result ? *result : std::string();
}

void WebView::evaluateOnPage(uint64_t generation, std::string script) {
    std::weak_ptr<View> weak = weak_from_this();
    base::RunLoop::main().post([weak, generation, script = std::move(script)] {
        auto v = std::static_pointer_cast<WebView>(weak.lock());
        if (!v) return;
        // The caller names the page its script was meant for. If a new page was committed before
        // this task ran, the numbers differ and the script must not run in the wrong page.
        if (v->page_->generation() != generation) {
            LOG_DEBUG("web view: a result for a page no longer shown was dropped");
            return;
        }
        auto page = v->page_;
        auto result = page->evaluate(script);
        if (!result) v->context_->reportException(result.error().message);
    });
}

// ---- images and layout -------------------------------------------------------------------

void WebView::loadImages() {
    auto page = page_;
    std::weak_ptr<View> weak = weak_from_this();
    for (Node* img : page->document().elementsByTagName(page->document().body(), "img")) {
        auto src = HtmlDocument::attribute(img, "src");
        // A src that appears several times is requested once, and each of its images then shares
        // the one entry.
        if (!src || src->empty() || images_.count(*src)) continue;
        auto url = page->url().resolve(net::UrlBuilder::escapeAddress(*src));
        if (!url) continue;
        // The empty entry marks the src as asked for, and stays if the file is refused or the
        // request fails; the layout then gets a null image for it.
        images_[*src] = nullptr;
        if (url->isFile()) {
            std::string path = url->filePath();
            auto size = base::fileSize(path);
            if (fileAllowed(path) && size && *size <= kMaxPageBytes) images_[*src] = gfx::Image::fromFile(path);
            continue;
        }
        if (!url->isHttp()) continue;
        net::HttpRequest request;
        request.url = url->withoutFragment();
        net::HttpCallbacks callbacks;
        uint64_t generation = page->generation();
        // Keeps the generation, not the load number, because activeLoad_ is already 0 by the time
        // images arrive.
        callbacks.success = [weak, generation, key = *src](const net::HttpResponse& response) {
            auto v = std::static_pointer_cast<WebView>(weak.lock());
            if (!v || v->page_->generation() != generation) return;
            v->images_[key] = gfx::Image::fromData(response.body);
            // The finished image raises the count in the layout key, so the next pageLayout() call
            // builds a new layout with it.
            v->setNeedsLayout();
        };
        callbacks.failure = [](const net::HttpError&) {};
        auto& client = client_ ? *client_ : net::HttpClient::shared();
        imageTasks_.push_back(client.start(std::move(request), std::move(callbacks)));
    }
}

const PageLayout& WebView::pageLayout() {
    size_t loaded = 0;
    for (auto& [src, image] : images_)
        if (image) ++loaded;
    // Counting the loaded images is enough: on one page an entry only goes from empty to filled,
    // and a new page has a new generation. With three sources and one decoded the count is 1; when
    // the second arrives it is 2 and the key differs.
    LayoutKey key{page_->generation(), page_->documentVersion(), loaded, bounds().size.width};
    if (layoutKey_ != key) {
        layoutKey_ = key;
        layout_ = PageLayout(page_->document(), key.width, [this](const std::string& src) {
            auto it = images_.find(src);
            return it == images_.end() ? nullptr : it->second;
        });
        // The page view covers at least the visible height, while the scrolled content keeps the
        // layout's own: a 300 high page in a 480 high view gives a frame of 480 and a content
        // height of 300.
        pageView_->setFrame({0, 0, key.width, std::max(layout_.height(), bounds().size.height)});
        scroll_->setContentSize({key.width, layout_.height()});
    }
    return layout_;
}

void WebView::layoutSubviews() {
    scroll_->setFrame(bounds());
    // Called for its effect: after a resize the width in the key differs, so the page is laid out
    // again and the scroll content is resized with it.
    pageLayout();
}

}  // namespace web
