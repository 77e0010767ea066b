/*
 * Frames are assembled in one order: the constructor writes the header byte, a body is filled in a
 * separate buffer, and AppendFrameTail adds the check byte, length and scrambled body. A failed
 * body marks the frame buffer failed, which is what turns Complete() false.
 */
#include "messaging/wire/CKmtpPackage.h"

#include "messaging/wire/Md5.h"

namespace Kestwin {

CKmtpPackage::CKmtpPackage(uint8_t type, uint8_t qos) : header_(KmtpHeaderByte(type, qos)) { buffer_.PutByte(header_); }

CKmtpPackage::~CKmtpPackage() = default;

size_t CKmtpPackage::Length() const { return buffer_.Length(); }

const uint8_t* CKmtpPackage::Data() const { return buffer_.Data(); }

void CKmtpPackage::Finish() {}

ICallback* CKmtpPackage::Callback() const { return nullptr; }

namespace {

// Check byte, length field and scrambled body, appended behind a header byte.
void AppendFrameTail(uint8_t header, KmtpBuffer& body, KmtpBuffer& frame) {
    if (body.Failed() || body.Length() > kKmtpMaxBodyLength) {
        frame.MarkFailed();
        return;
    }
    uint8_t lengthBytes[kKmtpMaxLengthBytes];
    size_t count = KmtpEncodeLength(static_cast<uint32_t>(body.Length()), lengthBytes);
    KmtpScrambleBody(body);
    // The check byte covers header and length bytes, not the body: header 0x14 with length 0x31
    // gives 0x25.
    frame.PutByte(KmtpCheckByte(header, lengthBytes, count));
    frame.PutBytes(lengthBytes, count);
    frame.PutBytes(body.Data(), body.Length());
}

}  // namespace

void CKmtpPackage::AppendBody(KmtpBuffer& body) { AppendFrameTail(header_, body, buffer_); }

void CKmtpPackage::AppendTaggedBody(uint16_t messageId, const uint8_t* payload, size_t payloadLength,
                                    std::string_view topic, std::string_view targetId) {
    KmtpBuffer body(KmtpBuffer::kInitialCapacity, kKmtpMaxBodyLength);
    // Zeros hold the tag's place, since the tag is computed over a body whose first 8 bytes are
    // zero. It must be in place before AppendBody scrambles the bytes.
    const uint8_t zeros[kKmtpTagLength] = {};
    body.PutBytes(zeros, sizeof zeros);
    body.PutString(topic);
    body.PutString(targetId);
    body.PutU16(messageId);
    body.PutBytes(payload, payloadLength);
    if (!body.Failed()) {
        std::string tag = KmtpComputeTag(body.Data(), body.Length());
        body.Overwrite(0, tag.data(), kKmtpTagLength);
    }
    AppendBody(body);
}

std::string KmtpComputeTag(const uint8_t* body, size_t length) {
    // A 22-byte body is hashed over its first 14 bytes; one of 8 bytes or fewer hashes as empty
    // input.
    size_t covered = length > kKmtpTagLength ? length - kKmtpTagLength : 0;
    return Md5Hex(body, covered).substr(16, kKmtpTagLength);
}

bool KmtpWriteFrame(uint8_t header, KmtpBuffer& body, KmtpBuffer& frame) {
    frame.PutByte(header);
    AppendFrameTail(header, body, frame);
    return !frame.Failed();
}

}  // namespace Kestwin
