// SessionCommands: the sign-in and session commands of the stand-in application
// server, built from the "accounts" collection:
//   POST StudentLogin.action?iosLogin=&tokenId=   form "account", "pwd"
//        -> {"resultCode": "1", "msg", "tokenId" (fresh), "userId", "userName",
//            "portraitUrl", "thumbPortraitUrl"} or {"resultCode": "0", "msg"}
//   GET  Common.action?getInitAllMessageCount&tokenId=T
//        -> {"errorCode": "0", "notificationCount", "newStuAsmCount"}, or
//           {"errorCode": "10005"} when T is not the account's current session.
// Passwords are compared, never logged or echoed.
// install() is called once by AppServer's constructor.
#pragma once
#include <functional>
#include <string>

#include "platform/base/JsonFwd.h"
#include "standin/appserver/AppReply.h"
#include "standin/appserver/AppRequest.h"

namespace standin {

class AppServer;

class SessionCommands {
public:
    static void install(AppServer& server);

    static const char* signedInElsewhereMessage();
    using Command = std::function<AppReply(AppServer&, const AppRequest&)>;
    // The one token guard of every command that needs a session: a handler that runs
    // `command` only for a request with a current session, and otherwise answers
    // "10005" (with `refusalContentType` where the command's callers read another).
    static std::function<AppReply(const AppRequest&)> guarded(AppServer& server, Command command,
                                                              std::string refusalContentType = {});
};

// The record of a guarded request's account, or an empty object when the sample data
// has none.
base::Json accountOf(AppServer& server, const AppRequest& request);

}  // namespace standin
