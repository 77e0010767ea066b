// DomBinding: what a page's scripts see of the page. It installs into a fresh
// ScriptEngine the globals `window` (the global itself), `document`, `location`,
// `setTimeout` / `clearTimeout` and `console.log`, backed by the page's
// HtmlDocument:
//
//   document.title (read, write), document.body / head / documentElement,
//   document.getElementById, document.getElementsByTagName, document.location;
//   element.innerText / textContent (read, write), tagName, id,
//   getAttribute / setAttribute / removeAttribute / hasAttribute,
//   element.getElementsByTagName;
//   location.href (read; writing it navigates), location.assign / replace / reload.
//
// Navigations and timers leave the script through the Host, which queues them on
// the run loop; the binding keeps the timer callbacks until fireTimer() or
// clearTimeout. An element object is the same object each time a script reaches
// the same element.
//
// Owned by its page (WebPage), which outlives the engine's use of it; main thread only.
#pragma once

#include <string>
#include <string_view>

#include "platform/base/Result.h"
#include "platform/web/HtmlDocument.h"
#include "platform/web/ScriptEngine.h"

namespace web {

class DomBinding {
public:
    // The page outside the document.
    class Host {
    public:
        virtual ~Host() = default;
        virtual std::string locationHref() const = 0;
        // A script set location.href (or called assign / replace).
        virtual void assignLocation(std::string_view href) = 0;
        virtual void reloadLocation() = 0;
        // Calls fireTimer(id) once `seconds` have passed, unless the page is gone.
        virtual void scheduleTimer(int id, double seconds) = 0;
        virtual void consoleLog(std::string_view line) = 0;
    };

    DomBinding(ScriptEngine& engine, HtmlDocument& document, Host& host);

    // Runs the callback of timer `id` if it is still set; an exception it throws is
    // the error.
    base::Status fireTimer(int id);
    // Calls window.onload when the page set one.
    base::Status callOnload();

    HtmlDocument& document() { return document_; }
    Host& host() { return host_; }
    int nextTimerId() { return ++timerIds_; }

private:
    void install();

    ScriptEngine& engine_;
    HtmlDocument& document_;
    Host& host_;
    int timerIds_ = 0;
};

}  // namespace web
