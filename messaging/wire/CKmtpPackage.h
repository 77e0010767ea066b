// CKmtpPackage: base of every frame the client writes. The constructor of each
// subclass builds the whole frame into the package's buffer; Data() and Length() then
// give the bytes to send. A package is owned by whoever sends it and used by one
// thread at a time.
//
// Complete() is false when the frame could not be built whole (memory, a body above
// the protocol bound, a text longer than a u16 length). Such a frame must not be sent:
// the sender reports it as a send failure.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "messaging/wire/KmtpBuffer.h"

namespace Kestwin {

class ICallback;

class CKmtpPackage {
public:
    // Writes the header byte for the frame type and QoS.
    CKmtpPackage(uint8_t type, uint8_t qos);
    virtual ~CKmtpPackage();
    CKmtpPackage(const CKmtpPackage&) = delete;
    CKmtpPackage& operator=(const CKmtpPackage&) = delete;

    // Bytes written so far (the whole frame once constructed).
    virtual size_t Length() const;
    // First byte of the frame.
    virtual const uint8_t* Data() const;
    // Nothing to do: a frame is complete when constructed.
    virtual void Finish();
    // The result callback attached to the frame (PUBLISH and QUERY); null otherwise.
    virtual ICallback* Callback() const;

    bool Complete() const { return !buffer_.Failed(); }
    uint8_t Header() const { return header_; }

protected:
    // Scrambles the body, then appends check byte, length field and body to the frame.
    void AppendBody(KmtpBuffer& body);
    // The body of PUBLISH and QUERY from the client: tag, topic, target id, message id,
    // payload; the tag is computed and placed, then the body is appended as above.
    void AppendTaggedBody(uint16_t messageId, const uint8_t* payload, size_t payloadLength, std::string_view topic,
                          std::string_view targetId);

    KmtpBuffer buffer_;
    uint8_t header_;
};

// Writes a whole frame (header, check byte, length, scrambled body) into `frame`; the
// body is scrambled in place. Used by the frame classes and by the stand-in server for
// the frames only a server sends. Returns false when the frame could not be written.
bool KmtpWriteFrame(uint8_t header, KmtpBuffer& body, KmtpBuffer& frame);

// The tag of a PUBLISH or QUERY body (unscrambled, tag field zeroed): characters 16 to
// 23 of the lower-case hexadecimal MD5 of all but the last 8 body bytes. Exposed so
// that the receiving side can verify tags independently.
std::string KmtpComputeTag(const uint8_t* body, size_t length);

}  // namespace Kestwin
