// ICallback: the result interface of every request handed to the protocol client
// (PUBLISH, QUERY, CONNECT). OnData carries the payload of an acknowledgement (or the
// user id of a successful connect) and comes before OnResult; OnResult is the final
// answer and is called exactly once. Implementations own themselves: the socket never
// deletes a callback (a command deletes itself after its final call). Called on the
// channel thread, or on the sending thread when a send fails at once (or its
// connection is closed).
#pragma once

#include <cstddef>
#include <cstdint>

#include "messaging/wire/KmtpProtocol.h"

namespace Kestwin {

class ICallback {
public:
    virtual ~ICallback() = default;
    virtual void OnData(const unsigned char* data, size_t length) = 0;
    virtual void OnResult(int code, const char* text) = 0;
    // The longest acknowledgement body this request takes: a longer answer is dropped
    // as it arrives, never held in memory, and the request fails with 33011.
    virtual uint32_t MaxReplyLength() const { return kKmtpMaxBodyLength; }
};

}  // namespace Kestwin
