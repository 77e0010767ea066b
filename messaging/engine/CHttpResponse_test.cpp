/*
 * Checks the reply parser by feeding it literal HTTP replies, whole or in pieces, and reading back
 * status, headers, total length, body and fault. One helper cuts a reply into pieces and another
 * copies the received body out for comparison. Each reply fed to a response gets a new object, so
 * no parsing state carries over between cases. The last test covers ParseUploadReply, a free
 * function that takes its text in one call.
 */
#include "messaging/engine/CHttpResponse.h"

#include <gtest/gtest.h>

#include <string>

using Kestwin::CHttpResponse;

namespace {

// The pointer is into text's own storage, so the string must outlive its use and stay unchanged
// meanwhile.
const unsigned char* ResponseBytes(const std::string& text) {
    return reinterpret_cast<const unsigned char*>(text.data());
}

// The last piece is cut to what is left: 16 bytes in pieces of 7 go in as 7, 7 and 2. piece must
// not be 0, or the loop would never advance.
void FeedInPieces(CHttpResponse& response, const std::string& reply, size_t piece) {
    for (size_t at = 0; at < reply.size(); at += piece)
        response.Feed(ResponseBytes(reply) + at, std::min(piece, reply.size() - at));
}

// Copies by count, not up to a zero byte. Body() is null after a fault, so call this only once the
// body is known to be complete.
std::string BodyOf(const CHttpResponse& response) {
    return std::string(reinterpret_cast<const char*>(response.Body()), static_cast<size_t>(response.Received()));
}

}  // namespace

TEST(CHttpResponseTest, ReplySplitAtEveryByteGivesTheSameResult) {
    const std::string reply =
        "HTTP/1.1 200 OK\r\nContent-Length: 10\r\nAccept-Ranges: bytes\r\nX-Empty:\r\n\r\n0123456789";
    // Size 1 separates every CR from its LF; the largest size delivers header and body in one
    // call.
    for (size_t piece = 1; piece <= reply.size(); ++piece) {
        CHttpResponse response;
        FeedInPieces(response, reply, piece);
        // Stops the test here on failure, before an incomplete body is read below.
        ASSERT_TRUE(response.BodyComplete()) << "piece " << piece;
        EXPECT_EQ(response.Status(), 200);
        EXPECT_EQ(response.TotalLength(), 10);
        EXPECT_EQ(BodyOf(response), "0123456789");
        EXPECT_STREQ(response.Header("Accept-Ranges"), "bytes");
        // A value that would start past its line end is empty, not the next line.
        EXPECT_STREQ(response.Header("X-Empty"), "");
        EXPECT_EQ(response.Header("accept-ranges"), nullptr);  // names compare exactly
    }
}

TEST(CHttpResponseTest, ResumedBytesAreUsedOnlyWhenTheReplyContinuesThem) {
    const std::string kept = "01234";
    struct Case {
        const char* name;
        std::string reply;
        bool complete;
        CHttpResponse::Fault fault;
        std::string body;
    } cases[] = {
        {"206 continuing at the offset",
         "HTTP/1.1 206 Partial\r\nContent-Range: bytes 5-9/10\r\nContent-Length: 5\r\n\r\n56789", true,
         CHttpResponse::Fault::None, "0123456789"},
        // A server that ignores the range sends everything: the kept bytes are dropped.
        {"200 to a ranged request", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabcdefghij", true,
         CHttpResponse::Fault::None, "abcdefghij"},
        {"200 with a total smaller than the kept bytes", "HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\nabc", true,
         CHttpResponse::Fault::None, "abc"},
        {"206 from another offset", "HTTP/1.1 206 Partial\r\nContent-Range: bytes 2-9/10\r\n\r\n23456789", false,
         CHttpResponse::Fault::RangeMismatch, ""},
        {"206 with a total smaller than the kept bytes", "HTTP/1.1 206 Partial\r\nContent-Range: bytes 5-5/3\r\n\r\nx",
         false, CHttpResponse::Fault::RangeMismatch, ""},
        {"206 without a range", "HTTP/1.1 206 Partial\r\nContent-Length: 5\r\n\r\n56789", false,
         CHttpResponse::Fault::RangeMismatch, ""},
    };
    for (const auto& c : cases) {
        // Five bytes are already held, so a 206 has to start at offset 5: "bytes 5-9/10" adds five
        // more for a total of 10, though its Content-Length is only 5.
        CHttpResponse response(ResponseBytes(kept), kept.size());
        // The first piece of 7 ends inside the version, at "HTTP/1.", so resuming is tested on
        // split input too.
        FeedInPieces(response, c.reply, 7);
        EXPECT_EQ(response.BodyComplete(), c.complete) << c.name;
        EXPECT_EQ(response.GetFault(), c.fault) << c.name;
        if (c.complete) {
            EXPECT_EQ(BodyOf(response), c.body) << c.name;
        }
        // After a mismatch not even the kept bytes may be readable as a body.
        if (c.fault != CHttpResponse::Fault::None) {
            EXPECT_EQ(response.Body(), nullptr) << c.name;
        }
    }
}

