// The stand-in navigation server seen from a plain HTTP client.
#include "standin/navigation/NavigationServer.h"

#include <gtest/gtest.h>
#include <httplib.h>

using standin::NavigationServer;

namespace {

// Each test gets its own server on a free port, so knobs and recorded requests don't carry over
// from one test to the next.
class NavigationServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server_.Start());
        server_.SetAppKey("key1");
        // The space and the slash travel escaped, so this token matches only if the server decodes
        // the form value.
        server_.AcceptToken("a b/c");
        server_.SetServer("127.0.0.1:9001");
        server_.SetUploadServer("127.0.0.1:9002");
    }

    // The result is empty when no reply came back, so tests assert it before they read the status
    // or body.
    httplib::Result Post(const std::string& appId, const std::string& body) {
        httplib::Client client("127.0.0.1", server_.Port());
        httplib::Headers headers{{"appId", appId}};
        return client.Post("/navi.xml", headers, body, "application/x-www-form-urlencoded");
    }

    NavigationServer server_;
};

TEST_F(NavigationServerTest, AcceptedTokenGetsTheDocument) {
    auto res = Post("key1", "token=a%20b%2Fc&v=2.3.3");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    // SetUp leaves the voice server and the location alone, so this also checks their default
    // texts.
    EXPECT_EQ(res->body,
              "<navi><server>127.0.0.1:9001</server><uploadServer>127.0.0.1:9002</uploadServer>"
              "<voipServer>127.0.0.1:1</voipServer><location>{\"configure\":1,\"conversationTypes\":"
              "[1,2,3],\"maxParticipant\":5,\"refreshInterval\":10,\"distanceFilter\":50}</location></navi>");
    auto requests = server_.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].token, "a b/c");
    EXPECT_EQ(requests[0].version, "2.3.3");
    EXPECT_EQ(requests[0].appId, "key1");
}

TEST_F(NavigationServerTest, RefusalsCarryTheirCode) {
    struct Case {
        std::string appId, body;
        int status;
        std::string body_expected;
    } cases[] = {
        {"key1", "token=other&v=2.3.3", 401, "<code>403</code>"},
        {"key1", "v=2.3.3", 401, "<code>403</code>"},
        {"key2", "token=a%20b%2Fc&v=2.3.3", 403, "<code>401</code>"},
    };
    for (const auto& c : cases) {
        auto res = Post(c.appId, c.body);
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, c.status) << c.body;
        EXPECT_EQ(res->body, c.body_expected) << c.body;
    }
    // The key and token here are good, which shows that a forced refusal comes before both checks.
    server_.ForceRefusal(403, 7);
    auto res = Post("key1", "token=a%20b%2Fc&v=2.3.3");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 403);
    EXPECT_EQ(res->body, "<code>7</code>");

    // Status 0 switches the forced refusal off; without it the next posts would still get 403.
    server_.ForceRefusal(0, 0);
    server_.AcceptAnyToken(true);
    res = Post("key1", "token=other&v=2.3.3");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    // Accepting any token still excludes an empty one.
    res = Post("key1", "token=&v=2.3.3");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 401);
}

TEST_F(NavigationServerTest, KnobsShapeTheReply) {
    server_.OmitElement("uploadServer");
    server_.OmitElement("location");
    server_.SetChunked(5);
    auto res = Post("key1", "token=a%20b%2Fc&v=2.3.3");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    EXPECT_EQ(res->get_header_value("Transfer-Encoding"), "chunked");
    // The client joins the chunks again: these 80 bytes arrive as 16 chunks of 5.
    EXPECT_EQ(res->body, "<navi><server>127.0.0.1:9001</server><voipServer>127.0.0.1:1</voipServer></navi>");

    server_.SetChunked(0);
    server_.ForceStatus(500);
    res = Post("key1", "token=a%20b%2Fc&v=2.3.3");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 500);
    // Counts both posts of this test, the one answered with 500 included.
    EXPECT_EQ(server_.RequestCount(), 2u);
}

TEST(PercentDecodeTest, DecodesEscapesAndKeepsMalformedOnes) {
    EXPECT_EQ(standin::PercentDecode("a%2Fb%20c+d"), "a/b c d");
    // A "%" with nothing after it is kept.
    EXPECT_EQ(standin::PercentDecode("100%"), "100%");
    // Here "zz" are no hex digits and "%4" is one digit short, so both stay as written.
    EXPECT_EQ(standin::PercentDecode("%zz%4"), "%zz%4");
}

}  // namespace
