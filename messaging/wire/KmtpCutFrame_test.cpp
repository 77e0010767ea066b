// Cutting frames out of the received byte stream, and reading their fields.
#include "messaging/wire/KmtpCutFrame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "messaging/wire/CKmtpConnect.h"
#include "messaging/wire/CKmtpPackage.h"
#include "messaging/wire/CKmtpPublish.h"
#include "messaging/wire/KmtpReader.h"

using namespace Kestwin;

namespace {

using Bytes = std::vector<uint8_t>;

// A frame as the server writes it: body given unscrambled.
Bytes ServerFrame(uint8_t header, const Bytes& body) {
    KmtpBuffer b(body.size() + 1), frame;
    b.PutBytes(body.data(), body.size());
    EXPECT_TRUE(KmtpWriteFrame(header, b, frame));
    return Bytes(frame.Data(), frame.Data() + frame.Length());
}

struct Cut {
    uint8_t type;
    uint8_t qos;
    Bytes body;  // unscrambled
};

// Feeds the chunks one after another, cutting after each as a socket does.
std::vector<Cut> Feed(const std::vector<Bytes>& chunks, std::vector<uint16_t>* partialIds = nullptr,
                      std::vector<KmtpCutError>* errors = nullptr) {
    KwRingBuffer ring;
    std::unique_ptr<KmtpFrame> partial;
    std::vector<Cut> out;
    for (const Bytes& chunk : chunks) {
        if (chunk.empty()) continue;  // a socket never hands over an empty chunk
        EXPECT_TRUE(ring.Write(chunk.data(), chunk.size()));
        for (;;) {
            KmtpCutResult r = KmtpCutFrame(ring, partial);
            if (r.partialAckId && partialIds) partialIds->push_back(r.partialAckId);
            if (r.error != KmtpCutError::None && errors) errors->push_back(r.error);
            if (!r.frame) break;
            r.frame->Unscramble();
            out.push_back({r.frame->type, r.frame->qos, r.frame->body});
        }
    }
    return out;
}

Bytes Join(const std::vector<Bytes>& parts) {
    Bytes all;
    for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

}  // namespace

TEST(KmtpCutFrame, ReassemblesFramesSplitAtEveryBytePosition) {
    Bytes payload(300, 0);
    for (size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<uint8_t>(i * 7);
    CKmtpPublish publish(9, payload.data(), payload.size(), "s_msg", "u1", 1, nullptr);  // 2-byte length
    const Bytes pubackBody = {0x00, 0x09, 0x5F, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x07};
    const Bytes stream = Join({ServerFrame(0x20, {0x00, 0x00, 0x00, 0x02, 'u', '1'}),
                               Bytes(publish.Data(), publish.Data() + publish.Length()),
                               ServerFrame(0x40, pubackBody),
                               {0xD0, 0xD0, 0x00}});
    const std::vector<uint8_t> types = {KMTP_CONNACK, KMTP_PUBLISH, KMTP_PUBACK, KMTP_PINGRESP};

    auto check = [&](const std::vector<Cut>& cuts, const std::string& what) {
        ASSERT_EQ(cuts.size(), types.size()) << what;
        for (size_t i = 0; i < types.size(); ++i) EXPECT_EQ(cuts[i].type, types[i]) << what;
        EXPECT_EQ(cuts[1].qos, 1) << what;
        EXPECT_EQ(cuts[2].body, pubackBody) << what;
        EXPECT_EQ(Bytes(cuts[1].body.end() - 300, cuts[1].body.end()), payload) << what;
        EXPECT_TRUE(cuts[3].body.empty()) << what;
    };

    for (size_t at = 0; at <= stream.size(); ++at)
        check(Feed({Bytes(stream.begin(), stream.begin() + at), Bytes(stream.begin() + at, stream.end())}),
              "split at " + std::to_string(at));

    std::vector<Bytes> single;
    for (uint8_t b : stream) single.push_back({b});
    check(Feed(single), "one byte per read");
}

TEST(KmtpCutFrame, CheckByteMismatchDropsEverythingBufferedThenResynchronises) {
    Bytes bad = ServerFrame(0x40, {0x00, 0x01, 0, 0, 0, 0, 0, 0, 0, 0});
    bad[1] ^= 0x01;
    const Bytes good = ServerFrame(0x40, {0x00, 0x02, 0, 0, 0, 0, 0, 0, 0, 0});
    std::vector<KmtpCutError> errors;
    auto cuts = Feed({Join({bad, good}), good}, nullptr, &errors);
    ASSERT_EQ(cuts.size(), 1u);  // the good frame in the same read is lost too
    EXPECT_EQ(cuts[0].body[1], 0x02);
    EXPECT_EQ(errors, std::vector<KmtpCutError>{KmtpCutError::CheckMismatch});

    // A length written in more bytes than needed does not re-encode to its check byte.
    Bytes padded = {0x30, 0x30 ^ 0x81 ^ 0x00, 0x81, 0x00, 0xAA};
    errors.clear();
    EXPECT_TRUE(Feed({padded}, nullptr, &errors).empty());
    EXPECT_EQ(errors, std::vector<KmtpCutError>{KmtpCutError::CheckMismatch});
}

TEST(KmtpCutFrame, ReportsTheIdOfAnAcknowledgementArrivingInParts) {
    const Bytes queryack = ServerFrame(0x62, {0x12, 0x34, 0, 0, 0, 1, 0, 0, 'p', 'a', 'y'});
    struct Case {
        size_t firstChunk;
        std::vector<uint16_t> ids;
    };
    // Header is three bytes: the id is known once two body bytes are in the first part.
    for (const Case& c : {Case{4, {}}, Case{5, {0x1234}}, Case{9, {0x1234}}}) {
        std::vector<uint16_t> ids;
        auto cuts = Feed({Bytes(queryack.begin(), queryack.begin() + c.firstChunk),
                          Bytes(queryack.begin() + c.firstChunk, queryack.end())},
                         &ids);
        EXPECT_EQ(ids, c.ids) << c.firstChunk;
        ASSERT_EQ(cuts.size(), 1u);
        EXPECT_EQ(cuts[0].type, KMTP_QUERYACK);
    }
    // Other types arriving in parts report nothing.
    const Bytes publish = ServerFrame(0x30, Bytes(20, 1));
    std::vector<uint16_t> ids;
    Feed({Bytes(publish.begin(), publish.begin() + 8), Bytes(publish.begin() + 8, publish.end())}, &ids);
    EXPECT_TRUE(ids.empty());
}

TEST(KmtpCutFrame, RefusesOversizeLengthsBeforeAllocating) {
    uint8_t len[kKmtpMaxLengthBytes];
    size_t n = KmtpEncodeLength(kKmtpMaxBodyLength, len);
    Bytes atLimit = {0x30, KmtpCheckByte(0x30, len, n)};
    atLimit.insert(atLimit.end(), len, len + n);

    // Five length bytes; a four-byte length above the bound (with a matching check byte).
    const Bytes fiveBytes = {0x30, 0x30, 0x80, 0x80, 0x80, 0x80, 0x01, 0xAA};
    const Bytes overBound = {0x30, 0x30 ^ 0x81 ^ 0x80 ^ 0x80 ^ 0x10, 0x81, 0x80, 0x80, 0x10, 0xAA};
    for (const Bytes& stream : {fiveBytes, overBound}) {
        KwRingBuffer ring;
        std::unique_ptr<KmtpFrame> partial;
        ring.Write(stream.data(), stream.size());
        KmtpCutResult r = KmtpCutFrame(ring, partial);
        EXPECT_EQ(r.error, KmtpCutError::Oversize);
        EXPECT_EQ(r.frame, nullptr);
        EXPECT_EQ(partial, nullptr);
        EXPECT_EQ(ring.Size(), 0u);
    }

    // The bound itself is accepted, and only reserves a modest amount up front.
    KwRingBuffer ring;
    std::unique_ptr<KmtpFrame> partial;
    ring.Write(atLimit.data(), atLimit.size());
    KmtpCutResult r = KmtpCutFrame(ring, partial);
    EXPECT_EQ(r.error, KmtpCutError::None);
    ASSERT_NE(partial, nullptr);
    EXPECT_EQ(partial->length, kKmtpMaxBodyLength);
    EXPECT_LE(partial->body.capacity(), 64u * 1024u);
}

// An acknowledgement longer than its request takes is read to its end and dropped as
// it arrives: only its id is kept, the next frames are cut as ever, wherever the
// stream was split.
TEST(KmtpCutFrame, AnAcknowledgementLongerThanItsRequestTakesKeepsOnlyItsId) {
    Bytes longBody = {0x00, 0x07, 0x5F, 0x00, 0x00, 0x01, 0x00, 0x00};
    longBody.resize(3000, 'x');
    const Bytes pubackBody = {0x00, 0x09, 0x5F, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x07};
    const Bytes stream = Join(
        {ServerFrame(0x60, longBody), ServerFrame(0x40, pubackBody), ServerFrame(0x60, longBody), {0xD0, 0xD0, 0x00}});
    // Request 7 takes 100 bytes the first time it is asked, everything the second.
    for (size_t split = 0; split <= stream.size(); ++split) {
        int asked7 = 0;
        const KmtpAckLimit limit = [&](uint16_t id) -> uint32_t {
            if (id == 7) return ++asked7 == 1 ? 100 : kKmtpMaxBodyLength;
            return id == 9 ? 10 : 0;
        };
        KwRingBuffer ring;
        std::unique_ptr<KmtpFrame> partial;
        std::vector<std::unique_ptr<KmtpFrame>> frames;
        size_t mostKept = 0;
        for (const Bytes& chunk :
             {Bytes(stream.begin(), stream.begin() + long(split)), Bytes(stream.begin() + long(split), stream.end())}) {
            if (chunk.empty()) continue;
            ring.Write(chunk.data(), chunk.size());
            for (;;) {
                KmtpCutResult r = KmtpCutFrame(ring, partial, limit);
                if (partial && partial->oversize) mostKept = std::max(mostKept, partial->body.capacity());
                if (!r.frame) break;
                r.frame->Unscramble();
                frames.push_back(std::move(r.frame));
            }
        }
        ASSERT_EQ(frames.size(), 4u) << split;
        EXPECT_TRUE(frames[0]->oversize) << split;
        EXPECT_EQ(frames[0]->body, (Bytes{0x00, 0x07})) << split;
        EXPECT_EQ(frames[0]->Received(), longBody.size()) << split;
        EXPECT_LE(mostKept, 2u) << split;
        EXPECT_FALSE(frames[1]->oversize) << split;
        EXPECT_EQ(frames[1]->body, pubackBody) << split;
        EXPECT_FALSE(frames[2]->oversize) << split;
        EXPECT_EQ(frames[2]->body, longBody) << split;
        EXPECT_EQ(frames[3]->type, KMTP_PINGRESP) << split;
        EXPECT_EQ(asked7, 2) << split;
    }
}

// An acknowledgement announced longer than the frame maximum is longer than every
// request takes: held against an ack limit it is cut oversize like one too long for its
// request (its id kept, the rest dropped as it arrives) and the stream goes on. Without
// a limit, on any other frame, or with a check byte that does not hold, it is refused.
TEST(KmtpCutFrame, AnAcknowledgementOverTheFrameMaximumIsCutOversizeAndTheStreamGoesOn) {
    const uint32_t length = kKmtpMaxBodyLength + 1;
    uint8_t lengthBytes[kKmtpMaxLengthBytes];
    const size_t n = KmtpEncodeAnyLength(length, lengthBytes);
    auto head = [&](uint8_t header, uint8_t checkFlip) {
        Bytes bytes = {header, static_cast<uint8_t>(KmtpCheckByte(header, lengthBytes, n) ^ checkFlip)};
        bytes.insert(bytes.end(), lengthBytes, lengthBytes + n);
        return bytes;
    };
    const KmtpAckLimit limit = [](uint16_t) { return kKmtpMaxBodyLength; };
    uint8_t id[2] = {0x00, 0x07};
    KmtpScrambleBody(id, 2);

    KwRingBuffer ring;
    std::unique_ptr<KmtpFrame> partial;
    Bytes start = head(0x60, 0);
    start.insert(start.end(), id, id + 2);
    ASSERT_TRUE(ring.Write(start.data(), start.size()));
    KmtpCutResult r = KmtpCutFrame(ring, partial, limit);
    EXPECT_EQ(r.error, KmtpCutError::None);
    EXPECT_EQ(r.partialAckId, 7);
    ASSERT_TRUE(partial && partial->oversize);
    const Bytes filler(KwRingBuffer::kChunkSize, 'x');
    std::unique_ptr<KmtpFrame> cut;
    size_t mostKept = 0;
    for (size_t left = length - 2; left > 0;) {
        const size_t k = std::min(left, filler.size());
        ASSERT_TRUE(ring.Write(filler.data(), k));
        left -= k;
        r = KmtpCutFrame(ring, partial, limit);
        ASSERT_EQ(r.error, KmtpCutError::None);
        if (partial) mostKept = std::max(mostKept, partial->body.capacity());
        if (r.frame) cut = std::move(r.frame);
    }
    ASSERT_NE(cut, nullptr);
    cut->Unscramble();
    EXPECT_TRUE(cut->oversize);
    EXPECT_EQ(cut->body, (Bytes{0x00, 0x07}));
    EXPECT_EQ(cut->Received(), length);
    EXPECT_LE(mostKept, 2u);
    const Bytes ping = {0xD0, 0xD0, 0x00};
    ASSERT_TRUE(ring.Write(ping.data(), ping.size()));
    r = KmtpCutFrame(ring, partial, limit);
    ASSERT_NE(r.frame, nullptr);
    EXPECT_EQ(r.frame->type, KMTP_PINGRESP);

    struct Refused {
        const char* what;
        Bytes head;
        bool withLimit;
    };
    const Refused refused[] = {
        {"no limit", head(0x60, 0), false},
        {"a publish", head(0x30, 0), true},
        {"a check byte that does not hold", head(0x40, 1), true},
    };
    for (const Refused& c : refused) {
        SCOPED_TRACE(c.what);
        KwRingBuffer stream;
        std::unique_ptr<KmtpFrame> part;
        Bytes bytes = c.head;
        bytes.insert(bytes.end(), id, id + 2);
        ASSERT_TRUE(stream.Write(bytes.data(), bytes.size()));
        KmtpCutResult result = c.withLimit ? KmtpCutFrame(stream, part, limit) : KmtpCutFrame(stream, part);
        EXPECT_EQ(result.error, KmtpCutError::Oversize);
        EXPECT_EQ(part, nullptr);
        EXPECT_EQ(stream.Size(), 0u);
    }
}

TEST(KmtpReader, EveryReadIsBoundedByTheBody) {
    const Bytes body = {0x00, 0x03, 'a', 'b', 'c', 0x00, 0x00, 0x12, 0x34, 0x56, 0x78, 0x00, 0x05, 'x'};
    KmtpReader r(body.data(), body.size());
    std::optional<std::string> s;
    ASSERT_TRUE(r.GetString(s));
    EXPECT_EQ(s, "abc");
    ASSERT_TRUE(r.GetString(s));  // length 0: absent, two bytes consumed
    EXPECT_FALSE(s.has_value());
    EXPECT_EQ(r.Position(), 7u);
    uint32_t u32 = 0;
    ASSERT_TRUE(r.GetU32(u32));
    EXPECT_EQ(u32, 0x12345678u);
    // A string running past the end fails and consumes nothing.
    EXPECT_FALSE(r.GetString(s));
    EXPECT_EQ(r.Remaining(), 3u);
    uint16_t u16 = 0;
    EXPECT_FALSE(r.GetU32(u32));
    EXPECT_TRUE(r.GetU16(u16));
    EXPECT_EQ(u16, 5);
    EXPECT_FALSE(r.GetU16(u16));
    EXPECT_FALSE(r.GetString(s));  // one byte left: not even a length
    EXPECT_EQ(r.Take(2), nullptr);
    EXPECT_TRUE(r.Skip(1));
    // Nothing left: absent, nothing consumed.
    EXPECT_TRUE(r.GetString(s));
    EXPECT_FALSE(s.has_value());
    EXPECT_FALSE(r.Skip(1));
    EXPECT_EQ(r.Remaining(), 0u);
}

TEST(KmtpReader, ReadsTheConnectFrameBackThroughTheCutter) {
    CKmtpConnect connect("com.x.app", "dev1", "k1", "t1", 2, true);
    auto cuts = Feed({Bytes(connect.Data(), connect.Data() + connect.Length())});
    ASSERT_EQ(cuts.size(), 1u);
    EXPECT_EQ(cuts[0].type, KMTP_CONNECT);
    EXPECT_EQ(cuts[0].qos, 2);
    KmtpReader r(cuts[0].body.data(), cuts[0].body.size());
    std::optional<std::string> name, clientId, willTopic, will, user, password;
    ASSERT_TRUE(r.GetString(name));
    ASSERT_TRUE(r.Skip(4));
    ASSERT_TRUE(r.GetString(clientId) && r.GetString(willTopic) && r.GetString(will) && r.GetString(user) &&
                r.GetString(password));
    EXPECT_EQ(name, "Kwinet");
    EXPECT_EQ(clientId, "dev1");
    EXPECT_EQ(will, "iOS--2.3.3");
    EXPECT_EQ(password, "t1");
    EXPECT_EQ(r.Remaining(), 0u);
}
