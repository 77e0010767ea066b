/*
 * Builds a PUBACK with QoS 0 and an untagged body; without a payload that body is just the
 * two-byte message id.
 */
#include "messaging/wire/CKmtpPublishAck.h"

namespace Kestwin {

CKmtpPublishAck::CKmtpPublishAck(uint16_t messageId, const uint8_t* payload, size_t payloadLength)
    : CKmtpPackage(KMTP_PUBACK, 0) {
    KmtpBuffer body(KmtpBuffer::kInitialCapacity, kKmtpMaxBodyLength);
    body.PutU16(messageId);
    body.PutBytes(payload, payloadLength);
    AppendBody(body);
}

}  // namespace Kestwin
