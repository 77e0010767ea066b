// CReceiptRecord: a read receipt still to be sent to a conversation's peer. A plain
// value; owned by the caller.
#pragma once

#include <cstdint>

#include "messaging/store/CDataBuffer.h"

struct CReceiptRecord {
    CDataBuffer targetId;
    int32_t conversationType = 0;
    int64_t receiptTime = 0;  // ms
};
