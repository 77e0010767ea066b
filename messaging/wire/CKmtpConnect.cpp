/*
 * Builds the CONNECT body field by field in a local buffer, then hands it to AppendBody, which
 * scrambles it and finishes the frame. The flags byte is computed first because it precedes the
 * optional fields and announces them.
 */
#include "messaging/wire/CKmtpConnect.h"

namespace Kestwin {

std::string KmtpMakeWillMessage(std::string_view deviceInfo) {
    std::string message = "iOS-";
    message += deviceInfo;
    message += '-';
    message += kKmtpPackageVersion;
    return message;
}

CKmtpConnect::CKmtpConnect(std::string_view willTopic, std::string_view clientId, std::string_view userName,
                           std::string_view password, uint8_t willQos, bool willRetain, std::string_view deviceInfo)
    : CKmtpPackage(KMTP_CONNECT, willQos) {
    uint8_t flags = 0;
    if (!userName.empty()) flags |= 0x80;
    if (!password.empty()) flags |= 0x40;
    if (!willTopic.empty()) flags |= 0x04;
    if (willQos != 0) flags |= static_cast<uint8_t>(willQos << 1);
    if (willRetain) flags |= 0x20;

    KmtpBuffer body(KmtpBuffer::kInitialCapacity, kKmtpMaxBodyLength);
    body.PutString(kKmtpProtocolName);
    body.PutByte(kKmtpProtocolVersion);
    body.PutByte(flags);
    // Low byte first, unlike the other u16 fields of this body: a keep-alive of 10 goes out as 0A
    // 00.
    body.PutU16LowFirst(kKmtpKeepAlive);
    body.PutString(clientId);
    // The optional fields keep this order, and an empty one is left out whole, without even a zero
    // length.
    if (!willTopic.empty()) {
        body.PutString(willTopic);
        body.PutString(KmtpMakeWillMessage(deviceInfo));
    }
    if (!userName.empty()) body.PutString(userName);
    if (!password.empty()) body.PutString(password);
    AppendBody(body);
}

}  // namespace Kestwin
