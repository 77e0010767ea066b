/*
 * Feeds reply bodies through AppServerReply::fromBody into AccountReply::judge and checks the kind
 * and the code text that come out.
 */
#include "account/AccountReply.h"

#include <gtest/gtest.h>

namespace account {
namespace {

using Kind = AccountReply::Kind;

TEST(AccountReplyTest, OnlyAnObjectCanSucceedAndOtherJsonIsARefusalWithoutACode) {
    // A code is expected as text whether it was sent quoted or as a number: 10001 without quotes
    // gives "10001". The list holding a zero code must not succeed, since its code sits one level
    // too deep.
    struct Case {
        const char* body;
        Kind kind;
        const char* code;
    } cases[] = {
        {R"({"errorCode":"0"})", Kind::Success, "0"},
        {R"({"errorCode":0,"cellPhone":""})", Kind::Success, "0"},
        {R"({"changePwdResult":"0"})", Kind::Success, ""},  // a missing code counts as 0
        {R"({"errorCode":"10005"})", Kind::SignedInElsewhere, "10005"},
        {R"({"errorCode":10001})", Kind::ServerError, "10001"},
        {R"({"errorCode":"10002"})", Kind::OtherCode, "10002"},
        {R"([{"errorCode":"0"}])", Kind::OtherCode, ""},
        {"[]", Kind::OtherCode, ""},
        {R"("0")", Kind::OtherCode, ""},
        {"0", Kind::OtherCode, ""},
        {"null", Kind::OtherCode, ""},
        {"not json", Kind::Unparsed, ""},
        {"", Kind::Unparsed, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        const AccountReply judged = AccountReply::judge(frame::AppServerReply::fromBody(c.body));
        EXPECT_EQ(judged.kind, c.kind);
        EXPECT_EQ(judged.code, c.code);
    }
    // A reply built from an error has no body to judge, so the early return of judge leaves it
    // Unparsed.
    EXPECT_EQ(AccountReply::judge(frame::AppServerReply::fromError({})).kind, Kind::Unparsed);
}

}  // namespace
}  // namespace account
