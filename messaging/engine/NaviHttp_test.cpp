// The navigation request's bytes and the reading of its reply.
#include "messaging/engine/NaviHttp.h"

#include <gtest/gtest.h>

#include <string>

using namespace Kestwin;

namespace {

// The zero byte case needs the string's explicit length, since a plain literal would end at it.
// The last byte case is one three-byte UTF-8 character, encoded byte by byte.
TEST(NaviHttpTest, PercentEncodingKeepsOnlyTheUnreservedSet) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {"AZaz09-_.!~*'()", "AZaz09-_.!~*'()"},
        {"a b+c/d=e&f%", "a%20b%2Bc%2Fd%3De%26f%25"},
        {std::string("\x00\xff", 2), "%00%FF"},
        {"\xe4\xbd\xa0", "%E4%BD%A0"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(NaviPercentEncode(c.in), c.out) << c.in;
}

TEST(NaviHttpTest, RequestBytesAreExact) {
    // The space becomes three characters, so the body has 6 + 5 + 3 + 5 = 19 bytes, the
    // Content-Length expected below.
    std::string body = NaviBuildBody("t k");
    EXPECT_EQ(body, "token=t%20k&v=2.3.3");
    EXPECT_EQ(NaviBuildRequest("navi.example", "/navi.xml", body, "key1"),
              "POST /navi.xml HTTP/1.1\r\n"
              "Host: navi.example\r\n"
              "Connection: close\r\n"
              "Accept: text/html, text/xml, */*;\r\n"
              "User-Agent: Kestwin\r\n"
              "Content-Length: 19\r\n"
              "Content-type: application/x-www-form-urlencoded\r\n"
              "appId: key1\r\n"
              "\r\n"
              "token=t%20k&v=2.3.3");
}

TEST(NaviHttpTest, StatusAndRefusalCode) {
    EXPECT_EQ(NaviReplyStatus("HTTP/1.1 200 OK\r\n"), 200);
    // The status comes from the first line alone; the different number in the body must not
    // influence it.
    EXPECT_EQ(NaviReplyStatus("HTTP/1.0 401 Unauthorized\r\n\r\n<code>403</code>"), 401);
    EXPECT_EQ(NaviReplyStatus("XTTP/1.1 200 OK\r\n"), 0);
    EXPECT_EQ(NaviReplyStatus(""), 0);
    EXPECT_EQ(NaviReplyCode("...<code>403</code>"), 403);
    // An element without its closing tag counts as absent, so a number cut off in transit is not
    // taken for a code.
    EXPECT_EQ(NaviReplyCode("<code>401"), 0);
    EXPECT_EQ(NaviReplyCode("no code"), 0);
}

TEST(NaviHttpTest, NavigationTextIsTheNaviSpan) {
    EXPECT_EQ(NaviReplyText("HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\nxx<navi><server>1.2.3.4:5</server></navi>yy"),
              "<navi><server>1.2.3.4:5</server></navi>");
    // A reply cut off before the closing tag still yields everything from the opening tag on.
    EXPECT_EQ(NaviReplyText("HTTP/1.1 200 OK\r\n\r\n<navi><server>1.2.3.4:5</ser"), "<navi><server>1.2.3.4:5</ser");
    EXPECT_EQ(NaviReplyText("HTTP/1.1 200 OK\r\n\r\nnothing"), "");
}

TEST(NaviHttpTest, ChunkedBodyIsJoined) {
    // The sizes are hexadecimal: 6 for the opening tag, 1A (26) for the server element and 7 for
    // the closing tag.
    std::string reply =
        "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
        "6\r\n<navi>\r\n"
        "1A\r\n<server>1.2.3.4:5</server>\r\n"
        "7\r\n</navi>\r\n"
        "0\r\n\r\n";
    EXPECT_EQ(NaviReplyText(reply), "<navi><server>1.2.3.4:5</server></navi>");
}

// Every irregular body here still yields the chunk joined before the irregularity, except the
// oversized one, whose "abc" is what arrived of the chunk itself.
TEST(NaviHttpTest, DechunkingStopsAtBadOrShortInput) {
    struct Case {
        std::string body, out;
    } cases[] = {
        {"3\r\nabc\r\n2\r\nde\r\n0\r\n\r\n", "abcde"},
        {"3\r\nabc\r\n", "abc"},                     // no terminating chunk (reading stopped at </navi>)
        {"3\r\nabc\r\nzz\r\nde\r\n", "abc"},         // a line that is no size ends it
        {"3\r\nabc\r\n0123456789\r\nx\r\n", "abc"},  // more than 9 characters
        {"FFFFFFFFF\r\nabc", "abc"},                 // a size beyond the received bytes
        {"3\r\nabcX2\r\nde\r\n", "abc"},             // chunk not followed by CR LF
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(NaviDechunk(c.body), c.out) << c.body;
}

TEST(NaviHttpTest, UrlSplitting) {
    std::string host, path;
    int port = 0;
    // Asserted rather than expected, because the checks after it read the outputs this call fills
    // in.
    ASSERT_TRUE(NaviSplitUrl("http://nav.example.com/navi.xml", host, port, path));
    EXPECT_EQ(host, "nav.example.com");
    EXPECT_EQ(port, 80);
    EXPECT_EQ(path, "/navi.xml");
    ASSERT_TRUE(NaviSplitUrl("http://127.0.0.1:8123/navi.xml", host, port, path));
    EXPECT_EQ(host, "127.0.0.1");
    EXPECT_EQ(port, 8123);
    EXPECT_FALSE(NaviSplitUrl("http:///navi.xml", host, port, path));
    // 99999 passes the five-digit limit and fails only the range check, while the URL before it
    // fails for its empty host.
    EXPECT_FALSE(NaviSplitUrl("http://h:99999/navi.xml", host, port, path));
    EXPECT_FALSE(NaviSplitUrl("", host, port, path));
    EXPECT_TRUE(NaviIsDottedHost("10.0.0.1"));
    EXPECT_FALSE(NaviIsDottedHost("localhost"));
    EXPECT_FALSE(NaviIsDottedHost(""));
}

}  // namespace
