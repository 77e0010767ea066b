/*
 * Builds a PUBLISH through the base class's tagged body; the callback is only stored and handed
 * back, so it may be null.
 */
#include "messaging/wire/CKmtpPublish.h"

namespace Kestwin {

CKmtpPublish::CKmtpPublish(uint16_t messageId, const uint8_t* payload, size_t payloadLength, std::string_view topic,
                           std::string_view targetId, uint8_t qos, ICallback* callback)
    : CKmtpPackage(KMTP_PUBLISH, qos), callback_(callback) {
    AppendTaggedBody(messageId, payload, payloadLength, topic, targetId);
}

ICallback* CKmtpPublish::Callback() const { return callback_; }

}  // namespace Kestwin
