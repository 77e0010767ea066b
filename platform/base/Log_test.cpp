/*
 * Checks the two promises of logging: redact() hides secret values and nothing else, and a line
 * passes the level filter and the masking before a sink gets it. The first test calls redact()
 * directly on a table of texts. The second goes through the macros and log() with a sink that
 * collects the lines.
 */
#include "platform/base/Log.h"

#include <gtest/gtest.h>

#include <vector>

namespace base {
namespace {

TEST(LogTest, RedactMasksSecretValuesWhereverTheyAppear) {
    struct Case {
        std::string in;
        std::string out;
    };
    // In the percent-escaped case the key is read as "26TOKENID", since "%" is no key character.
    // It still holds "token", "%3D" is its separator, and the value ends at the next "%26".
    const std::vector<Case> cases = {
        {"GET http://h/pallido/mobile/Common.action?getChatToken&tokenId=abc123",
         "GET http://h/pallido/mobile/Common.action?getChatToken&tokenId=***"},
        {"account=138&pwd=hunter2", "account=138&pwd=***"},
        {"changePwd&tokenId=T&oldPwd=a1&newPwd1=b2&newPwd2=b2 done",
         "changePwd&tokenId=***&oldPwd=***&newPwd1=***&newPwd2=*** done"},
        {"bindCellPhoneCheckCode&tokenId=T&phone=138&checkCode=4711",
         "bindCellPhoneCheckCode&tokenId=***&phone=138&checkCode=***"},
        {R"({"token":"xyz","userId":"7","password": "p w"})", R"({"token":"***","userId":"7","password": "***"})"},
        {R"({"tokenId":12345,"ok":1})", R"({"tokenId":***,"ok":1})"},
        {"a%3Fx%26TOKENID%3Dsecret%26b%3D1", "a%3Fx%26TOKENID%3D***%26b%3D1"},
        {"ssoToken: abc def", "ssoToken: *** def"},
        {"pushAppSecret=S1", "pushAppSecret=***"},
        {R"({"t":"a\"b","token":"a\"b\\"})", R"({"t":"a\"b","token":"***"})"},
        // Nothing to hide: texts that only mention the words stay as they are.
        {"token 无效 ，请确保生成token 使用的appkey 和初始化时的appkey 一致",
         "token 无效 ，请确保生成token 使用的appkey 和初始化时的appkey 一致"},
        {"Login successfully with userId: 42.", "Login successfully with userId: 42."},
        {"tokenId=&x=1", "tokenId=&x=1"},
        {"mytokens=5", "mytokens=***"},
    };
    for (const auto& c : cases) EXPECT_EQ(redact(c.in), c.out) << c.in;
}

TEST(LogTest, LinesReachTheSinkRedactedAndFilteredByLevel) {
    std::vector<std::pair<LogLevel, std::string>> lines;
    setLogSink([&](LogLevel l, const std::string& s) { lines.emplace_back(l, s); });
    setLogLevel(LogLevel::Info);
    LOG_DEBUG("hidden");
    // The macro joins the streamed pieces before log() sees them, so a key and its value are
    // masked even when they come from separate pieces.
    LOG_INFO("send client success tokenId="
             << "T0K");
    log(LogLevel::Error, "pwd=1");
    // The sink refers to the local `lines`, so it must be gone before the test returns.
    setLogSink(nullptr);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], std::make_pair(LogLevel::Info, std::string("send client success tokenId=***")));
    EXPECT_EQ(lines[1], std::make_pair(LogLevel::Error, std::string("pwd=***")));
}

}  // namespace
}  // namespace base
