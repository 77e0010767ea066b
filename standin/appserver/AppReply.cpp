/*
 * Builds the common kinds of reply, JSON, error, text and binary, leaving the status at 200 except
 * where text() is given another.
 */
#include "standin/appserver/AppReply.h"

#include "platform/base/Json.h"

namespace standin {

AppReply AppReply::json(const base::Json& value, std::string contentType) {
    AppReply reply;
    reply.contentType = std::move(contentType);
    reply.body = value.dump();
    return reply;
}

// An application error still travels with HTTP status 200; clients tell it by "errorCode". "msg"
// is present even when empty.
AppReply AppReply::errorCode(const std::string& code, const std::string& message) {
    base::Json body = base::Json::object();
    body["errorCode"] = code;
    body["msg"] = message;
    return json(body);
}

AppReply AppReply::text(int status, std::string body, std::string contentType) {
    AppReply reply;
    reply.status = status;
    reply.body = std::move(body);
    reply.contentType = std::move(contentType);
    return reply;
}

AppReply AppReply::bytes(std::string data, std::string contentType) {
    AppReply reply;
    reply.body = std::move(data);
    reply.contentType = std::move(contentType);
    return reply;
}

}  // namespace standin
