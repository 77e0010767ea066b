/*
 * Turns a raw server reply into a verdict and carries it to a screen's handler. sendAccountRequest
 * takes failed replies out first, showing their error and stopping there, and passes the rest
 * through judge to `done`. The answers common to the account screens are not given on the way: a
 * handler has to call handleCommon itself and stop when it returns true.
 */
#include "account/AccountReply.h"

#include "frame/FrameAlerts.h"
#include "platform/ui/ProgressHUD.h"

namespace account {

AccountReply AccountReply::judge(const frame::AppServerReply& reply) {
    AccountReply judged;
    // Leaves the defaults: Unparsed, an empty code and an empty object as body, so a handler can
    // look up members without testing the body first.
    if (reply.kind == frame::ReplyKind::NotJson || reply.kind == frame::ReplyKind::TransportFailure) return judged;
    if (!reply.isObject) {
        judged.kind = Kind::OtherCode;
        return judged;
    }
    judged.body = reply.json;
    judged.code = reply.code;
    // Tested before the code's text: a reply with no code counts as zero here, while its empty
    // text would end in OtherCode below.
    if (reply.numberIsZero())
        judged.kind = Kind::Success;
    else if (reply.code == "10005")
        judged.kind = Kind::SignedInElsewhere;
    else if (reply.code == "10001")
        judged.kind = Kind::ServerError;
    else
        judged.kind = Kind::OtherCode;
    return judged;
}

bool AccountReply::handleCommon(frame::Session& session) const {
    if (kind == Kind::SignedInElsewhere) {
        frame::FrameAlerts::showReloginAlert(session);
        return true;
    }
    if (kind == Kind::ServerError) {
        ui::ProgressHUD::showErrorWithStatus("服务器异常");
        return true;
    }
    return false;
}

std::shared_ptr<net::HttpTask> sendAccountRequest(frame::Session& session, const frame::AppServerRequest& request,
                                                  ReplyHandler done, FailureHook failed) {
    return request.send(session,
                        [done = std::move(done), failed = std::move(failed)](const frame::AppServerReply& reply) {
                            if (reply.failed()) {
                                ui::ProgressHUD::showErrorWithStatus(reply.error.localizedDescription());
                                // The hook is optional, and calling an empty std::function throws;
                                // `done` has no such test and must be set.
                                if (failed) failed();
                                return;
                            }
                            done(AccountReply::judge(reply));
                        });
}

}  // namespace account
