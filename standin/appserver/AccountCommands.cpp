/*
 * Serves the account side of the application server: contact details, portrait, password, phone
 * binding, pick-up cards, and the notice, attendance and camera movie paths. install registers the
 * handlers; commands run behind the session guard, and card commands get a further wrapper that
 * checks the user and shapes errors. Handlers read a copy of the signed-in account's record,
 * validate against it, and write through changeAccount, so later requests see the change. Phone
 * binding spans several requests, whose progress is kept as extra fields in that record.
 */
#include "standin/appserver/AccountCommands.h"

#include <atomic>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string_view>

#include "platform/base/Json.h"
#include "platform/base/Log.h"
#include "platform/base/Text.h"
#include "standin/appserver/AppServer.h"
#include "standin/appserver/SessionCommands.h"
#include "standin/appserver/StandinPaths.h"

namespace standin {
namespace {

// The contact keys the information reply carries and the editor may change.
constexpr const char* kContactKeys[] = {"mainPhone",    "fatherPhone",  "motherPhone",  "fFatherPhone",
                                        "fMotherPhone", "mFatherPhone", "mMotherPhone", "other"};

// Accepts eleven digits starting with 1 and then 3, 5, 7 or 8, so a number starting with 19 is
// refused. An empty string fails the length test, which callers rely on to reject a missing
// parameter.
bool isMobile(const std::string& text) {
    if (text.size() != 11 || text[0] != '1') return false;
    if (text[1] != '3' && text[1] != '5' && text[1] != '7' && text[1] != '8') return false;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

// Tests the shape, four digits, two and two with dashes between. "2024-1-05" is refused because it
// has nine characters. The length is tested first because the fixed indexes depend on it.
bool isDate(const std::string& text) {
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
    for (size_t i : {0, 1, 2, 3, 5, 6, 8, 9}) {
        if (text[i] < '0' || text[i] > '9') return false;
    }
    return true;
}

// Changes the signed-in account's record in place.
void changeAccount(AppServer& server, const std::string& account, const std::function<void(base::Json&)>& change) {
    // Handlers hold copies of the record, so a change made to such a copy would be lost; it has to
    // go through this update. If no record has the account name, nothing changes.
    server.data().update("accounts", [&](base::Json& accounts) {
        for (auto& record : accounts) {
            if (base::stringOrEmpty(record, "account") == account) change(record);
        }
    });
}

// The code is the string "0" here, whereas the successful card replies carry the number 0.
AppReply ok() { return AppReply::json({{"errorCode", "0"}}); }

std::string htmlEscape(const std::string& text) { return base::Text::htmlEscaped(text); }

// Every account signs a parent in: her pages offer no editing, publishing or
// deleting, which are a teacher's.
constexpr const char* kParentControls = "0, 0, 0";

// Tells the application which bar button to show, once the page has loaded (the
// application binds the function at the load's end).
std::string barScript(const std::string& flags) {
    return "<script>setTimeout(function() { jsFunctionIsShowADDFabuDel(" + flags + "); }, 0);</script>";
}

// Escapes the title but inserts the body as it is, so callers must escape the data they put into
// it.
AppReply noticePage(const std::string& title, const std::string& body) {
    return AppReply::text(200,
                          "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>" + htmlEscape(title) +
                              "</title></head><body>" + body + "</body></html>",
                          "text/html;charset=UTF-8");
}

// --- information -----------------------------------------------------------------------

AppReply relatedInfo(AppServer& server, const AppRequest& request) {
    const base::Json record = accountOf(server, request);
    // The stored birthday is formatted into the same year-month-day shape that saveUserInfo
    // accepts, so a client can send back what it received.
    base::Json reply = {{"errorCode", "0"},
                        {"cellPhone", base::stringOrEmpty(record, "cellPhone")},
                        {"birthDay", server.times().formatted(base::stringOrEmpty(record, "birthDay"), "yyyy-MM-dd")}};
    // Each contact key appears in the reply, as an empty string when the record has no value for
    // it.
    for (const char* key : kContactKeys) reply[key] = base::stringOrEmpty(record, key);
    return AppReply::json(reply);
}

AppReply saveUserInfo(AppServer& server, const AppRequest& request) {
    // Values are collected here first and written only after all have passed, so one bad number
    // leaves the whole record unchanged.
    base::Json changes = base::Json::object();
    for (const char* key : kContactKeys) {
        // A parameter that is absent leaves its field alone, which differs from one sent empty.
        if (auto value = request.param(key)) {
            // A relative's number sent empty is cleared; the main number is always one.
            const bool clears = value->empty() && std::string_view(key) != "mainPhone";
            if (!clears && !isMobile(*value)) return AppReply::errorCode("10002", "参数校验失败");
            changes[key] = *value;
        }
    }
    if (auto birthday = request.param("birthDay")) {
        // An empty birthday is refused, since it fails the length test; unlike a relative's number
        // it can't be cleared.
        if (!isDate(*birthday)) return AppReply::errorCode("10002", "参数校验失败");
        changes["birthDay"] = *birthday;
    }
    changeAccount(server, *request.account, [&](base::Json& record) {
        for (const auto& [key, value] : changes.items()) record[key] = value;
    });
    return ok();
}

// --- portrait --------------------------------------------------------------------------------

AppReply submitPortrait(AppServer& server, const AppRequest& request) {
    // Shared by all accounts and atomic, so two uploads never get the same number. A new portrait
    // therefore gets a new address, and the earlier one keeps serving its own picture.
    static std::atomic<int> uploads{0};
    const AppRequest::File* file = request.file("uploadFile");
    constexpr std::string_view kPng = "\x89PNG\r\n\x1a\n";
    // Only content starting with the eight-byte PNG signature is accepted. A shorter file compares
    // unequal and is refused too.
    if (!file || file->content.compare(0, kPng.size(), kPng) != 0) return AppReply::errorCode("10002", "没有图片");
    const std::string userId = base::stringOrEmpty(accountOf(server, request), "userId");
    const std::string name = "/standin/portraits/u" + userId + "-" + std::to_string(++uploads);
    // Copied because the handlers below answer later requests, when this request and its file are
    // gone.
    const std::string bytes = file->content;
    server.handlePath(name + ".png", [bytes](const AppRequest&) { return AppReply::bytes(bytes, "image/png"); });
    // The thumbnail path serves the same bytes as the full picture; nothing is scaled down.
    server.handlePath(name + "-thumb.png", [bytes](const AppRequest&) { return AppReply::bytes(bytes, "image/png"); });
    const std::string portrait = server.baseUrl() + name + ".png";
    const std::string thumb = server.baseUrl() + name + "-thumb.png";
    // The record gets the addresses only after both paths are registered, so a client that reads
    // them can fetch the pictures at once.
    changeAccount(server, *request.account, [&](base::Json& record) {
        record["portraitUrl"] = portrait;
        record["thumbPortraitUrl"] = thumb;
    });
    return AppReply::json({{"errorCode", "0"}, {"portraitUrl", portrait}, {"thumbPortraitUrl", thumb}});
}

// --- password ---------------------------------------------------------------------------------

AppReply changePassword(AppServer& server, const AppRequest& request) {
    // Missing parameters become empty strings, so a missing new password gets the same 10002 as an
    // empty one.
    const std::string oldPwd = request.param("oldPwd").value_or("");
    const std::string new1 = request.param("newPwd1").value_or("");
    const std::string new2 = request.param("newPwd2").value_or("");
    if (new1.empty()) return AppReply::errorCode("10002", "参数校验失败");
    const std::string stored = base::stringOrEmpty(accountOf(server, request), "password");
    // A refused change still carries errorCode "0"; changePwdResult tells the outcome: "1" for a
    // wrong old password, "2" for new ones that differ, "0" for success. The old password is
    // tested first, so a request with both mistakes gets "1".
    if (oldPwd != stored) return AppReply::json({{"errorCode", "0"}, {"changePwdResult", "1"}});
    if (new1 != new2) return AppReply::json({{"errorCode", "0"}, {"changePwdResult", "2"}});
    changeAccount(server, *request.account, [&](base::Json& record) { record["password"] = new1; });
    LOG_INFO("appserver password changed");
    return AppReply::json({{"errorCode", "0"}, {"changePwdResult", "0"}});
}

// --- phone binding -------------------------------------------------------------------------------

bool boundElsewhere(AppServer& server, const std::string& account, const std::string& phone) {
    // Skips the account's own record, so callers that care about its own number must test that
    // themselves. The phone must not be empty, or it would match any other account without a
    // number; the callers run isMobile first.
    for (const auto& record : server.data().collection("accounts")) {
        if (base::stringOrEmpty(record, "account") != account && base::stringOrEmpty(record, "cellPhone") == phone)
            return true;
    }
    return false;
}

// A code "sent" for `phone` under `purpose`: the account's own code, remembered as
// pending until it is used.
void sendCode(AppServer& server, const std::string& account, const char* purpose, const std::string& phone) {
    // The number is stored under the purpose as key, so binding and unbinding don't disturb each
    // other. Asking again with another number replaces the pending one, and only the latest can be
    // confirmed.
    changeAccount(server, account, [&](base::Json& record) { record[purpose] = phone; });
}

// Both the number and the code must match, so a code requested for one number can't confirm
// another. The empty tests matter because a field missing from the record reads as "", which would
// otherwise equal a missing parameter.
bool codeMatches(const base::Json& record, const char* purpose, const std::string& phone, const std::string& code) {
    return !phone.empty() && base::stringOrEmpty(record, purpose) == phone && !code.empty() &&
           code == base::stringOrEmpty(record, "smsCode");
}

AppReply sendBindCode(AppServer& server, const AppRequest& request) {
    const std::string phone = request.param("phone").value_or("");
    if (!isMobile(phone)) return AppReply::errorCode("10002", "手机号格式校验失败");
    // boundElsewhere ignores the account's own record, so its present number needs the second test
    // to be refused as already bound.
    if (boundElsewhere(server, *request.account, phone) ||
        base::stringOrEmpty(accountOf(server, request), "cellPhone") == phone)
        return AppReply::errorCode("10009", "该手机已经被绑定");
    sendCode(server, *request.account, "pendingBind", phone);
    return ok();
}

// Last step of binding. A first number needs sendBindCode and then this. Replacing one also needs
// sendUnbindCode and checkUnbindCode for the old number beforehand, since they set the
// unbindChecked mark tested here.
AppReply bindPhone(AppServer& server, const AppRequest& request) {
    const std::string phone = request.param("phone").value_or("");
    if (!isMobile(phone)) return AppReply::errorCode("10002", "手机号格式校验失败");
    const base::Json record = accountOf(server, request);
    if (!codeMatches(record, "pendingBind", phone, request.param("checkCode").value_or("")))
        return AppReply::errorCode("10010", "验证码错误");
    // A number already bound may be changed only after the old one was confirmed.
    if (!base::stringOrEmpty(record, "cellPhone").empty() && !base::boolValue(record, "unbindChecked"))
        return AppReply::errorCode("10011", "请先验证原手机");
    // Repeated from sendBindCode because another account may have bound the number since the code
    // was requested.
    if (boundElsewhere(server, *request.account, phone)) return AppReply::errorCode("10009", "该手机已经被绑定");
    // Dropping both fields makes the code and the confirmation good for one change; the next one
    // has to start over.
    changeAccount(server, *request.account, [&](base::Json& r) {
        r["cellPhone"] = phone;
        r.erase("pendingBind");
        r.erase("unbindChecked");
    });
    return ok();
}

AppReply sendUnbindCode(AppServer& server, const AppRequest& request) {
    const std::string phone = request.param("phone").value_or("");
    // The code goes only to the number the account has now. isMobile also stops an empty parameter
    // from matching an account that has no number.
    if (!isMobile(phone) || phone != base::stringOrEmpty(accountOf(server, request), "cellPhone"))
        return AppReply::errorCode("10002", "手机号格式校验失败");
    sendCode(server, *request.account, "pendingUnbind", phone);
    return ok();
}

AppReply checkUnbindCode(AppServer& server, const AppRequest& request) {
    const std::string phone = request.param("phone").value_or("");
    const base::Json record = accountOf(server, request);
    if (!isMobile(phone) || phone != base::stringOrEmpty(record, "cellPhone"))
        return AppReply::errorCode("10002", "手机号格式校验失败");
    if (!codeMatches(record, "pendingUnbind", phone, request.param("checkCode").value_or("")))
        return AppReply::errorCode("10010", "验证码错误");
    // Confirming the old number doesn't remove it: cellPhone stays until bindPhone overwrites it.
    // The pending entry goes, so the same code can't be confirmed twice without a new request.
    changeAccount(server, *request.account, [](base::Json& r) {
        r.erase("pendingUnbind");
        r["unbindChecked"] = true;
    });
    return ok();
}

// --- pick-up cards -------------------------------------------------------------------------------

AppReply cardError(const std::string& code, const std::string& message) {
    return AppReply::json({{"errorCode", code}, {"errorMsg", message}});
}

// Exactly one character from '1' to '7'; "0", "8", "12" and an empty role are refused.
bool isRole(const std::string& role) { return role.size() == 1 && role[0] >= '1' && role[0] <= '7'; }

// The card commands go through the session guard too; their screens show
// "errorMsg", so its refusal carries one as well.
AppServer::Handler cardCommand(AppServer& server, AppReply (*command)(AppServer&, const AppRequest&)) {
    // Two layers: the inner one runs behind the session guard and compares the userId parameter
    // with the signed-in account, the outer one sees the reply of either the guard or the command
    // and adds the missing message.
    auto guardedCommand = SessionCommands::guarded(server, [command](AppServer& s, const AppRequest& request) {
        if (request.param("userId").value_or("") != base::stringOrEmpty(accountOf(s, request), "userId"))
            return cardError("10002", "用户不符");
        return command(s, request);
    });
    // Holds its own copy of the guarded command, because the handler is called long after
    // cardCommand has returned.
    return [guardedCommand](const AppRequest& request) {
        AppReply reply = guardedCommand(request);
        auto body = base::parseJson(reply.body);
        // Replies that already have an errorMsg, and bodies that aren't JSON objects, pass through
        // untouched.
        if (body && body->is_object() && !body->contains("errorMsg")) {
            (*body)["errorMsg"] = base::stringOrEmpty(*body, "msg");
            reply.body = body->dump();
        }
        return reply;
    };
}

// Returns null when the card isn't there. The pointer must not be used once the record passed in
// is gone, so a caller that reads the card has to keep that record in a variable.
const base::Json* cardIn(const base::Json& record, const std::string& cardId) {
    for (const auto& card : base::arrayMember(record, "cards")) {
        if (base::stringOrEmpty(card, "cardId") == cardId) return &card;
    }
    return nullptr;
}

AppReply cardList(AppServer& server, const AppRequest& request) {
    // An account without a cards array gets an empty list in the reply, so cardList is always an
    // array.
    base::Json list = base::arrayMember(accountOf(server, request), "cards");
    return AppReply::json(
        {{"errorCode", 0}, {"errorMsg", ""}, {"cardList", list.is_array() ? list : base::Json::array()}});
}

AppReply bindCard(AppServer& server, const AppRequest& request) {
    const std::string cardId = request.param("cardId").value_or("");
    const std::string role = request.param("role").value_or("");
    if (cardId.empty() || !isRole(role)) return cardError("10002", "卡号或角色不正确");
    // Looks through every account, the caller's own included, so a card belongs to one account at
    // most. Binding the same card again gives 10012 and doesn't add a second entry.
    for (const auto& record : server.data().collection("accounts")) {
        if (cardIn(record, cardId)) return cardError("10012", "该卡已被绑定");
    }
    changeAccount(server, *request.account, [&](base::Json& r) {
        // Indexing a missing key creates a null, so the member is made an array before the push.
        if (!r["cards"].is_array()) r["cards"] = base::Json::array();
        r["cards"].push_back({{"cardId", cardId}, {"role", role}});
    });
    return AppReply::json({{"errorCode", 0}, {"errorMsg", ""}});
}

AppReply updateCard(AppServer& server, const AppRequest& request) {
    const std::string cardId = request.param("cardId").value_or("");
    const std::string role = request.param("role").value_or("");
    if (!isRole(role)) return cardError("10002", "角色不正确");
    // Looks only in the caller's own cards, so a card held by another account answers 10013 like
    // one that doesn't exist.
    if (!cardIn(accountOf(server, request), cardId)) return cardError("10013", "没有这张卡");
    changeAccount(server, *request.account, [&](base::Json& r) {
        for (auto& card : r["cards"]) {
            if (base::stringOrEmpty(card, "cardId") == cardId) card["role"] = role;
        }
    });
    return AppReply::json({{"errorCode", 0}, {"errorMsg", ""}});
}

AppReply unbindCard(AppServer& server, const AppRequest& request) {
    const std::string cardId = request.param("cardId").value_or("");
    const std::string role = request.param("role").value_or("");
    const base::Json* card = nullptr;
    // Kept in a variable because card points into it and is read again for the role test.
    const base::Json record = accountOf(server, request);
    card = cardIn(record, cardId);
    if (!card) return cardError("10013", "没有这张卡");
    // The request must name the card's current role as well as its id; a stale role gives 10014
    // and the card stays bound.
    if (base::stringOrEmpty(*card, "role") != role) return cardError("10014", "卡号与角色不符");
    changeAccount(server, *request.account, [&](base::Json& r) {
        // Builds a new list of the cards to keep instead of erasing during the loop. With cards A
        // and B, unbinding A stores just B.
        base::Json kept = base::Json::array();
        for (auto& c : r["cards"]) {
            if (base::stringOrEmpty(c, "cardId") != cardId) kept.push_back(c);
        }
        r["cards"] = kept;
    });
    return AppReply::json({{"errorCode", 0}, {"errorMsg", ""}});
}

// --- pages ----------------------------------------------------------------------------------------

// The parents' notices of the account's school; a notice's own page when "noticeId"
// is given. The page tells the application which bar button to show.
AppReply noticesPage(AppServer& server, const AppRequest& request) {
    // This page is registered by path without the session guard, so it has to handle a request
    // without an account itself. It answers with a readable page, not an error code.
    if (!request.account) return noticePage("通知", "<p>登录已失效，请重新登录。</p>");
    const base::Json record = accountOf(server, request);
    const std::string schoolId = base::stringOrEmpty(record, "schoolId");
    const std::string token = request.param("tokenId").value_or("");
    if (auto id = request.param("noticeId")) {
        const auto notice = server.data().find("notices", "noticeId", *id);
        // A notice of another school gets the same answer as an unknown id.
        if (!notice || base::stringOrEmpty(*notice, "schoolId") != schoolId)
            return noticePage("通知", "<p>没有这条通知。</p>");
        return noticePage(base::stringOrEmpty(*notice, "title"),
                          "<h2>" + htmlEscape(base::stringOrEmpty(*notice, "title")) + "</h2><p>" +
                              htmlEscape(server.times().formatted(base::stringOrEmpty(*notice, "date"), "yyyy-MM-dd")) +
                              "</p><p>" + htmlEscape(base::stringOrEmpty(*notice, "text")) + "</p>" +
                              barScript(kParentControls));
    }
    std::string body = "<h2>学校通知</h2>";
    for (const auto& notice : server.data().collection("notices")) {
        if (base::stringOrEmpty(notice, "schoolId") != schoolId) continue;
        // Relative to this page, so the token's own escaping is kept as it came.
        std::string href = "pqparentmobilenotification?parentnotification&tokenId=";
        // Percent-encodes each byte outside the unreserved set. For "+", 0x2B, the high half is 2
        // and the low half 11, giving "%2B". The unsigned type keeps the table index from going
        // negative for bytes above 127.
        for (unsigned char c : token) {
            static const char* hex = "0123456789ABCDEF";
            if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~')
                href += static_cast<char>(c);
            else
                href += std::string("%") + hex[c >> 4] + hex[c & 15];
        }
        href += "&noticeId=" + base::stringOrEmpty(notice, "noticeId");
        // The finished link is escaped once more for the attribute: percent-encoding protects the
        // token inside the query, this protects the query inside the HTML.
        body += "<p><a href=\"" + htmlEscape(href) + "\">" + htmlEscape(base::stringOrEmpty(notice, "title")) +
                "</a> " + htmlEscape(server.times().formatted(base::stringOrEmpty(notice, "date"), "yyyy-MM-dd")) +
                "</p>";
    }
    body += barScript(kParentControls);
    return noticePage("通知", body);
}

// A week of arrival times of the child, drawn from the ids so they stay the same.
AppReply attendancePage(AppServer& server, const AppRequest& request) {
    const std::string classId = request.param("classId").value_or("");
    const std::string userId = request.param("userId").value_or("");
    const auto klass = server.data().find("classes", "classId", classId);
    const auto child = server.data().find("accounts", "userId", userId);
    // Both the class and the child must exist, as the heading shows their names.
    if (!klass || !child) return noticePage("到园记录", "<p>没有到园记录。</p>");
    std::string body = "<h2>" + htmlEscape(base::stringOrEmpty(*klass, "className")) + " " +
                       htmlEscape(base::stringOrEmpty(*child, "userName")) + " 到园记录</h2>";
    unsigned seed = 0;
    // A rolling hash in unsigned arithmetic, where overflow wraps in a defined way. For class "1"
    // and user "2" it gives 49 * 31 + 50 = 1569.
    for (char c : classId + userId) seed = seed * 31 + static_cast<unsigned char>(c);
    // The week before the run's day, latest first.
    for (int day = 1; day <= 7; ++day) {
        // Asks for a day relative to the server's own clock: "-1d" is the day before.
        const std::string date = server.times().formatted("-" + std::to_string(day) + "d", "M月d日");
        // Arrival falls between 07:05 and 07:54, departure between 16:30 and 16:54. With seed 1569
        // and day 1, 1576 % 50 = 26 gives 07:31, and 30 + 31 % 25 gives 16:36. Multiplying the day
        // by 7 makes neighbouring days differ.
        const int minute = 5 + static_cast<int>((seed + static_cast<unsigned>(day) * 7u) % 50u);
        char line[64];
        std::snprintf(line, sizeof line, " 入园 07:%02d 离园 16:%02d", minute, 30 + minute % 25);
        body += "<p>" + date + line + "</p>";
    }
    return noticePage("到园记录", body);
}

}  // namespace

void AccountCommands::install(AppServer& server) {
    // Binds a plain command function to this server and puts it behind the session guard. The
    // server is captured by reference, so it must outlive the handlers.
    auto guarded = [&server](AppReply (*command)(AppServer&, const AppRequest&)) {
        return SessionCommands::guarded(server, command);
    };
    server.handle("StudentInfo", "getCellPhoneAndRelatedInfo", guarded(relatedInfo));
    server.handle("TeacherCommon", "saveUserInfo", guarded(saveUserInfo));
    server.handle("Common", "submitPortraitFile", guarded(submitPortrait));
    server.handle("Common", "changePwd", guarded(changePassword));
    server.handle("Common", "sendBindCellPhoneCheckCode", guarded(sendBindCode));
    server.handle("Common", "bindCellPhoneCheckCode", guarded(bindPhone));
    server.handle("Common", "sendUnbindCellPhoneCheckCode", guarded(sendUnbindCode));
    server.handle("Common", "checkUnbindCellPhoneCheckCode", guarded(checkUnbindCode));
    // Card commands use cardCommand in place of guarded, since it applies the guard itself and
    // adds the user check and errorMsg.
    server.handle("MachineCard", "getUserCardList", cardCommand(server, cardList));
    server.handle("MachineCard", "userBindCard", cardCommand(server, bindCard));
    server.handle("MachineCard", "userUpdateCard", cardCommand(server, updateCard));
    server.handle("MachineCard", "userUnbindCard", cardCommand(server, unbindCard));

    server.handlePath(kNoticePagePath, [&server](const AppRequest& request) { return noticesPage(server, request); });
    server.handlePath(kAttendancePagePath,
                      [&server](const AppRequest& request) { return attendancePage(server, request); });

    // The cameras' movies, read when asked so a server started before the build
    // made them still serves them.
    for (const auto& camera : server.data().collection("cameras")) {
        const std::string id = base::stringOrEmpty(camera, "cameraId");
        // The id becomes part of both a path and a file name, so only ids made entirely of digits
        // get a route; empty ones are skipped.
        if (id.empty() || id.find_first_not_of("0123456789") != std::string::npos) continue;
        server.handlePath("/standin/cameras/" + id + ".mp4", [id](const AppRequest&) {
            // Opened anew for each request, so a movie that is missing now gives 404 and is served
            // once the file appears. The set of routes, however, is fixed when install runs.
            std::ifstream in(standinFolder("camera-movies", CUBBY_CAMERA_MOVIES_DIR) / (id + ".mp4"), std::ios::binary);
            if (!in) return AppReply::text(404, "no movie\n");
            std::ostringstream bytes;
            bytes << in.rdbuf();
            return AppReply::bytes(bytes.str(), "video/mp4");
        });
    }
}

}  // namespace standin
