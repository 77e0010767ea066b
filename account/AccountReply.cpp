#include "account/AccountReply.h"

#include "app/frame/FrameAlerts.h"
#include "platform/base/Config.h"
#include "platform/net/HttpClient.h"
#include "platform/ui/ProgressHUD.h"

namespace account {
namespace {

net::HttpCallbacks callbacks(ReplyHandler done, FailureHook failed) {
    net::HttpCallbacks cb;
    cb.success = [done](const net::HttpResponse& response) { done(AccountReply::judge(response.body)); };
    cb.failure = [failed](const net::HttpError& error) {
        ui::ProgressHUD::showErrorWithStatus(error.localizedDescription());
        if (failed) failed();
    };
    return cb;
}

}  // namespace

AccountReply AccountReply::judge(const std::string& text) {
    AccountReply reply;
    auto json = base::parseJson(text);
    if (!json || !json->is_object()) return reply;
    reply.body = std::move(*json);
    reply.code = base::stringValue(reply.body, "errorCode").value_or("");
    if (base::intValue(reply.body, "errorCode") == 0) reply.kind = Kind::Success;
    else if (reply.code == "10005") reply.kind = Kind::SignedInElsewhere;
    else if (reply.code == "10001") reply.kind = Kind::ServerError;
    else reply.kind = Kind::OtherCode;
    return reply;
}

bool AccountReply::handleCommon() const {
    if (kind == Kind::SignedInElsewhere) {
        app::FrameAlerts::showReloginAlert();
        return true;
    }
    if (kind == Kind::ServerError) {
        ui::ProgressHUD::showErrorWithStatus("服务器异常");
        return true;
    }
    return false;
}

std::string mobileAction(const std::string& action) {
    return base::Config::shared().get("appServerBase") + "/pallido/mobile/" + action;
}

std::shared_ptr<net::HttpTask> accountGet(const std::string& url, ReplyHandler done, FailureHook failed) {
    net::HttpRequest request;
    request.url = url;
    return net::HttpClient::shared().start(std::move(request), callbacks(std::move(done), std::move(failed)));
}

std::shared_ptr<net::HttpTask> accountPost(const std::string& url, net::Params form, ReplyHandler done,
                                           FailureHook failed) {
    net::HttpRequest request;
    request.method = net::HttpRequest::Method::Post;
    request.url = url;
    request.form = std::move(form);
    return net::HttpClient::shared().start(std::move(request), callbacks(std::move(done), std::move(failed)));
}

}  // namespace account
