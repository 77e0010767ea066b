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
#include <optional>
#include <string>

#include "standin/appserver/AppReply.h"
#include "standin/appserver/AppRequest.h"

namespace standin {

class AppServer;

class SessionCommands {
public:
    static void install(AppServer& server);

    // For handlers of later commands: the signed-in account's record, or the
    // "10005" reply to send when the request has no current session.
    static std::optional<AppReply> requireSession(const AppRequest& request);
    static const char* signedInElsewhereMessage();
    // A handler that runs `command` only for a request with a current session.
    static std::function<AppReply(const AppRequest&)> guarded(AppServer& server,
                                                              AppReply (*command)(AppServer&, const AppRequest&));
};

}  // namespace standin
