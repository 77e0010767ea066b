/*
 * Signs accounts in against the "accounts" collection and answers commands that need a session.
 * login checks the password and has the session store issue a token, which ends the account's
 * earlier one. Later commands go through guarded, which runs them only when the request carries an
 * account and otherwise replies with code 10005. Code behind that guard may therefore dereference
 * request.account without checking it.
 */
#include "standin/appserver/SessionCommands.h"

#include "platform/base/Json.h"
#include "platform/base/Log.h"
#include "standin/appserver/AppServer.h"
#include "standin/appserver/FrameCommands.h"

namespace standin {
namespace {

// Compares without stopping at the first difference, so the time taken says
// nothing about how much of a password was right.
bool sameSecret(const std::string& given, const std::string& stored) {
    // An empty stored password matches nothing, so a record without one cannot be used to sign in,
    // even with an empty "pwd".
    if (stored.empty() || given.size() != stored.size()) return false;
    unsigned char diff = 0;
    for (size_t i = 0; i < given.size(); ++i) {
        // Differing bits pile up in diff and are never cleared, so one unequal byte anywhere
        // leaves it nonzero.
        diff |= static_cast<unsigned char>(given[i] ^ stored[i]);
    }
    return diff == 0;
}

// The account's own portrait address, or the one the server draws.
std::string portraitOf(const AppServer& server, const base::Json& record, const char* key) {
    std::string given = base::stringOrEmpty(record, key);
    return given.empty() ? FrameCommands::portraitUrl(server, base::stringOrEmpty(record, "userId")) : given;
}

AppReply login(AppServer& server, const AppRequest& request) {
    const std::string account = request.param("account").value_or("");
    const std::string password = request.param("pwd").value_or("");
    // An empty account name skips the lookup, so it cannot match a record whose "account" is empty
    // text.
    const auto record = account.empty() ? std::nullopt : server.data().find("accounts", "account", account);
    // An unknown account and a wrong password share one reply, which does not tell the caller
    // which of them it was.
    if (!record || !sameSecret(password, base::stringOrEmpty(*record, "password"))) {
        LOG_INFO("appserver sign-in refused");
        return AppReply::json({{"resultCode", "0"}, {"msg", "账号或密码错误"}});
    }
    const std::string token = server.sessions().issue(account);
    LOG_INFO("appserver signed in user " << base::stringOrEmpty(*record, "userId"));
    return AppReply::json({{"resultCode", "1"},
                           {"msg", "登录成功"},
                           {"tokenId", token},
                           {"userId", base::stringOrEmpty(*record, "userId")},
                           {"userName", base::stringOrEmpty(*record, "userName")},
                           {"portraitUrl", portraitOf(server, *record, "portraitUrl")},
                           {"thumbPortraitUrl", portraitOf(server, *record, "thumbPortraitUrl")}});
}

}  // namespace

const char* SessionCommands::signedInElsewhereMessage() { return "您的账号在其他终端登录"; }

std::function<AppReply(const AppRequest&)> SessionCommands::guarded(AppServer& server, Command command,
                                                                    std::string refusalContentType) {
    // The handler keeps a reference to the server, so the server must outlive it; the command and
    // the content type are held by value.
    return [&server, command = std::move(command), refusalContentType](const AppRequest& request) {
        if (request.account) return command(server, request);
        AppReply refused = AppReply::errorCode("10005", signedInElsewhereMessage());
        if (!refusalContentType.empty()) refused.contentType = refusalContentType;
        return refused;
    };
}

base::Json accountOf(AppServer& server, const AppRequest& request) {
    // Dereferences request.account unchecked, so call it only from a command wrapped by guarded.
    auto record = server.data().find("accounts", "account", *request.account);
    return record ? *record : base::Json::object();
}

void SessionCommands::install(AppServer& server) {
    // Sign-in is registered without the guard, because a caller has no current session before it.
    server.handle("StudentLogin", "iosLogin", [&server](const AppRequest& request) { return login(server, request); });
    server.handle(
        "Common", "getInitAllMessageCount", guarded(server, [](AppServer& server, const AppRequest& request) {
            const auto record = server.data().find("accounts", "account", *request.account);
            const base::Json empty = base::Json::object();
            // Refers to the record or to the empty object without copying either, so both must
            // stay in scope while r is used. Without a record, both counts fall back to "0".
            const base::Json& r = record ? *record : empty;
            return AppReply::json({{"errorCode", "0"},
                                   {"notificationCount", base::stringValue(r, "notificationCount").value_or("0")},
                                   {"newStuAsmCount", base::stringValue(r, "newStuAsmCount").value_or("0")}});
        }));
}

}  // namespace standin
