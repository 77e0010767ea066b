// WebView: shows web pages. It loads an address (http and https through the HTTP
// client, file: addresses inside the application's folders; a ".txt" file is shown
// as plain text, its line breaks kept) or an HTML string with a base address, runs the page's scripts in a fresh script global per page, draws
// the page's text and images in reading order, and navigates when a link is tapped.
//
// Every top-level navigation (a load asked by the application, a link, a script
// setting location, back, reload) goes the same way:
//   1. A page that came from the network may not navigate to a file: address: such
//      a navigation is dropped before anything is asked.
//   2. The delegate's shouldStartLoadWithRequest, with the navigation type; "no"
//      ends it. It is called synchronously, so the delegate may evaluate scripts
//      in the page that asked, which is still shown.
//   3. An address of any other scheme than http, https, file or about is never
//      fetched: the delegate hears didFailLoadWithError.
//   4. webViewDidStartLoad, the fetch, then the new page replaces the old one (a
//      document it cannot draw, a PDF or any file of binary bytes, is replaced by a
//      page that says so plainly); once
//      its script files (src, fetched the same way and under the same rules) are
//      in, its scripts and onload run in document order, and webViewDidFinishLoad
//      follows in the same task (an HTTP error status still shows a page and
//      finishes). A transport failure or a refused file is didFailLoadWithError
//      instead; a script file that cannot be had is skipped.
// A newer navigation supersedes one still fetching; the older one reports nothing.
// Navigations a script asks for are queued on the main run loop, one task each, in
// order, and dropped if their page has been replaced meanwhile. Timers belong to
// their page and die with it.
//
// The script bridge hook: a page calls the application by navigating to an address
// of its own scheme, which reaches shouldStartLoadWithRequest (the delegate answers
// "no" and reads the request with stringByEvaluatingJavaScriptFromString). Results
// go back with evaluateOnPage(pageGeneration(), call), where each text argument of
// the call is made with ScriptLiteral::quoted; the call runs later on the main
// queue, and only if the same page is still shown.
//
// Owned by its superview like any view; the delegate is held weakly. Main thread only.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/Result.h"
#include "platform/net/Url.h"
#include "platform/ui/View.h"
#include "platform/web/PageLayout.h"
#include "platform/web/ScriptContext.h"
#include "platform/web/WebPage.h"

namespace gfx {
class Image;
}

namespace net {
class HttpClient;
class HttpTask;
}  // namespace net

namespace ui {
class ScrollView;
}

namespace web {

class WebView;

enum class NavigationType { LinkClicked, FormSubmitted, BackForward, Reload, FormResubmitted, Other };

struct WebRequest {
    net::Url url;
};

// Failure codes of didFailLoadWithError (base::Error::code).
enum WebErrorCode : int {
    kWebErrorNetwork = 1,         // the HTTP client's failure, its description kept
    kWebErrorUnsupportedUrl = 2,  // a scheme that is never fetched
    kWebErrorFileNotFound = 3,
    kWebErrorFileNotAllowed = 4,  // outside the application's folders
};

class WebViewDelegate {
public:
    virtual ~WebViewDelegate() = default;
    virtual bool shouldStartLoadWithRequest(WebView&, const WebRequest&, NavigationType) { return true; }
    virtual void webViewDidStartLoad(WebView&) {}
    virtual void webViewDidFinishLoad(WebView&) {}
    virtual void didFailLoadWithError(WebView&, const base::Error&) {}
};

class WebView : public ui::View, private WebPage::Owner {
public:
    // Pages and images larger than this are refused.
    static constexpr size_t kMaxPageBytes = 8u << 20;

    explicit WebView(const gfx::Rect& frame = {});
    ~WebView() override;
    std::string className() const override { return "WebView"; }
    std::string visibleText() const override;
    // The page's paragraphs are read where the page draws them, not as one text.
    std::vector<ReadText> readTexts() const override { return {}; }

    std::shared_ptr<WebViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<WebViewDelegate> delegate) { delegate_ = std::move(delegate); }
    // The client fetching http(s) pages and images; HttpClient::shared() unless set.
    void setHttpClient(net::HttpClient* client) { client_ = client; }

