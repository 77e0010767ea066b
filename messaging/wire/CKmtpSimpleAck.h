// CKmtpSimpleAck<Type>: a frame whose body is one u16, always five bytes on the wire.
// CKmtpSimpleAck<7> is QUERYCON (the id of the QUERYACK being confirmed) and
// CKmtpSimpleAck<14> is DISCONNECT (a status). Complete once constructed; one thread.
#pragma once

#include "messaging/wire/CKmtpPackage.h"

namespace Kestwin {

template <uint8_t Type>
class CKmtpSimpleAck : public CKmtpPackage {
public:
    explicit CKmtpSimpleAck(uint16_t value) : CKmtpPackage(Type, 0) {
        KmtpBuffer body(2, 2);
        body.PutU16(value);
        AppendBody(body);
    }
};

}  // namespace Kestwin
