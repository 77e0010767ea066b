// CKmtpPublishAck: the PUBACK frame a client sends for a server PUBLISH with QoS above
// 0: the message id and an optional payload. Complete once constructed; one thread.
#pragma once

#include "messaging/wire/CKmtpPackage.h"

namespace Kestwin {

class CKmtpPublishAck : public CKmtpPackage {
public:
    explicit CKmtpPublishAck(uint16_t messageId, const uint8_t* payload = nullptr, size_t payloadLength = 0);
};

}  // namespace Kestwin
