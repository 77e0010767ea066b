/*
 * Builds a card request in send() and gives the body of a reply that arrived to handle(), which
 * decides between an error overlay and the caller's callback. The callback runs at most once, and
 * not at all after a failure.
 */
#include "account/CardRequest.h"

#include "frame/AppServerRequest.h"
#include "frame/Helper.h"
#include "platform/base/Log.h"
#include "platform/net/HttpClient.h"
#include "platform/ui/ProgressHUD.h"

namespace account {

void CardRequest::send(frame::Session& session, const std::string& command, const std::optional<std::string>& cardId,
                       const std::optional<std::string>& role, std::function<void(const base::Json&)> success) {
    frame::AppServerRequest request{.action = "MachineCard.action",
                                    .command = command + "=",
                                    .query = {{"userId", session.parent().userId().value_or("")}}};
    // An unset value leaves its parameter out, while an empty string is still sent as an empty
    // one.
    if (cardId) request.query.emplace_back("cardId", *cardId);
    if (role) request.query.emplace_back("role", *role);
    // The command and the callback are captured by copy, so they outlive this call.
    request.send(session, [command, success](const frame::AppServerReply& reply) {
        if (reply.failed()) {
            LOG_WARN("card request " << command << " failed: " << reply.error.description);
            ui::ProgressHUD::showErrorWithStatus("请求失败");
            return;
        }
        handle(reply.body, success);
    });
}

void CardRequest::handle(const std::string& body, const std::function<void(const base::Json&)>& success) {
    const auto reply = frame::AppServerReply::fromBody(body);
    if (!reply.isObject) {
        ui::ProgressHUD::showErrorWithStatus("请求失败");
        return;
    }
    if (!reply.numberIsZero()) {
        // A refusal without an "errorMsg" shows an overlay with empty text.
        ui::ProgressHUD::showErrorWithStatus(base::stringValue(reply.json, "errorMsg").value_or(""));
        return;
    }
    success(reply.json);
}

}  // namespace account
