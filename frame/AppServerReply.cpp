/*
 * Sorts a server answer into a kind that callers can branch on. fromBody parses the text and
 * passes any JSON to fromJson, which reads both codes and picks the kind from the error code's
 * text; fromError stands for an exchange that failed.
 */
#include "frame/AppServerReply.h"

namespace frame {

ReplyCode ReplyCode::read(const base::Json& object, std::string_view key) {
    const base::Json* value = base::member(object, key);
    if (!value) return {};
    return {.text = base::stringValue(*value), .number = base::intValue(*value), .isText = value->is_string()};
}

AppServerReply AppServerReply::fromBody(std::string body) {
    auto parsed = base::parseJson(body);
    AppServerReply reply = parsed ? fromJson(std::move(*parsed)) : AppServerReply{};
    // Stored last, because the parse above still needs the text and fromJson builds a reply
    // without it.
    reply.body = std::move(body);
    return reply;
}

AppServerReply AppServerReply::fromJson(base::Json json) {
    AppServerReply reply;
    // Set before the early returns, so a non-object or a missing code does not leave with the
    // default NotJson.
    reply.kind = ReplyKind::NoCode;
    if (!json.is_object()) return reply;
    reply.isObject = true;
    reply.json = std::move(json);
    reply.errorCode = ReplyCode::read(reply.json, "errorCode");
    reply.resultCode = ReplyCode::read(reply.json, "resultCode");
    const auto& code = reply.errorCode.text;
    if (!code) return reply;
    reply.code = *code;
    if (*code == "0")
        reply.kind = ReplyKind::Ok;
    else if (*code == "10005")
        reply.kind = ReplyKind::SignedInElsewhere;
    else if (*code == "10001")
        reply.kind = ReplyKind::ServerError;
    else
        reply.kind = ReplyKind::OtherCode;
    return reply;
}

AppServerReply AppServerReply::fromError(net::HttpError error) {
    AppServerReply reply;
    reply.kind = ReplyKind::TransportFailure;
    reply.error = std::move(error);
    return reply;
}

}  // namespace frame
