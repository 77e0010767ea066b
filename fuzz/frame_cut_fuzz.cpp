// Feeds arbitrary bytes, in chunks of arbitrary sizes, through a connection's receive
// buffer and the frame cutter, and reads every frame cut out the way the protocol
// client does. Inputs whose first byte is odd are instead turned into client frames
// whose cutting must give back exactly what was written.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "messaging/wire/CKmtpPublish.h"
#include "messaging/wire/CKmtpQuery.h"
#include "messaging/wire/CKmtpSimpleAck.h"
#include "messaging/wire/KmtpCutFrame.h"
#include "messaging/wire/KmtpReader.h"

using namespace Kestwin;

namespace {

#define CHECK(cond)                \
    do {                           \
        if (!(cond)) std::abort(); \
    } while (0)

// Reads a frame's fields as the client would; the result does not matter, only that
// no read leaves the body.
void ReadLikeTheClient(KmtpFrame& frame) {
    frame.Unscramble();
    KmtpReader r(frame.body.data(), frame.body.size());
    uint16_t u16;
    uint32_t u32;
    std::optional<std::string> s;
    switch (frame.type) {
        case KMTP_CONNACK:
            if (r.GetU16(u16) && u16 == 0) r.GetString(s);
            break;
        case KMTP_PUBLISH:
            if (r.Skip(8) && r.GetU32(u32) && r.GetString(s) && r.GetString(s) && r.GetU16(u16))
                CHECK(r.Rest() + r.Remaining() == frame.body.data() + frame.body.size());
            break;
        case KMTP_PUBACK:
            r.GetU16(u16) && r.GetU32(u32) && r.GetU16(u16) && r.GetU16(u16);
            break;
        case KMTP_QUERYACK:
            r.GetU16(u16) && r.GetU32(u32) && r.GetU16(u16) && r.Take(r.Remaining());
            break;
        case KMTP_DISCONNECT:
            r.GetU16(u16);
            break;
        default:
            break;
    }
    CHECK(r.Position() <= frame.body.size());
}

void CutStream(const uint8_t* data, size_t size) {
    if (size < 2) return;
    // The first two bytes choose the chunk sizes.
    size_t chunk = 1 + ((size_t{data[0]} << 8 | data[1]) % KwRingBuffer::kChunkSize);
    uint32_t vary = data[1];
    data += 2;
    size -= 2;
    KwRingBuffer ring;
    std::unique_ptr<KmtpFrame> partial;
    while (size > 0) {
        size_t n = std::min(size, chunk);
        CHECK(ring.Write(data, n));  // no received byte may ever be dropped
        data += n;
        size -= n;
        for (;;) {
            KmtpCutResult r = KmtpCutFrame(ring, partial);
            if (r.error != KmtpCutError::None) CHECK(ring.Size() == 0 && !partial && !r.frame);
            if (!r.frame) break;
            CHECK(r.frame->Complete() && r.frame->length <= kKmtpMaxBodyLength);
            ReadLikeTheClient(*r.frame);
        }
        // Between chunks at most an incomplete header is left behind.
        CHECK(ring.Size() < kKmtpMaxHeaderLength);
        if (partial) CHECK(!partial->Complete() && partial->body.size() < partial->length);
        vary = vary * 1103515245u + 12345u;
        chunk = 1 + (vary >> 8) % (chunk * 2 < KwRingBuffer::kChunkSize ? chunk * 2 : KwRingBuffer::kChunkSize);
    }
}

void RoundTrip(const uint8_t* data, size_t size) {
    if (size < 4) return;
    const uint16_t id = static_cast<uint16_t>(data[1] << 8 | data[2]);
    const size_t topicLength = std::min<size_t>(data[3] % 16, size - 4);
    std::string topic(reinterpret_cast<const char*>(data + 4), topicLength);
    const uint8_t* payload = data + 4 + topicLength;
    const size_t payloadLength = size - 4 - topicLength;

    std::unique_ptr<CKmtpPackage> frame;
    switch (data[0] % 3) {
        case 0:
            frame = std::make_unique<CKmtpPublish>(id, payload, payloadLength, topic, "t", 1, nullptr);
            break;
        case 1:
            frame = std::make_unique<CKmtpQuery>(id, payload, payloadLength, topic, "", 0, nullptr);
            break;
        default:
            frame = std::make_unique<CKmtpSimpleAck<KMTP_QUERYCON>>(id);
            break;
    }
    CHECK(frame->Complete());

    KwRingBuffer ring;
    std::unique_ptr<KmtpFrame> partial;
    std::unique_ptr<KmtpFrame> cut;
    size_t at = 0, step = 1 + data[3];
    while (at < frame->Length() && !cut) {
        size_t n = std::min(step, frame->Length() - at);
        CHECK(ring.Write(frame->Data() + at, n));
        at += n;
        for (;;) {
            KmtpCutResult r = KmtpCutFrame(ring, partial);
            CHECK(r.error == KmtpCutError::None);
            if (!r.frame) break;
            CHECK(!cut && at == frame->Length());
            cut = std::move(r.frame);
        }
    }
    CHECK(cut && ring.Size() == 0);
    CHECK(KmtpHeaderByte(cut->type, cut->qos) == frame->Header());
    cut->Unscramble();
    KmtpReader r(cut->body.data(), cut->body.size());
    uint16_t readId = 0;
    if (cut->type == KMTP_QUERYCON) {
        CHECK(r.GetU16(readId) && readId == id && r.Remaining() == 0);
        return;
    }
    std::optional<std::string> readTopic, target;
    CHECK(r.Skip(8) && r.GetString(readTopic) && r.GetString(target) && r.GetU16(readId));
    CHECK(readTopic.value_or("") == topic && readId == id);
    CHECK(r.Remaining() == payloadLength && (payloadLength == 0 || std::memcmp(r.Rest(), payload, payloadLength) == 0));
    // The tag was computed over the body with its own field zeroed.
    std::vector<uint8_t> zeroed = cut->body;
    std::memset(zeroed.data(), 0, 8);
    CHECK(KmtpComputeTag(zeroed.data(), zeroed.size()) ==
          std::string(reinterpret_cast<const char*>(cut->body.data()), 8));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    if (data[0] & 1)
        RoundTrip(data + 1, size - 1);
    else
        CutStream(data + 1, size - 1);
    return 0;
}
