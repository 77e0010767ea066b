// The frame writers against byte sequences worked out by hand from the protocol.
#include "messaging/wire/CKmtpPackage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "messaging/wire/CKmtpConnect.h"
#include "messaging/wire/CKmtpPublish.h"
#include "messaging/wire/CKmtpPublishAck.h"
#include "messaging/wire/CKmtpQuery.h"
#include "messaging/wire/CKmtpSimpleAck.h"
#include "messaging/wire/ICallback.h"
#include "messaging/wire/Md5.h"

using namespace Kestwin;

namespace {

using Bytes = std::vector<uint8_t>;

// Copies the bytes, so the result stays valid after the package is gone.
Bytes FrameBytes(const CKmtpPackage& p) { return Bytes(p.Data(), p.Data() + p.Length()); }

// Expected bodies are written in plain bytes and scrambled here. The scrambling is an XOR by
// position, so applying it again to a received body gives the plain bytes back.
Bytes Scrambled(Bytes body) {
    KmtpScrambleBody(body.data(), body.size());
    return body;
}

Bytes Concat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Lets a test check that a frame hands back the very callback it was given; its methods are not
// expected to run.
struct NullCallback : ICallback {
    void OnData(const unsigned char*, size_t) override {}
    void OnResult(int, const char*) override {}
};

}  // namespace

// A zero entry would leave its body bytes unscrambled on the wire, as XOR with 0 changes nothing.
TEST(KmtpCodec, ScrambleTableIsEightDistinctNonZeroBytes) {
    for (size_t i = 0; i < kKmtpScrambleTable.size(); ++i) {
        EXPECT_NE(kKmtpScrambleTable[i], 0);
        for (size_t j = i + 1; j < kKmtpScrambleTable.size(); ++j)
            EXPECT_NE(kKmtpScrambleTable[i], kKmtpScrambleTable[j]);
    }
}

// Lengths are split into groups of seven bits, lowest first, with 0x80 set on a byte when another
// follows. The cases sit on both sides of each change in size: 127 fits one byte, 128 becomes 80
// 01, and 16384 needs three.
TEST(KmtpCodec, LengthEncoding) {
    struct Case {
        uint32_t value;
        Bytes bytes;
    };
    const Case cases[] = {
        {0, {0x00}},
        {2, {0x02}},
        {127, {0x7F}},
        {128, {0x80, 0x01}},
        {16383, {0xFF, 0x7F}},
        {16384, {0x80, 0x80, 0x01}},
        {kKmtpMaxBodyLength, {0x80, 0x80, 0x80, 0x10}},
    };
    for (const Case& c : cases) {
        uint8_t out[kKmtpMaxLengthBytes];
        size_t n = KmtpEncodeLength(c.value, out);
        EXPECT_EQ(Bytes(out, out + n), c.bytes) << c.value;
    }
    // One above the bound yields a count of 0, the encoder's sign of refusal, rather than a
    // truncated length.
    uint8_t out[kKmtpMaxLengthBytes];
    EXPECT_EQ(KmtpEncodeLength(kKmtpMaxBodyLength + 1, out), 0u);
}

TEST(KmtpCodec, CheckByteIsHeaderXorLengthBytes) {
    const uint8_t length[] = {0x80, 0x01};
    EXPECT_EQ(KmtpCheckByte(0x32, length, 2), 0x32 ^ 0x80 ^ 0x01);
    EXPECT_EQ(KmtpCheckByte(0xC0, length, 0), 0xC0);
}

TEST(KmtpCodec, BufferGrowsToTheNeedPlusSlackAndRefusesOverlongStrings) {
    KmtpBuffer b;
    EXPECT_EQ(b.Capacity(), 2048u);
    std::string big(3000, 'x');
    ASSERT_TRUE(b.PutBytes(big.data(), big.size()));
    // 3000 bytes do not fit the first 2048, so the buffer grows to the 3000 needed plus 1024 of
    // slack.
    EXPECT_EQ(b.Capacity(), 3000u + 1024u);
    // Offset 2999 leaves room for one byte of the 3000 written, so two are refused. The refusal
    // does not fail the buffer, which is why the next call succeeds.
    EXPECT_FALSE(b.Overwrite(2999, "ab", 2));  // runs past what was written
    EXPECT_TRUE(b.Overwrite(2998, "ab", 2));

    KmtpBuffer s;
    // 65536 is one more than a u16 length can state.
    EXPECT_FALSE(s.PutString(std::string(65536, 'y')));
    EXPECT_TRUE(s.Failed());
    EXPECT_FALSE(s.PutByte(1));  // a failed buffer takes nothing more
    EXPECT_EQ(s.Length(), 0u);

    // With a limit of 20 there is no room for slack, so growth from 16 stops at exactly 20 and the
    // next byte is refused.
    KmtpBuffer limited(16, 20);
    EXPECT_TRUE(limited.PutBytes(big.data(), 20));
    EXPECT_FALSE(limited.PutByte(0));
}

