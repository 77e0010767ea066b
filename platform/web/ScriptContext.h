// ScriptContext: the web view's script context as the application holds it. It
// stays the same object across page loads and always acts on the page shown at
// the moment of the call, so a screen can look it up once and bind its functions
// again at each load event. Script errors of the page (its scripts, timers, and
// evaluations through this context) go to the exception handler, and the last one
// is kept in exception().
//
//   auto& js = webView->scriptContext();
//   js.setExceptionHandler([](web::ScriptContext& c, const std::string& e) { c.setException(e); });
//   js.setFunction("jsFunctionIsShowADDFabuDel", [&](const web::ScriptArguments& a) {
//       show(a.int32(0) != 0, a.int32(1) != 0, a.int32(2) != 0);
//       return std::nullopt;
//   });
//
// Owned by its WebView; main thread only.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/base/Result.h"
#include "platform/web/ScriptEngine.h"

namespace web {

class WebPage;

class ScriptContext {
public:
    using ExceptionHandler = std::function<void(ScriptContext&, const std::string&)>;

    explicit ScriptContext(std::function<std::shared_ptr<WebPage>()> currentPage);

    // Defines a global function on the current page.
    void setFunction(const std::string& name, NativeFunction fn);
    // Evaluates on the current page; a failure also goes to the exception handler.
    base::Result<std::string> evaluateScript(std::string_view script);

    // Without a handler, exceptions are logged and kept.
    void setExceptionHandler(ExceptionHandler handler) { handler_ = std::move(handler); }
    const std::optional<std::string>& exception() const { return exception_; }
    void setException(std::optional<std::string> e) { exception_ = std::move(e); }

    // Called by the web view for every script error of its pages.
    void reportException(const std::string& message);

private:
    std::function<std::shared_ptr<WebPage>()> currentPage_;
    ExceptionHandler handler_;
    std::optional<std::string> exception_;
};

}  // namespace web
