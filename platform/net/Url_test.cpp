/*
 * Pins how net::Url splits, checks, rebuilds and resolves addresses. Parsing gives an optional: a
 * valid address yields its parts and a text rebuilt from them, and an invalid one yields nothing
 * instead of a repaired address. Resolving starts from a parsed base, merges a reference into it
 * and may also give nothing. The tests share no state.
 */
#include "platform/net/Url.h"

#include <gtest/gtest.h>

namespace net {
namespace {

TEST(UrlTest, SplitsAnAddressIntoItsParts) {
    // Scheme and host come back in lower case because case carries no meaning there, while the
    // user info keeps its own; the doubled slash that starts the path must survive as well.
    auto url = Url::parse("HTTP://User:pw@Example.COM:8080//pallido/page?a&b=1#top");
    ASSERT_TRUE(url);
    EXPECT_EQ(url->scheme(), "http");
    EXPECT_EQ(url->userInfo(), "User:pw");
    EXPECT_EQ(url->host(), "example.com");
    EXPECT_EQ(url->port(), 8080);
    EXPECT_EQ(url->path(), "//pallido/page");
    EXPECT_EQ(url->query(), "a&b=1");
    EXPECT_EQ(url->fragment(), "top");
    EXPECT_EQ(url->str(), "http://User:pw@example.com:8080//pallido/page?a&b=1#top");
    EXPECT_EQ(url->withoutFragment(), "http://User:pw@example.com:8080//pallido/page?a&b=1");

    auto plain = Url::parse("https://h");
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->path(), "/");
    // port() tells only what the address states; effectivePort() falls back to the scheme's
    // default, 443 for https.
    EXPECT_FALSE(plain->port());
    EXPECT_EQ(plain->effectivePort(), 443);
    EXPECT_FALSE(plain->query());
    // A bare '?' gives a present but empty query, unlike the address above, which has none.
    EXPECT_EQ(Url::parse("http://h?")->query(), "");

    // Other schemes keep their text as written: the bridge address is matched by its prefix.
    auto bridge = Url::parse("kwjsbridge://PUBLIC_SERVICE?operationId=3");
    ASSERT_TRUE(bridge);
    EXPECT_EQ(bridge->host(), "PUBLIC_SERVICE");
    EXPECT_EQ(bridge->str(), "kwjsbridge://PUBLIC_SERVICE?operationId=3");
    EXPECT_EQ(Url::parse("telprompt:12345")->path(), "12345");
    // The brackets stay part of the host; without them the colons of the IPv6 address could not be
    // told from the one before port 81.
    EXPECT_EQ(Url::parse("http://[::1]:81/x")->host(), "[::1]");

    auto file = Url::fromFilePath("/tmp/a b/页.html");
    ASSERT_TRUE(file);
    EXPECT_EQ(file->str(), "file:///tmp/a%20b/%E9%A1%B5.html");
    EXPECT_EQ(file->filePath(), "/tmp/a b/页.html");
}

TEST(UrlTest, InvalidAddressesGiveNone) {
    for (const char* bad : {"",
                            "page.html",
                            "/abs/path",
                            "//host/x",
                            "1http://h/",
                            "ht tp://h/",
                            "http:///nohost",
                            "http:",
                            "http://h:port/",
                            "http://h:65536/",
                            "http://h:123456/",
                            "http://h/a b",
                            "http://h/\x01",
                            "http://h/页",
                            "http://h/%zz",
                            "http://h/%4",
                            "http://ho<st/",
                            "http://h/\"x",
                            "http://h\\x/",
                            "http://[::1/",
                            "http://h!@/x:1@",
                            "file:rel"}) {
        EXPECT_FALSE(Url::parse(bad)) << bad;
    }
}

TEST(UrlTest, ResolvesRelativeReferences) {
    // RFC 3986 section 5.4 examples, plus the server's double-slash paths.
    auto base = *Url::parse("http://a/b/c/d;p?q");
    struct Case {
        const char* ref;
        const char* want;
    };
    // A relative path replaces what follows the base's last slash, so "../g" on "/b/c/d;p" becomes
    // "/b/c/../g" and then "/b/g"; surplus ".." steps stop at the root. The list type is spelled
    // out because nested braces give the loop nothing to deduce from.
    for (auto [ref, want] : std::initializer_list<Case>{{"g", "http://a/b/c/g"},
                                                        {"./g", "http://a/b/c/g"},
                                                        {"g/", "http://a/b/c/g/"},
                                                        {"/g", "http://a/g"},
                                                        {"//g", "http://g/"},
                                                        {"?y", "http://a/b/c/d;p?y"},
                                                        {"g?y", "http://a/b/c/g?y"},
                                                        {"#s", "http://a/b/c/d;p?q#s"},
                                                        {"g#s", "http://a/b/c/g#s"},
                                                        {";x", "http://a/b/c/;x"},
                                                        {"", "http://a/b/c/d;p?q"},
                                                        {".", "http://a/b/c/"},
                                                        {"..", "http://a/b/"},
                                                        {"../g", "http://a/b/g"},
                                                        {"../..", "http://a/"},
                                                        {"../../../g", "http://a/g"},
                                                        {"/./g", "http://a/g"},
                                                        {"g.", "http://a/b/c/g."},
                                                        {"./../g", "http://a/b/g"},
                                                        {"g/../h", "http://a/b/c/h"},
                                                        {"https://other:8/x", "https://other:8/x"},
                                                        {"file:///etc/passwd", "file:///etc/passwd"}}) {
        auto got = base.resolve(ref);
        ASSERT_TRUE(got) << ref;
        EXPECT_EQ(got->str(), want) << ref;
    }
    auto server = *Url::parse("http://127.0.0.1:80//pallido/pqparentmobilenotification?parentnotification&tokenId=t");
    EXPECT_EQ(server.resolve("detail?id=2")->str(), "http://127.0.0.1:80//pallido/detail?id=2");
    EXPECT_FALSE(server.resolve("a b"));
    EXPECT_FALSE(server.resolve("http://h:99999/"));
    EXPECT_EQ(Url::parse("about:blank")->resolve("#x")->str(), "about:blank#x");
    // about:blank has no slash-separated path to merge with, so a relative page gives nothing,
    // though a fragment alone still applies.
    EXPECT_FALSE(Url::parse("about:blank")->resolve("page.html"));
}

}  // namespace
}  // namespace net
