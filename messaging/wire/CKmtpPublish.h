// CKmtpPublish: the PUBLISH frame a client sends (a message, or a request answered by PUBACK),
// complete once constructed, with the result callback of its request attached. Built
// by the protocol client on the sending thread; the callback is owned by the request.
#pragma once

#include <string_view>

#include "messaging/wire/CKmtpPackage.h"

namespace Kestwin {

class CKmtpPublish : public CKmtpPackage {
public:
    CKmtpPublish(uint16_t messageId, const uint8_t* payload, size_t payloadLength, std::string_view topic,
                 std::string_view targetId, uint8_t qos, ICallback* callback);

    ICallback* Callback() const override;

private:
    ICallback* callback_;
};

}  // namespace Kestwin
