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
    // The body bytes received so far; all `length` of them once the frame is complete.
    std::vector<uint8_t> body;

    size_t Received() const { return body.size(); }
    bool Complete() const { return body.size() == length; }
    void Unscramble() { KmtpScrambleBody(body.data(), body.size()); }
};

}  // namespace Kestwin
