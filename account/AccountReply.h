// AccountReply: how the account screens read a reply of the application server.
// A reply that parses as a JSON object succeeds when its "errorCode" has the integer
// value 0 (a missing code counts as 0); "10005" means the account signed in
// elsewhere and "10001" a server fault, which every account screen answers the same
// way (handleCommon). A body that does not parse is Unparsed and changes nothing.
//
// accountGet / accountPost send one request through the shared HTTP client and hand
// the judged reply to `done` on the main thread; a transport failure shows the
// error overlay with the failure's description. The callbacks keep whatever they
// capture until the reply arrives. Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/base/Json.h"
#include "platform/net/UrlBuilder.h"

namespace net {
class HttpTask;
}

namespace account {

struct AccountReply {
    enum class Kind { Success, SignedInElsewhere, ServerError, OtherCode, Unparsed };
    Kind kind = Kind::Unparsed;
    // The "errorCode" as text ("" when absent).
    std::string code;
    base::Json body = base::Json::object();

    static AccountReply judge(const std::string& text);
    bool ok() const { return kind == Kind::Success; }
    // The signed-in-elsewhere alert for "10005", the overlay "服务器异常" for "10001";
    // true when the reply was one of them.
    bool handleCommon() const;
};

// "<appServerBase>/pallido/mobile/<action>"
std::string mobileAction(const std::string& action);

using ReplyHandler = std::function<void(const AccountReply&)>;
// Runs after the error overlay of a transport failure.
using FailureHook = std::function<void()>;

std::shared_ptr<net::HttpTask> accountGet(const std::string& url, ReplyHandler done, FailureHook failed = {});
// A form POST to `url`: secrets go in the body, never in the address.
std::shared_ptr<net::HttpTask> accountPost(const std::string& url, net::Params form, ReplyHandler done,
                                           FailureHook failed = {});

}  // namespace account
