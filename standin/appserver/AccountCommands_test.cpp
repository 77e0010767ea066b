/*
 * Checks the account, contact, password, phone-binding, portrait and card commands, and the
 * notice, arrival and camera pages, by sending real HTTP requests to a running server. The helpers
 * put the session token into the command's URL and parse the JSON reply, and the tests compare its
 * error code or single fields. The server keeps an account's state between requests, so the steps
 * inside a test build on each other and cannot be reordered freely.
 */
#include "standin/appserver/AccountCommands.h"

#include <gtest/gtest.h>

#include "standin/appserver/FrameCommands.h"
#include "standin/appserver/testing/SampleServerTest.h"

namespace standin {
namespace {

// The sample accounts, signed in as the first one (zhangxiaoming, no phone bound;
// lixiaohong has 15866667777).
class AccountCommandsTest : public SampleServerTest {
protected:
    // The command is the first query key, so the token follows it with "&"; `rest` must begin with
    // "&" too and be percent-encoded already. `with` replaces the current token for one request. A
    // missing response fails the test and gives a null Json, as does a body that cannot be parsed,
    // though without a failure here.
    base::Json get(const std::string& actionAndCommand, const std::string& rest = "",
                   const std::string* with = nullptr) {
        auto res = client->Get("/pallido/mobile/" + actionAndCommand + "&tokenId=" + (with ? *with : token) + rest);
        EXPECT_TRUE(res);
        return res ? base::parseJson(res->body).value_or(nullptr) : nullptr;
    }
    // Gives "" when stringValue() yields nothing, which differs from both "0" and the refusal
    // codes.
    static std::string code(const base::Json& reply) { return base::stringValue(reply, "errorCode").value_or(""); }
    // httplib percent-encodes the form values, so the passwords can be passed here as plain text.
    base::Json changePassword(const std::string& oldPwd, const std::string& new1, const std::string& new2) {
        httplib::Params form{{"oldPwd", oldPwd}, {"newPwd1", new1}, {"newPwd2", new2}};
        auto res = client->Post("/pallido/mobile/Common.action?changePwd&tokenId=" + token, form);
        EXPECT_TRUE(res);
        return res ? base::parseJson(res->body).value_or(nullptr) : nullptr;
    }
};

// A second sign-in of the same account makes the first token stale. The old one is copied
// beforehand because `token` is overwritten.
TEST_F(AccountCommandsTest, EveryCommandRefusesAStaleToken) {
    const std::string stale = token;
    token = signIn("zhangxiaoming", "123456");
    for (const char* command :
         {"StudentInfo.action?getCellPhoneAndRelatedInfo", "TeacherCommon.action?saveUserInfo",
          "Common.action?submitPortraitFile", "Common.action?changePwd", "Common.action?sendBindCellPhoneCheckCode",
          "Common.action?bindCellPhoneCheckCode", "Common.action?sendUnbindCellPhoneCheckCode",
          "Common.action?checkUnbindCellPhoneCheckCode",
          "MachineCard.action?getUserCardList=", "MachineCard.action?userBindCard=",
          "MachineCard.action?userUpdateCard=", "MachineCard.action?userUnbindCard="}) {
        SCOPED_TRACE(command);
        // The same GET goes to all twelve commands, even those that normally take a form or an
        // upload, so 10005 has to be reported ahead of a missing field or file.
        EXPECT_EQ(code(get(command, "&userId=20001&phone=13912345678", &stale)), "10005");
    }
    // The notices page, too, needs a current session; the arrival page is public.
    auto page = client->Get(std::string(AccountCommands::kNoticePagePath) + "?parentnotification&tokenId=" + stale);
    ASSERT_TRUE(page);
    // The page refuses with a text in its body, not with an errorCode.
    EXPECT_NE(page->body.find("登录已失效"), std::string::npos);
}

// The verdicts are "1" for a wrong old password, "2" for two new ones that differ and "0" for a
// change made. An empty new password gets no verdict but errorCode 10002, even though both copies
// agree.
TEST_F(AccountCommandsTest, PasswordChangeVerdictsAndAPasswordOfReservedCharacters) {
    EXPECT_EQ(changePassword("wrong", "x", "x")["changePwdResult"], "1");
    EXPECT_EQ(changePassword("123456", "x", "y")["changePwdResult"], "2");
    EXPECT_EQ(code(changePassword("123456", "", "")), "10002");
    // Each of these characters means something in a form body: unencoded, "a+b&c" would arrive as
    // "a b", with "c" starting another field.
    const std::string odd = "a+b&c=d#e%f 中";
    EXPECT_EQ(changePassword("123456", odd, odd)["changePwdResult"], "0");
    EXPECT_TRUE(signIn("zhangxiaoming", "123456").empty());
    httplib::Params form{{"account", "zhangxiaoming"}, {"pwd", odd}};
    auto res = client->Post("/pallido/mobile/StudentLogin.action?iosLogin=&tokenId=", form);
    ASSERT_TRUE(res);
    EXPECT_EQ(base::parseJson(res->body).value()["resultCode"], "1");
}

// A number is bound by sending a code to it and then returning that code. Replacing a bound number
// takes four steps in order: send and confirm a code for the old one, then send and confirm one
// for the new.
TEST_F(AccountCommandsTest, BindingNeedsTheSentCodeAndAChangeNeedsTheOldPhoneFirst) {
    // lixiaohong's number is taken; a malformed one is refused.
    EXPECT_EQ(code(get("Common.action?sendBindCellPhoneCheckCode", "&phone=15866667777")), "10009");
    // Ten digits, where the accepted numbers have eleven.
    EXPECT_EQ(code(get("Common.action?sendBindCellPhoneCheckCode", "&phone=1291234567")), "10002");
    // A code before one was sent, or the wrong code, binds nothing.
    EXPECT_NE(code(get("Common.action?bindCellPhoneCheckCode", "&phone=13912345678&checkCode=246810")), "0");
    EXPECT_EQ(code(get("Common.action?sendBindCellPhoneCheckCode", "&phone=13912345678")), "0");
    // The wrong code does not use up the one that was sent: the next line succeeds without another
    // send.
    EXPECT_NE(code(get("Common.action?bindCellPhoneCheckCode", "&phone=13912345678&checkCode=111111")), "0");
    EXPECT_EQ(code(get("Common.action?bindCellPhoneCheckCode", "&phone=13912345678&checkCode=246810")), "0");
    EXPECT_EQ(get("StudentInfo.action?getCellPhoneAndRelatedInfo")["cellPhone"], "13912345678");

    // Now bound: a new number needs the old one confirmed first.
    EXPECT_EQ(code(get("Common.action?sendBindCellPhoneCheckCode", "&phone=18800001111")), "0");
    // Sending to the new number was allowed while the old one is bound; the refusal, 10011, comes
    // only at the binding step.
    EXPECT_EQ(code(get("Common.action?bindCellPhoneCheckCode", "&phone=18800001111&checkCode=246810")), "10011");
    // An unbinding code goes only to the number bound at the moment, so a well-formed but
    // different number is refused.
    EXPECT_EQ(code(get("Common.action?sendUnbindCellPhoneCheckCode", "&phone=13000000000")), "10002");
    EXPECT_EQ(code(get("Common.action?sendUnbindCellPhoneCheckCode", "&phone=13912345678")), "0");
    EXPECT_EQ(code(get("Common.action?checkUnbindCellPhoneCheckCode", "&phone=13912345678&checkCode=246810")), "0");
    EXPECT_EQ(code(get("Common.action?sendBindCellPhoneCheckCode", "&phone=18800001111")), "0");
    EXPECT_EQ(code(get("Common.action?bindCellPhoneCheckCode", "&phone=18800001111&checkCode=246810")), "0");
    EXPECT_EQ(get("StudentInfo.action?getCellPhoneAndRelatedInfo")["cellPhone"], "18800001111");
}

TEST_F(AccountCommandsTest, SavedContactsAreCheckedAndKept) {
    // A number too short and a date without padded zeros are each refused, before the valid save
    // below.
    EXPECT_EQ(code(get("TeacherCommon.action?saveUserInfo", "&userId=20001&other=12345")), "10002");
    EXPECT_EQ(code(get("TeacherCommon.action?saveUserInfo", "&userId=20001&birthDay=2021-3-5")), "10002");
    EXPECT_EQ(code(get("TeacherCommon.action?saveUserInfo", "&userId=20001&other=17712345678&birthDay=2020-01-02")),
              "0");
    const auto info = get("StudentInfo.action?getCellPhoneAndRelatedInfo");
    EXPECT_EQ(info["other"], "17712345678");
    EXPECT_EQ(info["birthDay"], "2020-01-02");
    // The save did not mention the main number, so it still has its sample value.
    EXPECT_EQ(info["mainPhone"], "13800138000");
}

// A relative's number sent empty is cleared; the main number sent empty is refused,
// and a refused save keeps every number as it was.
TEST_F(AccountCommandsTest, AnEmptiedRelativesNumberIsClearedButNeverTheMainOne) {
    // Gives the father's number a value first, so that clearing it can be observed later.
    ASSERT_EQ(code(get("TeacherCommon.action?saveUserInfo", "&userId=20001&fatherPhone=13912345678&other=17712345678")),
              "0");
    // One allowed change and one refused change in the same request: the father's number must
    // survive, so nothing may be stored until every field has been checked.
    EXPECT_EQ(code(get("TeacherCommon.action?saveUserInfo", "&userId=20001&fatherPhone=&mainPhone=")), "10002");
    auto info = get("StudentInfo.action?getCellPhoneAndRelatedInfo");
    EXPECT_EQ(info["fatherPhone"], "13912345678");
    EXPECT_EQ(info["mainPhone"], "13800138000");

    EXPECT_EQ(code(get("TeacherCommon.action?saveUserInfo", "&userId=20001&fatherPhone=&mainPhone=13800138000")), "0");
    info = get("StudentInfo.action?getCellPhoneAndRelatedInfo");
    EXPECT_EQ(info["fatherPhone"], "");
    // This number was absent from the request, not empty, and is therefore kept.
    EXPECT_EQ(info["other"], "17712345678");
    EXPECT_EQ(info["mainPhone"], "13800138000");
}

// Both uploads carry the same file name and declared type, so only the content can decide: the
// text is refused and the PNG accepted, although it is labelled as a JPEG.
TEST_F(AccountCommandsTest, PortraitUploadIsServedAndComesWithTheNextSignIn) {
    httplib::MultipartFormDataItems items{{"uploadFile", "not a picture", "img.jpg", "image/jpeg"}};
    auto refused =
        client->Post("/pallido/mobile/Common.action?submitPortraitFile&tokenId=" + token + "&useUploadFile=1", items);
    ASSERT_TRUE(refused);
    EXPECT_EQ(code(base::parseJson(refused->body).value()), "10002");

    const std::string png = FrameCommands::portraitPng("x");
    items = {{"uploadFile", png, "img.jpg", "image/jpeg"}};
    auto res =
        client->Post("/pallido/mobile/Common.action?submitPortraitFile&tokenId=" + token + "&useUploadFile=1", items);
    ASSERT_TRUE(res);
    const auto reply = base::parseJson(res->body).value();
    EXPECT_EQ(reply["errorCode"], "0");
    const std::string thumb = reply["thumbPortraitUrl"];
    // The reply holds an absolute URL while the client wants a path, so the server's base URL is
    // cut off the front.
    auto served = client->Get(thumb.substr(server->baseUrl().size()));
    ASSERT_TRUE(served);
    EXPECT_EQ(served->body, png);
    auto again =
        client->Post("/pallido/mobile/StudentLogin.action?iosLogin=&tokenId=", "account=zhangxiaoming&pwd=123456",
                     "application/x-www-form-urlencoded");
    EXPECT_EQ(base::parseJson(again->body).value()["thumbPortraitUrl"], thumb);
}

// The account starts with cards A1001 and A1002; one is added and one removed, so the list goes
// from two to three and back to two.
TEST_F(AccountCommandsTest, CardsBindChangeAndUnbindUnderTheirRole) {
    auto cards = [&] { return get("MachineCard.action?getUserCardList=", "&userId=20001")["cardList"]; };
    EXPECT_EQ(cards().size(), 2u);
    EXPECT_EQ(get("MachineCard.action?getUserCardList=", "&userId=20002")["errorMsg"], "用户不符");
    // A1001 is already bound, hence 10012 rather than the 10002 that the unknown role 8 gets
    // below.
    EXPECT_EQ(code(get("MachineCard.action?userBindCard=", "&userId=20001&cardId=A1001&role=3")), "10012");
    EXPECT_EQ(code(get("MachineCard.action?userBindCard=", "&userId=20001&cardId=B%262%203&role=8")), "10002");
    // "%26" and "%20" decode to "&" and a space, giving "B&2 3"; a bare "&" would have ended the
    // parameter after "B".
    EXPECT_EQ(code(get("MachineCard.action?userBindCard=", "&userId=20001&cardId=B%262%203&role=3")), "0");
    EXPECT_EQ(cards()[2]["cardId"], "B&2 3");
    EXPECT_EQ(code(get("MachineCard.action?userUpdateCard=", "&userId=20001&cardId=A1001&role=5")), "0");
    // The update above moved the card to role 5, so unbinding it under role 1 is refused and it
    // stays bound until the roles match.
    const auto wrongRole = get("MachineCard.action?userUnbindCard=", "&userId=20001&cardId=A1001&role=1");
    EXPECT_EQ(wrongRole["errorMsg"], "卡号与角色不符");
    EXPECT_EQ(code(get("MachineCard.action?userUnbindCard=", "&userId=20001&cardId=A1001&role=5")), "0");
    ASSERT_EQ(cards().size(), 2u);
    EXPECT_EQ(cards()[0]["cardId"], "A1002");
}

TEST_F(AccountCommandsTest, NoticeAndArrivalPagesAndCameraMovies) {
    auto list = client->Get(std::string(AccountCommands::kNoticePagePath) + "?parentnotification&tokenId=" + token);
    ASSERT_TRUE(list);
    EXPECT_NE(list->body.find("元旦放假通知"), std::string::npos);
    EXPECT_EQ(list->body.find("期末家长会"), std::string::npos);  // another school's
    // A parent's pages offer none of a teacher's buttons.
    EXPECT_NE(list->body.find("jsFunctionIsShowADDFabuDel(0, 0, 0)"), std::string::npos);
    auto one = client->Get(std::string(AccountCommands::kNoticePagePath) + "?parentnotification&tokenId=" + token +
                           "&noticeId=1");
    EXPECT_NE(one->body.find("1月4日正常入园"), std::string::npos);
    EXPECT_NE(one->body.find("jsFunctionIsShowADDFabuDel(0, 0, 0)"), std::string::npos);
    // Asking for a notice by its id must not get round the school filter that the list applies.
    auto other = client->Get(std::string(AccountCommands::kNoticePagePath) + "?parentnotification&tokenId=" + token +
                             "&noticeId=3");
    EXPECT_EQ(other->body.find("家长会"), std::string::npos);

    auto arrivals = client->Get(std::string(AccountCommands::kAttendancePagePath) +
                                "?viewattendclsrecord&classId=101&userId=20001");
    ASSERT_TRUE(arrivals);
    EXPECT_NE(arrivals->body.find("小一班 张小明 到园记录"), std::string::npos);

    auto movie = client->Get("/standin/cameras/9001.mp4");
    ASSERT_TRUE(movie);
    EXPECT_EQ(movie->status, 200);
    EXPECT_EQ(movie->get_header_value("Content-Type"), "video/mp4");
    // An MP4 file begins with a four-byte box size followed by the box type, so the type is at
    // offset 4.
    EXPECT_EQ(movie->body.substr(4, 4), "ftyp");
}

}  // namespace
}  // namespace standin
