#include "account/CardRequest.h"

#include "account/AccountReply.h"
#include "app/frame/Helper.h"
#include "platform/base/Log.h"
#include "platform/net/HttpClient.h"
#include "platform/ui/ProgressHUD.h"

namespace account {

void CardRequest::send(const std::string& command, const std::optional<std::string>& cardId,
                       const std::optional<std::string>& role, std::function<void(const base::Json&)> success) {
    const auto& helper = app::Helper::shareHelper();
    net::UrlBuilder url(mobileAction("MachineCard.action"));
    url.query(command, "").query("tokenId", helper.token()).query("userId", helper.userId().value_or(""));
    if (cardId) url.query("cardId", *cardId);
    if (role) url.query("role", *role);
    net::HttpRequest request;
    request.url = url.str();
    net::HttpCallbacks callbacks;
    callbacks.success = [success](const net::HttpResponse& response) { handle(response.body, success); };
    callbacks.failure = [command](const net::HttpError& error) {
        LOG_WARN("card request " << command << " failed: " << error.description);
        ui::ProgressHUD::showErrorWithStatus("请求失败");
    };
    net::HttpClient::shared().start(std::move(request), std::move(callbacks));
}

void CardRequest::handle(const std::string& body, const std::function<void(const base::Json&)>& success) {
    const auto reply = base::parseJson(body);
    if (!reply || !reply->is_object()) {
        ui::ProgressHUD::showErrorWithStatus("请求失败");
        return;
    }
    if (base::intValue(*reply, "errorCode") != 0) {
        ui::ProgressHUD::showErrorWithStatus(base::stringValue(*reply, "errorMsg").value_or(""));
        return;
    }
    success(*reply);
}

}  // namespace account