TEST(CHttpResponseTest, SizesFromTheReplyAreBounded) {
    {
        CHttpResponse response;
        // This number fits in 64 bits, so it is parsed and then refused for its size, unlike the
        // longer one in the next block.
        std::string reply = "HTTP/1.1 200 OK\r\nContent-Length: 999999999999\r\n\r\n";
        response.Feed(ResponseBytes(reply), reply.size());
        EXPECT_EQ(response.GetFault(), CHttpResponse::Fault::TooLarge);
        EXPECT_EQ(response.Body(), nullptr);
    }
    {
        // More digits than a 64-bit number holds: no length at all.
        CHttpResponse response;
        std::string reply = "HTTP/1.1 200 OK\r\nContent-Length: 99999999999999999999999\r\n\r\n";
        response.Feed(ResponseBytes(reply), reply.size());
        EXPECT_EQ(response.TotalLength(), 0);
    }
    {
        // A header block of 4097 bytes or more never completes.
        CHttpResponse response;
        // The status line takes 17 bytes and "X: " 3, so the block is past the limit before
        // Content-Length is reached.
        std::string reply = "HTTP/1.1 200 OK\r\nX: " + std::string(4100, 'a') + "\r\nContent-Length: 1\r\n\r\nz";
        FeedInPieces(response, reply, 4096);
        EXPECT_FALSE(response.HeaderComplete());
        // The status is available from its own line, without waiting for the end of the block.
        EXPECT_EQ(response.Status(), 200);
    }
    {
        // Body bytes beyond the header buffer in the same piece are kept, and bytes
        // past the total are ignored.
        CHttpResponse response;
        std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 4000\r\n\r\n";
        // Twenty bytes cover the 17-byte status line and "Con", so the second piece starts inside
        // a header name.
        std::string first = head.substr(0, 20);
        response.Feed(ResponseBytes(first), first.size());
        std::string rest = head.substr(20) + std::string(4000, 'b') + "EXTRA";
        response.Feed(ResponseBytes(rest), rest.size());
        ASSERT_TRUE(response.BodyComplete());
        EXPECT_EQ(BodyOf(response), std::string(4000, 'b'));
        // Index 4000 is one past the body: the zero there ends it like a C string and shows that
        // the E of "EXTRA" was not written.
        EXPECT_EQ(response.Body()[4000], 0);
    }
}

TEST(CHttpResponseTest, StatusAndLengthRules) {
    struct Case {
        std::string reply;
        int status;
        // A blank line completes the header even without a status code, but not when the reply
        // fails to start with "HTTP".
        bool headerComplete;
        // 0 means that no total is known. A "*" in Content-Range gives 0 even beside a
        // Content-Length of 2, and a length counts only once the header is complete.
        int64_t total;
    } cases[] = {
        {"HTTP/1.1 404 Not Found\r\nContent-Length: 3\r\n\r\nabc", 404, true, 3},
        {"HTTP/1.1 200 OK\r\n\r\n", 200, true, 0},
        {"HTTP/1.1 206 P\r\nContent-Range: bytes 0-1/*\r\nContent-Length: 2\r\n\r\nab", 206, true, 0},
        {"HTTP/1.1\r\n\r\n", 0, true, 0},
        {"XTTP/1.1 200 OK\r\nContent-Length: 1\r\n\r\na", 0, false, 0},
        {"HTTP/1.1 200 OK\r\nContent-Length: 5\r\n", 200, false, 0},
    };
    for (const auto& c : cases) {
        CHttpResponse response;
        response.Feed(ResponseBytes(c.reply), c.reply.size());
        EXPECT_EQ(response.Status(), c.status) << c.reply;
        EXPECT_EQ(response.HeaderComplete(), c.headerComplete) << c.reply;
        EXPECT_EQ(response.TotalLength(), c.total) << c.reply;
    }
}

TEST(CHttpResponseTest, UploadReplyStatusAndReason) {
    struct Case {
        std::string reply;
        // 0 stands for a code that is absent or too large for the number; in the latter case the
        // reason is still read.
        int status;
        // Runs to the line end, inner spaces included, and needs no blank line after it.
        std::string reason;
    } cases[] = {
        {"HTTP/1.1 200 OK\r\n\r\n{}", 200, "OK"},
        {"HTTP/1.1 401 Unauthorized\r\nContent-Length: 0\r\n\r\n", 401, "Unauthorized"},
        {"HTTP/1.1 500 Internal Server Error\r\n", 500, "Internal Server Error"},
        {"HTTP/1.1 403\r\n", 403, ""},
        {"HTTP/1.1\r\n", 0, ""},
        {"garbage", 0, ""},
        {"HTTP/1.1 99999999999999999999 x\r\n", 0, "x"},
    };
    for (const auto& c : cases) {
        auto parsed = Kestwin::ParseUploadReply(c.reply.data(), c.reply.size());
        EXPECT_EQ(parsed.status, c.status) << c.reply;
        EXPECT_EQ(parsed.reason, c.reason) << c.reply;
    }
}
