/*
 * Builds a QUERY with the same tagged body as PUBLISH, so only the type in the header, and with it
 * the check byte, differs.
 */
#include "messaging/wire/CKmtpQuery.h"

namespace Kestwin {

CKmtpQuery::CKmtpQuery(uint16_t messageId, const uint8_t* payload, size_t payloadLength, std::string_view topic,
                       std::string_view targetId, uint8_t qos, ICallback* callback)
    : CKmtpPackage(KMTP_QUERY, qos), callback_(callback) {
    AppendTaggedBody(messageId, payload, payloadLength, topic, targetId);
}

ICallback* CKmtpQuery::Callback() const { return callback_; }

}  // namespace Kestwin
