// KmtpCutFrame: cuts the next frame out of a connection's receive buffer. Called on
// the channel thread after every received chunk has been appended to the buffer, and
// again as long as it returns a frame. `partial` is the frame whose body is still
// arriving (kept by the socket beside its buffer, empty at first).
//
// Cutting consumes every byte it can (body bytes move into the frame record), so
// between chunks at most an incomplete frame header stays in the buffer.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "messaging/wire/KmtpFrame.h"
#include "messaging/wire/KwRingBuffer.h"

namespace Kestwin {

enum class KmtpCutError {
    None,
    // The check byte did not match the header and length: everything buffered (and
    // the partial frame) was dropped; reading resynchronises on the next bytes.
    CheckMismatch,
    // The length field was longer than four bytes or announced a body above
    // kKmtpMaxBodyLength (an acknowledgement held against an ack limit excepted,
    // below): everything buffered was dropped. The stream cannot be trusted any more;
    // the connection should be treated as lost.
    Oversize,
};

struct KmtpCutResult {
    // A complete frame (body still scrambled), or null.
    std::unique_ptr<KmtpFrame> frame;
    // When a PUBACK or QUERYACK has arrived only in part, its first two body bytes
    // included: its message id; 0 otherwise.
    uint16_t partialAckId = 0;
    KmtpCutError error = KmtpCutError::None;
};

// The longest body the receiver takes for the acknowledgement (PUBACK or QUERYACK) of
// its request `messageId`, as that request expects. Asked once per acknowledgement, as
// soon as its id has arrived; a longer one is cut oversize (KmtpFrame::oversize), so
// no reply is held in memory beyond what its kind of request may need. An
// acknowledgement above kKmtpMaxBodyLength, whose header is otherwise sound, is longer
// than every request takes and is cut oversize too.
using KmtpAckLimit = std::function<uint32_t(uint16_t messageId)>;

// Without an ack limit every frame may have kKmtpMaxBodyLength bytes.
KmtpCutResult KmtpCutFrame(KwRingBuffer& buffer, std::unique_ptr<KmtpFrame>& partial,
                           const KmtpAckLimit& ackLimit = nullptr);

}  // namespace Kestwin
