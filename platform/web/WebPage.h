// WebPage: one loaded page of a web view: its address, its document and a fresh
// script global bound to that document. Running the page's scripts, evaluating a
// script in it and its timers all happen here; what leaves the page (navigations a
// script asks for, script errors, console lines) goes to the Owner.
//
// Script navigations and timers are queued on the main run loop, one task each, in
// the order the script asked; a task whose page has been replaced finds the page
// gone (it holds only a weak reference) and does nothing. Once one of the page's
// scripts has been stopped for running too long, its timers fire no more.
//
// Owned by the web view (shared, so queued tasks can hold it weakly); the owner
// outlives its pages' use of it. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/Result.h"
#include "platform/net/Url.h"
#include "platform/web/DomBinding.h"
#include "platform/web/HtmlDocument.h"
#include "platform/web/ScriptEngine.h"

namespace web {

class WebPage : public std::enable_shared_from_this<WebPage>, private DomBinding::Host {
public:
    class Owner {
    public:
        virtual ~Owner() = default;
        // The page's script set its location (already resolved against the page).
        virtual void pageRequestedNavigation(WebPage& page, const net::Url& url) = 0;
        virtual void pageRequestedReload(WebPage& page) = 0;
        // A script of the page failed: inline, onload, a timer, or an evaluation.
        virtual void pageScriptFailed(WebPage& page, const std::string& message) = 0;
    };

    // `generation` numbers the pages of one view, so results meant for an older page
    // can be told apart.
    static std::shared_ptr<WebPage> create(Owner& owner, net::Url url, std::string_view markup, uint64_t generation);
    ~WebPage() override;

    // The page's scripts in document order. A script file's text is filled in by
    // whoever fetches it (setScriptFile) before runScripts; one that never arrives
    // is skipped.
    const std::vector<HtmlDocument::Script>& scripts() const { return scripts_; }
    void setScriptFile(size_t index, std::string text);

    // Runs the scripts in document order, then window.onload. An error in one script
    // is reported and the next still runs.
    void runScripts();

    // Evaluates `script` now and returns its text result.
    base::Result<std::string> evaluate(std::string_view script);

    const net::Url& url() const { return url_; }
    // A change of fragment only: the page stays, its address moves.
    void setUrl(net::Url url) { url_ = std::move(url); }
    uint64_t generation() const { return generation_; }
    HtmlDocument& document() { return *document_; }
    ScriptEngine& engine() { return *engine_; }

    // Bumped whenever a script changes the document, so the view knows to lay out.
    uint64_t documentVersion() const { return documentVersion_; }

private:
    WebPage(Owner& owner, net::Url url, uint64_t generation);

    std::string locationHref() const override;
    void assignLocation(std::string_view href) override;
    void reloadLocation() override;
    void scheduleTimer(int id, double seconds) override;
    void consoleLog(std::string_view line) override;

    Owner& owner_;
    net::Url url_;
    uint64_t generation_;
    uint64_t documentVersion_ = 0;
    std::unique_ptr<HtmlDocument> document_;
    std::unique_ptr<ScriptEngine> engine_;
    std::unique_ptr<DomBinding> binding_;
    std::vector<HtmlDocument::Script> scripts_;
    std::vector<bool> fileArrived_;
};

}  // namespace web
