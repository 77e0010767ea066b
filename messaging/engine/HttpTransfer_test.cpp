/*
 * Checks the text-building half of the transfer code without opening a socket. One test compares a
 * whole upload request with bytes spelled out by hand. The other runs download addresses through
 * SplitDownloadUrl and feeds one split result to BuildDownloadRequest, once from the start and
 * once as a resume. The comparisons are exact, so a changed header, header order or line ending
 * fails them.
 */
#include "messaging/engine/HttpTransfer.h"

#include <gtest/gtest.h>

#include <string>

using namespace Kestwin;

TEST(HttpTransferTest, UploadRequestBytes) {
    // The explicit length 3 keeps the zero byte in the middle; built from the bare literal, the
    // string would stop after its first byte.
    const std::string request = BuildUploadRequest("up.example", 8080, "TOK", "image_jpeg__KW-2026-12-14_5_1700000000",
                                                   "image_jpeg", std::string("\x01\x00\x02", 3));
    // The body is kept apart from the headers because its size is the expected Content-Length.
    const std::string body =
        "----HYJA7712C1F664E4851AC95F3B87BEDACF0\r\n"
        "Content-Disposition: form-data; name=\"token\"\r\n"
        "\r\n"
        "TOK\r\n"
        "----HYJA7712C1F664E4851AC95F3B87BEDACF0\r\n"
        "Content-Disposition: form-data; name=\"key\"\r\n"
        "\r\n"
        "image_jpeg__KW-2026-12-14_5_1700000000\r\n"
        "----HYJA7712C1F664E4851AC95F3B87BEDACF0\r\n"
        "Content-Disposition: form-data; name=\"file\"; filename=\"image_jpeg__KW-2026-12-14_5_1700000000\"\r\n"
        "Content-Type: image_jpeg\r\n"
        "\r\n" +
        std::string("\x01\x00\x02", 3) + "\r\n----HYJA7712C1F664E4851AC95F3B87BEDACF0--";
    const std::string expected =
        "POST / HTTP/1.1\r\n"
        "Host: up.example:8080\r\n"
        "Content-Type: multipart/form-data; boundary=--HYJA7712C1F664E4851AC95F3B87BEDACF0\r\n"
        "Content-Length: " +
        std::to_string(body.size()) + "\r\n\r\n" + body;
    EXPECT_EQ(request, expected);
    // 2 for the line break, 39 for the delimiter and 2 for the final dashes make 43.
    EXPECT_EQ(std::string("\r\n----HYJA7712C1F664E4851AC95F3B87BEDACF0--").size(), kUploadClosingLength);
}

TEST(HttpTransferTest, DownloadAddressAndRequest) {
    struct Case {
        std::string url;
        bool ok;
        std::string host;
        int port;
        std::string path;
    } cases[] = {
        {"http://files.example/a/b.jpg?x=1", true, "files.example", 80, "/a/b.jpg?x=1"},
        {"https://files.example:8443/k", true, "files.example", 8443, "/k"},
        {"http://127.0.0.1:9000", true, "127.0.0.1", 9000, "/"},
        {"http://files.example", true, "files.example", 80, "/"},
        {"http:///x", true, "x", 80, "/"},
        {"http://:80/x", false, "", 0, ""},
        {"http://h:0/x", false, "", 0, ""},
        {"http://h:99999/x", false, "", 0, ""},
        {"short", false, "", 0, ""},
        {"http://" + std::string(254, 'h') + "/x", false, "", 0, ""},
    };
    for (const auto& c : cases) {
        DownloadTarget target;
        EXPECT_EQ(SplitDownloadUrl(c.url, target), c.ok) << c.url;
        // Rejected addresses stop here, so the host, port and path in their rows are only fillers.
        if (!c.ok) continue;
        EXPECT_EQ(target.host, c.host) << c.url;
        EXPECT_EQ(target.port, c.port) << c.url;
        EXPECT_EQ(target.path, c.path) << c.url;
    }

    DownloadTarget target;
    ASSERT_TRUE(SplitDownloadUrl("http://h:81/k.jpg", target));
    // The Host line carries no port although the target's is 81; the upload request does name its
    // port.
    const std::string common =
        "GET /k.jpg HTTP/1.1\r\n"
        "Host: h\r\n"
        "Connection: keep-alive\r\n"
        "Accept: text/html,application/xhtml+xml,application/xml;q=0.9,image/webp,*/*;q=0.8\r\n"
        "User-Agent: Mozilla/5.0 (Macintosh; Intel Mac OS X 10_9_3) AppleWebKit/537.36 (KHTML, like Gecko) "
        "Chrome/35.0.1916.153 Safari/537.36\r\n"
        "Accept-Encoding: gzip,deflate,sdch\r\n"
        "Accept-Language: zh-CN,zh;q=0.8\r\n";
    EXPECT_EQ(BuildDownloadRequest(target, 0), common + "\r\n");
    // Offset 1000 asks for everything from the byte at index 1000, the first one after 1000 bytes
    // already held.
    EXPECT_EQ(BuildDownloadRequest(target, 1000), common + "Range: bytes=1000-\r\n\r\n");
}
