/*
 * Forwards bindings and scripts to whichever page the callback returns at that moment; with none,
 * a binding is dropped and an evaluation fails without reaching the handler.
 */
#include "platform/web/ScriptContext.h"

#include "platform/base/Log.h"
#include "platform/web/WebPage.h"

namespace web {

ScriptContext::ScriptContext(std::function<std::shared_ptr<WebPage>()> currentPage)
    : currentPage_(std::move(currentPage)) {}

void ScriptContext::setFunction(const std::string& name, NativeFunction fn) {
    if (auto page = currentPage_()) page->engine().defineFunction(name, std::move(fn));
}

base::Result<std::string> ScriptContext::evaluateScript(std::string_view script) {
    auto page = currentPage_();
    if (!page) return base::fail("no page");
    auto result = page->evaluate(script);
    if (!result) reportException(result.error().message);
    return result;
}

void ScriptContext::reportException(const std::string& message) {
    // A handler replaces the default path: exception() then changes only through setException,
    // which the handler may call.
    if (handler_) {
        handler_(*this, message);
        return;
    }
    LOG_INFO("web page script error: " + message);
    exception_ = message;
}

}  // namespace web