TEST(KmtpWriters, ConnectGoldenBytes) {
    CKmtpConnect connect("com.x.app", "dev1", "k1", "t1", 2, true);
    // In order: the protocol name behind its length, version 3, flags E4, keep-alive 0A 00, client
    // id, will topic, will message, user name and password. The device information is empty here,
    // hence the two dashes together in the will message.
    const Bytes body = {0x00, 0x06, 0x4b, 0x77, 0x69, 0x6e, 0x65, 0x74, 0x03, 0xe4, 0x0a, 0x00, 0x00,
                        0x04, 0x64, 0x65, 0x76, 0x31, 0x00, 0x09, 0x63, 0x6f, 0x6d, 0x2e, 0x78, 0x2e,
                        0x61, 0x70, 0x70, 0x00, 0x0a, 0x69, 0x4f, 0x53, 0x2d, 0x2d, 0x32, 0x2e, 0x33,
                        0x2e, 0x33, 0x00, 0x02, 0x6b, 0x31, 0x00, 0x02, 0x74, 0x31};
    ASSERT_EQ(body.size(), 49u);
    EXPECT_TRUE(connect.Complete());
    // The body's 49 bytes are length 0x31, and 0x14 ^ 0x31 gives the check byte 0x25.
    EXPECT_EQ(FrameBytes(connect), Concat({0x14, 0x25, 0x31}, Scrambled(body)));
    EXPECT_EQ(connect.Callback(), nullptr);
}

TEST(KmtpWriters, ConnectFlagsAndOptionalFields) {
    // Without user name, password and will topic only the client id follows the
    // keep-alive, and only the will QoS and retain bits remain.
    CKmtpConnect bare("", "Kestwinzed", "", "", 2, true);
    Bytes frame = FrameBytes(bare);
    // Skips header, check byte and length. Three bytes is right only while the body is under 128
    // bytes, when its length takes a single byte.
    Bytes body(frame.begin() + 3, frame.end());
    KmtpScrambleBody(body.data(), body.size());
    // The flags are at offset 9, behind the 2-byte name length, the 6-byte name and the version.
    EXPECT_EQ(body[9], 0x24);
    EXPECT_EQ(body.size(), 12u + 2u + 10u);

    CKmtpConnect withInfo("app", "d", "", "", 0, false, "Apple|x|8.0|WIFI|c");
    frame = FrameBytes(withInfo);
    EXPECT_EQ(frame[0], 0x10);
    body.assign(frame.begin() + 3, frame.end());
    KmtpScrambleBody(body.data(), body.size());
    EXPECT_EQ(body[9], 0x04);
    const std::string will = "iOS-Apple|x|8.0|WIFI|c-2.3.3";
    // The will message ends the body only because user name and password are empty.
    EXPECT_EQ(std::string(body.end() - will.size(), body.end()), will);
    EXPECT_EQ(KmtpMakeWillMessage(""), "iOS--2.3.3");
}

TEST(KmtpWriters, PublishTagGoldenBytes) {
    // The hash input is the first 14 of the body's 22 bytes: the zeroed tag, the topic's length
    // and four letters of the topic. Characters 16 to 23 of the digest, 93196132, are the text
    // that opens the body below.
    EXPECT_EQ(Md5Hex(Bytes{0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x06, 'p', 'p', 'M', 's'}.data(), 14),
              "e25dfae7d42336c593196132fbf479ab");
    NullCallback cb;
    CKmtpPublish publish(1, nullptr, 0, "ppMsgP", "u2", 1, &cb);
    const Bytes body = {0x39, 0x33, 0x31, 0x39, 0x36, 0x31, 0x33, 0x32, 0x00, 0x06, 0x70,
                        0x70, 0x4d, 0x73, 0x67, 0x50, 0x00, 0x02, 0x75, 0x32, 0x00, 0x01};
    EXPECT_EQ(FrameBytes(publish), Concat({0x32, 0x24, 0x16}, Scrambled(body)));
    EXPECT_EQ(publish.Callback(), &cb);

    // QUERY is the same frame with its own type.
    CKmtpQuery query(1, nullptr, 0, "ppMsgP", "u2", 1, &cb);
    EXPECT_EQ(FrameBytes(query), Concat({0x52, 0x44, 0x16}, Scrambled(body)));
    EXPECT_EQ(query.Callback(), &cb);
}

