// AccountReply: how the account screens read a reply of the application server. A
// reply that parses as a JSON object succeeds when its "errorCode" has the integer
// value 0 (a missing code counts as 0); "10005" means the account signed in
// elsewhere and "10001" a server fault, which every account screen answers the same
// way (handleCommon). A body that does not parse is Unparsed and changes nothing.
// JSON that is not an object (a list, a bare value) has no code to succeed with: it
// is a refusal (OtherCode) with an empty code, which no screen has a message for.
//
// sendAccountRequest sends through the application's one AppServerRequest and hands
// the judged reply to `done` on the main thread; a transport failure shows the error
// overlay with the failure's description, then runs `failed`. Screens pass handlers
// that hold themselves weakly. Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "frame/AppServerRequest.h"
#include "platform/base/Json.h"
#include "platform/ui/ViewController.h"

namespace account {

struct AccountReply {
    enum class Kind { Success, SignedInElsewhere, ServerError, OtherCode, Unparsed };
    Kind kind = Kind::Unparsed;
    // The "errorCode" as text ("" when absent).
    std::string code;
    base::Json body = base::Json::object();

    static AccountReply judge(const frame::AppServerReply& reply);
    bool ok() const { return kind == Kind::Success; }
    // The signed-in-elsewhere alert for "10005", the overlay "服务器异常" for "10001";
    // true when the reply was one of them.
    bool handleCommon(frame::Session& session) const;
};

using ReplyHandler = std::function<void(const AccountReply&)>;
// Runs after the error overlay of a transport failure.
using FailureHook = std::function<void()>;

// Sent in `session`, the one the sending screen works in.
std::shared_ptr<net::HttpTask> sendAccountRequest(frame::Session& session, const frame::AppServerRequest& request,
                                                  ReplyHandler done, FailureHook failed = {});

// The same, for a screen held weakly: `done(Screen&, reply)` only while it lives.
template <class Screen, class F>
std::shared_ptr<net::HttpTask> sendAccountRequest(frame::Session& session, const frame::AppServerRequest& request,
                                                  Screen& screen, F done, FailureHook failed = {}) {
    std::weak_ptr<ui::ViewController> weak = screen.weak_from_this();
    return sendAccountRequest(
        session, request,
        [weak, done = std::move(done)](const AccountReply& reply) {
            if (auto self = std::static_pointer_cast<Screen>(weak.lock())) done(*self, reply);
        },
        std::move(failed));
}

}  // namespace account
