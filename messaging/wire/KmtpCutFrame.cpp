#include "messaging/wire/KmtpCutFrame.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace Kestwin {

namespace {

// Memory reserved up front for a body; larger bodies grow as their bytes arrive, so
// an announced length alone never allocates much.
constexpr size_t kReserveAtOnce = 64 * 1024;

// Moves up to `most` of the missing body bytes from the buffer into the frame (an
// oversize frame's are dropped).
void TakeBody(KwRingBuffer& buffer, KmtpFrame& frame, size_t most = SIZE_MAX) {
    size_t n = std::min<size_t>({frame.length - frame.received, buffer.Size(), most});
    if (n == 0) return;
    frame.received += static_cast<uint32_t>(n);
    if (frame.oversize) {
        buffer.Skip(n);
        return;
    }
    size_t old = frame.body.size();
    frame.body.resize(old + n);
    buffer.Read(frame.body.data() + old, n);
}

bool IsAck(uint8_t type) { return type == KMTP_PUBACK || type == KMTP_QUERYACK; }
bool IsAck(const KmtpFrame& frame) { return IsAck(frame.type); }

uint16_t AckId(const KmtpFrame& frame) {
    uint8_t id[2] = {frame.body[0], frame.body[1]};
    KmtpScrambleBody(id, 2);
    return static_cast<uint16_t>((id[0] << 8) | id[1]);
}

// Takes an acknowledgement's body: its id first, then, held against the limit of the
// request it answers, the rest kept or dropped.
void TakeAckBody(KwRingBuffer& buffer, KmtpFrame& frame, const KmtpAckLimit& ackLimit) {
    if (!frame.limitChecked) {
        TakeBody(buffer, frame, 2 - frame.body.size());
        if (frame.body.size() < 2) return;
        frame.limitChecked = true;
        if (frame.length > std::min(ackLimit(AckId(frame)), kKmtpMaxBodyLength)) {
            frame.oversize = true;
            std::vector<uint8_t>(frame.body.begin(), frame.body.end()).swap(frame.body);
        }
    }
    TakeBody(buffer, frame);
}

KmtpCutResult Dropped(KwRingBuffer& buffer, std::unique_ptr<KmtpFrame>& partial, KmtpCutError error) {
    buffer.Clear();
    partial.reset();
    KmtpCutResult result;
    result.error = error;
    return result;
}

}  // namespace

KmtpCutResult KmtpCutFrame(KwRingBuffer& buffer, std::unique_ptr<KmtpFrame>& partial, const KmtpAckLimit& ackLimit) {
    KmtpCutResult result;
    auto take = [&](KmtpFrame& frame) {
        if (ackLimit && IsAck(frame))
            TakeAckBody(buffer, frame, ackLimit);
        else
            TakeBody(buffer, frame);
    };
    if (partial) {
        take(*partial);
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
    const size_t encodedCount = KmtpEncodeAnyLength(length, encoded);
    const bool checked = KmtpCheckByte(header, encoded, encodedCount) == head[1];
    if (length > kKmtpMaxBodyLength) {
        // An acknowledgement that long is longer than any request takes: held against
        // its request's limit it is cut oversize like any other too long for it, so its
        // request is answered and the stream goes on. Any other frame that long, or one
        // whose check byte does not hold, cannot be taken, nor the stream after it.
        if (!checked || !ackLimit || !IsAck(KmtpHeaderType(header)))
            return Dropped(buffer, partial, KmtpCutError::Oversize);
    }
    if (!checked) return Dropped(buffer, partial, KmtpCutError::CheckMismatch);
    buffer.Skip(2 + lengthBytes);

    auto frame = std::make_unique<KmtpFrame>();
    frame->type = KmtpHeaderType(header);
    frame->duplicate = KmtpHeaderDuplicate(header);
    frame->qos = KmtpHeaderQos(header);
    frame->length = length;
    frame->body.reserve(std::min<size_t>(length, kReserveAtOnce));
    take(*frame);

    if (frame->Complete()) {
        result.frame = std::move(frame);
        return result;
    }
    if (IsAck(*frame) && frame->body.size() >= 2) result.partialAckId = AckId(*frame);
    partial = std::move(frame);
    return result;
}

}  // namespace Kestwin