// Each body has 15 bytes before the payload. With 9 payload bytes the body is 24 long and 16 are
// hashed, so a and b, which differ in the last byte alone, share a tag. The tenth byte of c moves
// one more payload byte under the hash and changes it.
TEST(KmtpWriters, TagLeavesTheLastEightBodyBytesOut) {
    const Bytes a = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    const Bytes b = {1, 2, 3, 4, 5, 6, 7, 8, 0xFF};
    const Bytes c = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    CKmtpPublish pa(7, a.data(), a.size(), "t", "", 0, nullptr);
    CKmtpPublish pb(7, b.data(), b.size(), "t", "", 0, nullptr);
    CKmtpPublish pc(7, c.data(), c.size(), "t", "", 0, nullptr);
    Bytes fa = FrameBytes(pa), fb = FrameBytes(pb), fc = FrameBytes(pc);
    EXPECT_TRUE(std::equal(fa.begin(), fa.begin() + 11, fb.begin()));  // header + tag
    EXPECT_FALSE(std::equal(fa.begin() + 3, fa.begin() + 11, fc.begin() + 3));
    // The header byte carries the QoS; QoS above 3 is written as 0.
    EXPECT_EQ(fa[0], 0x30);
    CKmtpPublish big(1, nullptr, 0, "t", "", 5, nullptr);
    EXPECT_EQ(big.Data()[0], 0x30);
}

// The u16 goes high byte first, and the check byte is the header XOR 2, as 0x70 gives 0x72. The
// ping has no body, so its length is 0 and its check byte equals its header.
TEST(KmtpWriters, FiveByteFramesAndPing) {
    CKmtpSimpleAck<KMTP_QUERYCON> querycon(0x1234);
    EXPECT_EQ(FrameBytes(querycon), Concat({0x70, 0x72, 0x02}, Scrambled({0x12, 0x34})));
    CKmtpSimpleAck<KMTP_DISCONNECT> disconnect(2);
    EXPECT_EQ(FrameBytes(disconnect), Concat({0xE0, 0xE2, 0x02}, Scrambled({0x00, 0x02})));
    EXPECT_EQ(Bytes(kKmtpPingRequest.begin(), kKmtpPingRequest.end()), (Bytes{0xC0, 0xC0, 0x00}));

    CKmtpPublishAck puback(0xBEEF);
    EXPECT_EQ(FrameBytes(puback), Concat({0x40, 0x42, 0x02}, Scrambled({0xBE, 0xEF})));
}

TEST(KmtpWriters, LongBodiesGetMultiByteLengthsAndOversizeFramesAreIncomplete) {
    Bytes payload(5000, 0xAB);
    CKmtpPublish publish(3, payload.data(), payload.size(), "topic", "target", 1, nullptr);
    ASSERT_TRUE(publish.Complete());
    // Tag, topic and target id with their 2-byte lengths, message id and payload: 5025 bytes in
    // all, which takes a two-byte length.
    size_t body = 8 + 2 + 5 + 2 + 6 + 2 + payload.size();
    uint8_t len[kKmtpMaxLengthBytes];
    ASSERT_EQ(KmtpEncodeLength(static_cast<uint32_t>(body), len), 2u);
    EXPECT_EQ(publish.Length(), 1 + 1 + 2 + body);
    EXPECT_EQ(publish.Data()[1], KmtpCheckByte(0x32, len, 2));

    // The payload alone fills the allowed body, so the tag and the other fields push it over the
    // limit. The long topic below fails earlier, on its u16 length.
    Bytes huge(kKmtpMaxBodyLength, 0);
    CKmtpPublish tooBig(3, huge.data(), huge.size(), "topic", "", 1, nullptr);
    EXPECT_FALSE(tooBig.Complete());
    CKmtpQuery longTopic(3, nullptr, 0, std::string(70000, 't'), "", 1, nullptr);
    EXPECT_FALSE(longTopic.Complete());
}