    // --- loading --------------------------------------------------------------------
    void loadRequest(const WebRequest& request);
    // The markup shown as a page at `baseUrl` (about:blank when none), which its
    // relative links and its location resolve against.
    void loadHTMLString(std::string html, std::optional<net::Url> baseUrl);
    void stopLoading();
    void reload();
    void goBack();
    void goForward();
    bool canGoBack() const { return historyIndex_ > 0; }
    bool canGoForward() const { return historyIndex_ + 1 < history_.size(); }
    bool isLoading() const { return loading_; }
    // The shown page's address.
    std::optional<net::Url> currentUrl() const;

    // --- scripts --------------------------------------------------------------------
    // Evaluates in the shown page, synchronously; "" for undefined, null or an error.
    std::string stringByEvaluatingJavaScriptFromString(std::string_view script);
    ScriptContext& scriptContext() { return *context_; }
    // Numbers the pages this view has shown; changes whenever a new page replaces
    // the old one.
    uint64_t pageGeneration() const;
    // Evaluates `script` on the main queue after the current event, if the page of
    // `generation` is still the one shown; otherwise drops it.
    void evaluateOnPage(uint64_t generation, std::string script);

    // Off: the pages' own scripts (inline and onload) do not run; the application's
    // evaluations still do. For pages that come inside downloaded packages, whose
    // text is all that is wanted.
    bool pageScriptsEnabled() const { return pageScriptsEnabled_; }
    void setPageScriptsEnabled(bool on) { pageScriptsEnabled_ = on; }

    // Recorded only; pages are laid out at the view's width.
    bool scalesPageToFit() const { return scalesPageToFit_; }
    void setScalesPageToFit(bool on) { scalesPageToFit_ = on; }

    // The scroll view holding the drawn page.
    ui::ScrollView& scrollView() const { return *scroll_; }
    // The page as laid out now (laid out on demand).
    const PageLayout& pageLayout();

    void layoutSubviews() override;

private:
    class PageView;
    friend class PageView;

    struct HistoryEntry {
        net::Url url;
        std::optional<std::string> html;  // loadHTMLString's markup
    };
    enum class Source { Application, Page };
    enum class HistoryMove { Push, Stay, To };

    void navigate(const net::Url& url, NavigationType type, Source source, std::optional<std::string> html,
                  HistoryMove move, size_t toIndex);
    void fetch(uint64_t load, const net::Url& url);
    void commit(uint64_t load, const net::Url& url, std::string_view markup);
    void fetchScriptFiles(uint64_t load);
    void scriptFileArrived(uint64_t load, size_t index, const std::string* text);
    void finishLoad(uint64_t load);
    void fail(uint64_t load, base::Error error);
    void tapLink(const std::string& href);
    void loadImages();
    bool fileAllowed(const std::string& path) const;

    void pageRequestedNavigation(WebPage& page, const net::Url& url) override;
    void pageRequestedReload(WebPage& page) override;
    void pageScriptFailed(WebPage& page, const std::string& message) override;

    std::weak_ptr<WebViewDelegate> delegate_;
    net::HttpClient* client_ = nullptr;
    std::shared_ptr<WebPage> page_;
    uint64_t generation_ = 0;
    std::unique_ptr<ScriptContext> context_;
    std::shared_ptr<ui::ScrollView> scroll_;
    std::shared_ptr<PageView> pageView_;
    bool scalesPageToFit_ = false;
    bool pageScriptsEnabled_ = true;

    // The load under way: its number (0 none), the history move it makes on commit.
    uint64_t loadCounter_ = 0;
    uint64_t activeLoad_ = 0;
    bool loading_ = false;
    HistoryMove pendingMove_ = HistoryMove::Push;
    size_t pendingIndex_ = 0;
    std::optional<std::string> pendingHtml_;
    std::shared_ptr<net::HttpTask> task_;
    std::vector<std::shared_ptr<net::HttpTask>> scriptTasks_;
    size_t scriptsWaiting_ = 0;

    std::vector<HistoryEntry> history_;
    size_t historyIndex_ = 0;

    PageLayout layout_;
    struct LayoutKey {
        uint64_t generation = 0, documentVersion = 0;
        size_t images = 0;
        double width = -1;
        bool operator==(const LayoutKey&) const = default;
    };
    std::optional<LayoutKey> layoutKey_;
    std::map<std::string, std::shared_ptr<gfx::Image>> images_;  // by source as written
    std::vector<std::shared_ptr<net::HttpTask>> imageTasks_;
};

}  // namespace web
