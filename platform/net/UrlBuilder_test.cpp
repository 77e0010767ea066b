/*
 * Checks the text that net::UrlBuilder puts together and takes apart: single values, whole
 * addresses, form bodies and parsed queries. Input is set beside the expected text, and two of the
 * tables are also run backwards or a second time to pin decoding and idempotence. The tests share
 * no state and open no connection, so they can run in any order.
 */
#include "platform/net/UrlBuilder.h"

#include <gtest/gtest.h>

namespace net {
namespace {

TEST(UrlBuilder, EncodesEachValueKeepingOnlyUnreserved) {
    struct Case {
        const char* value;
        const char* encoded;
    };
    const Case cases[] = {
        {"0123abcdefABCDEF", "0123abcdefABCDEF"},  // plain tokens are unchanged
        {"a-b.c_d~e", "a-b.c_d~e"},
        {"a&b=c", "a%26b%3Dc"},
        {"1+1 #2?", "1%2B1%20%232%3F"},
        {"/path:x@y", "%2Fpath%3Ax%40y"},
        {"所有班级", "%E6%89%80%E6%9C%89%E7%8F%AD%E7%BA%A7"},
        {"100%", "100%25"},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(UrlBuilder::encodeComponent(c.value), c.encoded) << c.value;
        // Runs the table backwards with plusAsSpace off; every row has to survive the round trip,
        // as "a&b=c" does through "a%26b%3Dc".
        EXPECT_EQ(UrlBuilder::decodeComponent(c.encoded, false), c.value) << c.value;
    }
}

TEST(UrlBuilder, BuildsCommandsAndQueries) {
    const std::string base = "http://127.0.0.1:8080/pallido/mobile/Common.action";
    EXPECT_EQ(UrlBuilder(base).command("getChatToken").query("tokenId", "abc").str(),
              base + "?getChatToken&tokenId=abc");
    EXPECT_EQ(UrlBuilder(base).query("getAssignList", "").query("classId", "0").str(),
              base + "?getAssignList=&classId=0");
    // A base that already holds a query gets '&' before the next item, once.
    EXPECT_EQ(UrlBuilder(base + "?iosLogin=&tokenId=").query("x", "1").str(), base + "?iosLogin=&tokenId=&x=1");
    EXPECT_EQ(UrlBuilder(base + "?").query("x", "1").str(), base + "?x=1");
    // A value cannot add fields.
    EXPECT_EQ(UrlBuilder(base).command("c").query("tokenId", "t&admin=1").str(), base + "?c&tokenId=t%26admin%3D1");
    EXPECT_EQ(UrlBuilder::formEncode({{"account", "张三"}, {"pwd", "a b&c"}}),
              "account=%E5%BC%A0%E4%B8%89&pwd=a%20b%26c");
}

TEST(UrlBuilder, EscapesAddressesIdempotently) {
    struct Case {
        const char* address;
        const char* escaped;
    };
    const Case cases[] = {
        {"http://h:80/a/b?x=1&y=2#f", "http://h:80/a/b?x=1&y=2#f"},
        {"rtsp://cam/live stream 1", "rtsp://cam/live%20stream%201"},
        {"http://h/已经", "http://h/%E5%B7%B2%E7%BB%8F"},
        {"http://h/a%20b", "http://h/a%20b"},  // valid escapes stay
        {"http://h/100%", "http://h/100%25"},  // a lone '%' is escaped
        {"http://h/%zz%4", "http://h/%25zz%254"},
        {"http://h/\"<{|}>\\^`", "http://h/%22%3C%7B%7C%7D%3E%5C%5E%60"},
        {"", ""},
    };
    for (const auto& c : cases) {
        const std::string once = UrlBuilder::escapeAddress(c.address);
        EXPECT_EQ(once, c.escaped) << c.address;
        EXPECT_EQ(UrlBuilder::escapeAddress(once), once) << c.address;
    }
}

TEST(UrlBuilder, ParsesQueriesInOrder) {
    const Params parsed = UrlBuilder::parseQuery("getCount&tokenId=a%2Bb&&libId=1+2&empty=");
    // The raw '+' in "1+2" reads as a space while "%2B" gives a real '+', so the space rule must
    // not touch text that is already decoded.
    const Params expected = {{"getCount", ""}, {"tokenId", "a+b"}, {"libId", "1 2"}, {"empty", ""}};
    EXPECT_EQ(parsed, expected);
    EXPECT_TRUE(UrlBuilder::parseQuery("").empty());
}

}  // namespace
}  // namespace net
