// AppServerReply: one answer of the application server, read once into the kind of
// answer it is. Replies carry "errorCode" as text: "0" success, "10005" signed in
// elsewhere, "10001" server error, anything else a command's own code. Each screen
// then decides what a kind means for it; in particular a reply without a code is a
// success for some commands and a failure for others, so it keeps a kind of its own.
//
// The codes are parsed here once, as they came (ReplyCode): the text by the loose rule
// of base::stringValue (a number gives its decimal text), the number by
// base::intValue's (a text's leading integer, 0 when there is none), and whether the
// code was a JSON string. The kind goes by the text. A body that does not parse as
// JSON, an empty one included, is NotJson; a JSON value that is not an object has no
// code (NoCode) and reads as an object without keys.
//
// The commands read success by one of three rules over the parsed code: ok() (the
// text "0": most commands, the portrait upload), numberIsZero() (a missing or
// non-numeric code counts as 0: the account and card commands, the library's
// categories) and answerAccepted() (the answer upload, which takes codes only as text).
//
// A value type; any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/base/Json.h"
#include "platform/net/HttpError.h"

namespace frame {

enum class ReplyKind {
    Ok,                 // "errorCode" "0"
    SignedInElsewhere,  // "errorCode" "10005"
    ServerError,        // "errorCode" "10001"
    OtherCode,          // any other "errorCode"
    NoCode,             // JSON without an "errorCode" readable as text
    NotJson,            // a body that is not JSON (or no body)
    TransportFailure,   // no reply: `error` says why
};

// One code of a reply, parsed as it came.
struct ReplyCode {
    std::optional<std::string> text;  // none when absent, null or not a scalar
    long long number = 0;             // 0 when absent or not a number
    bool isText = false;              // it was a JSON string

    static ReplyCode read(const base::Json& object, std::string_view key);
};

struct AppServerReply {
    ReplyKind kind = ReplyKind::NotJson;
    // "errorCode" as text; empty for NoCode, NotJson and TransportFailure.
    std::string code;
    ReplyCode errorCode;
    ReplyCode resultCode;  // "resultCode", the answer upload's verdict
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
    // "errorCode" reads as the number 0, a missing one included.
    bool numberIsZero() const { return errorCode.number == 0; }
    // "errorCode" and "resultCode" are the texts "0" and "1", strings both.
    bool answerAccepted() const { return ok() && errorCode.isText && resultCode.isText && resultCode.text == "1"; }
};

}  // namespace frame
