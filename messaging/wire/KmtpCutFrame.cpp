#include "messaging/wire/KmtpCutFrame.h"

#include <algorithm>

namespace Kestwin {

namespace {

// Memory reserved up front for a body; larger bodies grow as their bytes arrive, so
// an announced length alone never allocates much.
constexpr size_t kReserveAtOnce = 64 * 1024;

// Moves up to the missing number of body bytes from the buffer into the frame.
void TakeBody(KwRingBuffer& buffer, KmtpFrame& frame) {
    size_t n = std::min<size_t>(frame.length - frame.body.size(), buffer.Size());
    if (n == 0) return;
    size_t old = frame.body.size();
    frame.body.resize(old + n);
    buffer.Read(frame.body.data() + old, n);
}

KmtpCutResult Dropped(KwRingBuffer& buffer, std::unique_ptr<KmtpFrame>& partial, KmtpCutError error) {
    buffer.Clear();
    partial.reset();
    KmtpCutResult result;
    result.error = error;
    return result;
}

}  // namespace

KmtpCutResult KmtpCutFrame(KwRingBuffer& buffer, std::unique_ptr<KmtpFrame>& partial) {
    KmtpCutResult result;
    if (partial) {
        TakeBody(buffer, *partial);
        if (partial->Complete()) result.frame = std::move(partial);
        return result;
    }

    // Header byte, check byte, then the length field one byte at a time. Nothing is
    // taken from the buffer until the whole header is there.
    uint8_t head[2 + kKmtpMaxLengthBytes];
    if (!buffer.Peek(head, 2)) return result;
    uint32_t length = 0;
    size_t lengthBytes = 0;
    for (;;) {
        if (lengthBytes == kKmtpMaxLengthBytes) return Dropped(buffer, partial, KmtpCutError::Oversize);
        if (!buffer.Peek(&head[2 + lengthBytes], 1, 2 + lengthBytes)) return result;  // wait for the rest of the header
        uint8_t byte = head[2 + lengthBytes];
        length |= uint32_t{byte & 0x7Fu} << (7 * lengthBytes);
        ++lengthBytes;
        if ((byte & 0x80) == 0) break;
    }
    const uint8_t header = head[0];

    // The check byte is compared against the length as it re-encodes, so a length
    // written in more bytes than needed does not match either.
    uint8_t encoded[kKmtpMaxLengthBytes];
    size_t encodedCount = KmtpEncodeLength(length, encoded);
    if (encodedCount == 0) return Dropped(buffer, partial, KmtpCutError::Oversize);
    if (KmtpCheckByte(header, encoded, encodedCount) != head[1])
        return Dropped(buffer, partial, KmtpCutError::CheckMismatch);
    buffer.Skip(2 + lengthBytes);

    auto frame = std::make_unique<KmtpFrame>();
    frame->type = KmtpHeaderType(header);
    frame->duplicate = KmtpHeaderDuplicate(header);
    frame->qos = KmtpHeaderQos(header);
    frame->length = length;
    frame->body.reserve(std::min<size_t>(length, kReserveAtOnce));
    TakeBody(buffer, *frame);

    if (frame->Complete()) {
        result.frame = std::move(frame);
        return result;
    }
    if ((frame->type == KMTP_PUBACK || frame->type == KMTP_QUERYACK) && frame->body.size() >= 2) {
        uint8_t id[2] = {frame->body[0], frame->body[1]};
        KmtpScrambleBody(id, 2);
        result.partialAckId = static_cast<uint16_t>((id[0] << 8) | id[1]);
    }
    partial = std::move(frame);
    return result;
}

}  // namespace Kestwin
