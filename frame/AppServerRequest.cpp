/*
 * Builds the HTTP request for a server command and starts it, either inside a session or for the
 * sign-in itself. Both ways use request(), which takes its address from url(), and both turn the
 * outcome into an AppServerReply for the handler. send() also holds back a request whose token is
 * empty and discards replies from an earlier sign-in, while sendForSignIn() does neither.
 */
#include "frame/AppServerRequest.h"

#include "frame/Helper.h"
#include "frame/SignInGeneration.h"
#include "platform/base/Config.h"
#include "platform/base/Log.h"
#include "platform/net/UrlBuilder.h"

namespace frame {

namespace {

// A token set on the request wins over the session's, even an empty one. With neither, the result
// is empty, which send() treats as not signed in.
std::string tokenOf(const AppServerRequest& request, const Session* session) {
    if (request.token) return *request.token;
    return session ? session->parent().token() : std::string();
}

// The commands whose answer is a count, a token or a verdict.
constexpr std::string_view kShortAnswers[] = {
    "getInitAllMessageCount", "getChatToken", "bindPushClientId", "changePwd", "submitAnswerZip=",
};

}  // namespace

// Names are compared whole, so "submitAnswerZip=" matches only with its equals sign. Other
// commands, an empty one included, get the page limit.
size_t AppServerRequest::replyLimit(std::string_view command) {
    for (std::string_view shortAnswer : kShortAnswers)
        if (command == shortAnswer) return kShortReplyBytes;
    return kPageReplyBytes;
}

std::string AppServerRequest::url(const Session& session) const { return url(&session); }

std::string AppServerRequest::url(const Session* session) const {
    std::string base = base::Config::shared().get("appServerBase") + "/pallido/mobile/" + action;
    // The command goes in as the bare first part of the query, before the builder adds tokenId and
    // the request's own pairs.
    if (!command.empty()) base += "?" + command;
    net::UrlBuilder builder(std::move(base));
    if (tokenIn == TokenIn::Query) builder.query("tokenId", tokenOf(*this, session));
    builder.query(query);
    return builder.str();
}

net::HttpRequest AppServerRequest::request(const Session* session) const {
    net::HttpRequest request;
    request.url = url(session);
    if (method != Method::Get) {
        request.method = net::HttpRequest::Method::Post;
        if (tokenIn == TokenIn::Form) request.form.emplace_back("tokenId", tokenOf(*this, session));
        // The caller's fields follow tokenId in their given order.
        request.form.insert(request.form.end(), form.begin(), form.end());
    }
    if (method == Method::PostMultipart) {
        request.multipart = true;
        request.file = file;
    }
    request.acceptedContentTypes = accepted;
    request.maxBodyBytes = replyLimit(command);
    request.timeout = timeout;
    request.ignoreCache = ignoreCache;
    return request;
}

// Runs without a session, so tokenOf can only supply a token set on the request itself.
std::shared_ptr<net::HttpTask> AppServerRequest::sendForSignIn(Handler handler) const {
    net::HttpCallbacks callbacks;
    callbacks.success = [handler](const net::HttpResponse& response) {
        if (handler) handler(AppServerReply::fromBody(response.body));
    };
    callbacks.failure = [handler](const net::HttpError& error) {
        if (handler) handler(AppServerReply::fromError(error));
    };
    return (client ? *client : net::HttpClient::shared()).start(request(nullptr), std::move(callbacks));
}

std::shared_ptr<net::HttpTask> AppServerRequest::send(Session& session, Handler handler) const {
    // A request that needs her token waits for her sign-in: before it, nothing of hers
    // is asked of the server (and nothing is said of a refusal she did not ask for).
    if (tokenIn != TokenIn::None && tokenOf(*this, &session).empty()) {
        LOG_INFO("app server: " << command << " needs a signed-in parent; not asked before the sign-in");
        // Neither the handler nor dropped runs in this case; the null task is the caller's only
        // sign.
        return nullptr;
    }
    // Taken before the request starts, so replies are compared with the sign-in that asked for
    // them.
    const SignInGeneration signIn = SignInGeneration::now();
    auto shared = std::make_shared<Handler>(std::move(handler));
    // A late reply is not even read.
    auto late = [signIn, dropped = dropped] {
        if (signIn.isCurrent()) return false;
        if (dropped) dropped();
        return true;
    };
    net::HttpCallbacks callbacks;
    callbacks.success = [late, shared](const net::HttpResponse& response) {
        // late() is tested first because it also calls dropped, which must happen even when the
        // handler is empty.
        if (!late() && *shared) (*shared)(AppServerReply::fromBody(response.body));
    };
    callbacks.failure = [late, shared](const net::HttpError& error) {
        if (!late() && *shared) (*shared)(AppServerReply::fromError(error));
    };
    if (uploadProgress) callbacks.uploadProgress = signIn.guard(uploadProgress);
    return session.start(client ? *client : net::HttpClient::shared(), request(&session), std::move(callbacks),
                         dropped);
}

}  // namespace frame
