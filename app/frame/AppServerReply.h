// AppServerReply: one answer of the application server, read once into the kind of
// answer it is. Replies carry "errorCode" as text: "0" success, "10005" signed in
// elsewhere, "10001" server error, anything else a command's own code. Each screen
// then decides what a kind means for it; in particular a reply without a code is a
// success for some commands and a failure for others, so it keeps a kind of its own.
//
// The code is read with the loose rule of base::stringValue (a number gives its
// decimal text). A body that does not parse as JSON, an empty one included, is
// NotJson; a JSON value that is not an object has no code (NoCode) and reads as an
// object without keys.
//
// A value type; any thread.
#pragma once

#include <string>

#include "platform/base/Json.h"
#include "platform/net/HttpError.h"

namespace app {

enum class ReplyKind {
    Ok,                 // "errorCode" "0"
    SignedInElsewhere,  // "errorCode" "10005"
    ServerError,        // "errorCode" "10001"
    OtherCode,          // any other "errorCode"
    NoCode,             // JSON without an "errorCode" readable as text
    NotJson,            // a body that is not JSON (or no body)
    TransportFailure,   // no reply: `error` says why
};

struct AppServerReply {
    ReplyKind kind = ReplyKind::NotJson;
    // "errorCode" as text; empty for NoCode, NotJson and TransportFailure.
    std::string code;
    // The reply object; an object without keys when the reply is not one.
    base::Json json = base::Json::object();
    // Whether the reply was a JSON object (false for a list, a bare value, or no JSON).
    bool isObject = false;
    // The body as received (empty after a transport failure).
    std::string body;
    net::HttpError error;

    static AppServerReply fromBody(std::string body);
    static AppServerReply fromJson(base::Json reply);
    static AppServerReply fromError(net::HttpError error);

    bool ok() const { return kind == ReplyKind::Ok; }
    bool failed() const { return kind == ReplyKind::TransportFailure; }
};

}  // namespace app
