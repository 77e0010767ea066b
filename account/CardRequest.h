// CardRequest: one request of the pick-up card screens to "MachineCard.action": the
// command, the session's token and user id and, where given, the card number and
// role, each value encoded as a query component. A transport failure or a reply that
// is no JSON object shows "请求失败"; a non-zero "errorCode" shows the reply's
// "errorMsg"; any other reply reaches `success`. These screens give "10005" no
// meaning of its own. The request keeps what `success` captures (its screen) until
// the reply has run. Main thread only.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "frame/Session.h"
#include "platform/base/Json.h"

namespace account {

class CardRequest {
public:
    // Sent in `session`, the one the asking screen works in.
    static void send(frame::Session& session, const std::string& command, const std::optional<std::string>& cardId,
                     const std::optional<std::string>& role, std::function<void(const base::Json&)> success);
    // The reply's handling, for a body as it arrived.
    static void handle(const std::string& body, const std::function<void(const base::Json&)>& success);
};

}  // namespace account
