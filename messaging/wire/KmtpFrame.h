// KmtpFrame: one frame cut from the received byte stream, as handed to the protocol
// client: the fields of its header and its body. The body arrives scrambled; the
// receiver calls Unscramble() once before reading any field. Owned by whoever holds
// the record; one thread.
#pragma once

#include <cstdint>
#include <vector>

#include "messaging/wire/KmtpBuffer.h"

namespace Kestwin {

struct KmtpFrame {
    uint8_t type = 0;
    bool duplicate = false;
    uint8_t qos = 0;
    // Body length announced by the length field.
    uint32_t length = 0;
    // The body bytes kept so far; all `length` of them once the frame is complete,
    // unless it is oversize.
    std::vector<uint8_t> body;
    // Body bytes read so far, kept or dropped.
    uint32_t received = 0;
    // An acknowledgement longer than its request takes: only its first two body bytes
    // (its message id) are kept, the rest is read and dropped as it arrives.
    bool oversize = false;
    // Whether the acknowledgement's length has been held against its request's limit.
    bool limitChecked = false;

    size_t Received() const { return received; }
    bool Complete() const { return received == length; }
    void Unscramble() { KmtpScrambleBody(body.data(), body.size()); }
};

}  // namespace Kestwin
