/*
 * Drives the file store over real loopback sockets with hand-built HTTP requests and checks the
 * raw replies. Multipart and Get build a request, Exchange sends it on a connection of its own,
 * and StatusLine and Body take the reply apart. Each test starts its own store, so recorded
 * requests and write counts begin at zero. Within a test the order of the exchanges matters: later
 * checks index the recorded requests by arrival and count them all, so an added exchange shifts
 * those numbers.
 */
#include "standin/filestore/FileStoreServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace {

// Sends one request to the server and reads until it closes.
std::string Exchange(int port, const std::string& request) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
        close(fd);
        return "connect failed";
    }
    // MSG_NOSIGNAL turns a connection the server has already closed into a failed send; without it
    // SIGPIPE would end the test process.
    send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    std::string reply;
    char piece[4096];
    // The end of the reply is the server's close (recv returns 0), not its Content-Length, so cut
    // and dropped replies can be read too. Appending by length keeps NUL bytes.
    for (ssize_t got; (got = recv(fd, piece, sizeof piece, 0)) > 0;) reply.append(piece, static_cast<size_t>(got));
    close(fd);
    return reply;
}

std::string Multipart(const std::string& token, const std::string& key, const std::string& file) {
    // Holds the delimiter as it stands in the body, its two leading dashes included; the
    // Content-Type header names the boundary without them, hence substr(2) below.
    const std::string b = "----HYJA7712C1F664E4851AC95F3B87BEDACF0";
    std::string body = b + "\r\nContent-Disposition: form-data; name=\"token\"\r\n\r\n" + token + "\r\n" + b +
                       "\r\nContent-Disposition: form-data; name=\"key\"\r\n\r\n" + key + "\r\n" + b +
                       "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"" + key +
                       "\"\r\nContent-Type: image_jpeg\r\n\r\n" + file + "\r\n" + b + "--";
    return "POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: multipart/form-data; boundary=" + b.substr(2) +
           "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// `extra` must be whole header lines, each with its own CRLF, since the last CRLF here is the
// blank line that ends the head.
std::string Get(const std::string& path, const std::string& extra = "") {
    return "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + extra + "\r\n";
}

std::string StatusLine(const std::string& reply) { return reply.substr(0, reply.find("\r\n")); }
// Needs a reply with a complete head; the dropped request below is therefore compared as a raw
// string.
std::string Body(const std::string& reply) { return reply.substr(reply.find("\r\n\r\n") + 4); }

TEST(FileStoreServerTest, UploadNeedsAnAcceptedTokenAndStoresTheFileUnderItsKey) {
    standin::FileStoreServer store;
    ASSERT_TRUE(store.Start());
    store.AcceptToken("tok");
    // The explicit length, 15, carries the text past its NUL byte. The CRLF and dashes inside look
    // like the start of a delimiter, so a parser that stops at "\r\n--" alone would cut the file
    // short.
    const std::string file("bin\0ary\r\n--data", 15);

    EXPECT_EQ(StatusLine(Exchange(store.Port(), Multipart("bad", "k1", file))), "HTTP/1.1 401 Unauthorized");
    EXPECT_FALSE(store.File("k1"));

    EXPECT_EQ(StatusLine(Exchange(store.Port(), Multipart("tok", "k1", file))), "HTTP/1.1 200 OK");
    EXPECT_EQ(store.File("k1"), file);
    auto uploads = store.Uploads();
    // Refused uploads are recorded as well, in order of arrival: index 0 is the "bad" token, index
    // 1 the accepted one.
    ASSERT_EQ(uploads.size(), 2u);
    EXPECT_FALSE(uploads[0].accepted);
    EXPECT_TRUE(uploads[1].accepted);
    EXPECT_EQ(uploads[1].fileName, "k1");
    EXPECT_EQ(uploads[1].contentType, "image_jpeg");
}

TEST(FileStoreServerTest, DownloadsWholeRangedMissingAndCut) {
    standin::FileStoreServer store;
    ASSERT_TRUE(store.Start());
    store.PutFile("f", "0123456789");

    std::string whole = Exchange(store.Port(), Get("/f"));
    EXPECT_EQ(StatusLine(whole), "HTTP/1.1 200 OK");
    EXPECT_NE(whole.find("\r\nAccept-Ranges: bytes\r\n"), std::string::npos);
    EXPECT_EQ(Body(whole), "0123456789");

    std::string ranged = Exchange(store.Port(), Get("/f", "Range: bytes=4-\r\n"));
    EXPECT_EQ(StatusLine(ranged), "HTTP/1.1 206 Partial Content");
    // Offsets are inclusive: of 10 bytes, starting at 4 leaves 4 to 9, six bytes.
    EXPECT_NE(ranged.find("\r\nContent-Range: bytes 4-9/10\r\n"), std::string::npos);
    EXPECT_EQ(Body(ranged), "456789");

    EXPECT_EQ(StatusLine(Exchange(store.Port(), Get("/nothing"))), "HTTP/1.1 404 Not Found");
    // The last valid offset of a 10-byte file is 9, so 10 is the first start that can't be met.
    EXPECT_EQ(StatusLine(Exchange(store.Port(), Get("/f", "Range: bytes=10-\r\n"))),
              "HTTP/1.1 416 Range Not Satisfiable");

    store.SetIgnoreRange(true);
    EXPECT_EQ(Body(Exchange(store.Port(), Get("/f", "Range: bytes=4-\r\n"))), "0123456789");
    store.SetIgnoreRange(false);

    store.CutDownloadsAfter(3);
    std::string cut = Exchange(store.Port(), Get("/f"));
    // The head still promises 10 bytes while 3 arrive, which is how a client can tell a cut
    // download from a short file.
    EXPECT_NE(cut.find("Content-Length: 10\r\n"), std::string::npos);
    EXPECT_EQ(Body(cut), "012");
    store.CutDownloadsAfter(std::nullopt);

    store.DropNextRequests(1);
    EXPECT_EQ(Exchange(store.Port(), Get("/f")), "");
    EXPECT_EQ(Body(Exchange(store.Port(), Get("/f"))), "0123456789");

    // Eight requests: whole, ranged, missing, out of range, range ignored, cut, dropped and the
    // one after it. The dropped one is recorded but not answered, hence one reply fewer below.
    ASSERT_EQ(store.Downloads().size(), 8u);
    EXPECT_EQ(store.Downloads()[1].rangeStart, 4);
    // Seven answers, each head and body in one write on a socket without Nagle's delay.
    EXPECT_EQ(store.ReplyWrites(), 7u);
    EXPECT_EQ(store.DelayedReplyWrites(), 0u);
}

TEST(FileStoreServerTest, HeldDownloadsWaitForRelease) {
    standin::FileStoreServer store;
    ASSERT_TRUE(store.Start());
    store.PutFile("f", "abc");
    store.HoldDownloads(true);
    std::string reply;
    // Exchange blocks until the server closes, which a held download doesn't do before its
    // release, so it needs a thread of its own.
    std::thread client([&] { reply = Exchange(store.Port(), Get("/f")); });
    ASSERT_TRUE(store.WaitForDownloads(1, std::chrono::seconds(10)));
    store.ReleaseDownloads();
    // The join also makes `reply` readable here, as the client thread writes it.
    client.join();
    EXPECT_EQ(Body(reply), "abc");
}

}  // namespace
