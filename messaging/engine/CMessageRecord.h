// CMessageRecord: one message as the engine hands it to the client library (history
// reads, delivered messages, server history). A plain value; copies duplicate every
// buffer. Owned by whoever holds it; not shared between threads without a copy.
#pragma once

#include <cstdint>

#include "messaging/engine/CDataBuffer.h"

struct CMessageRecord {
    CDataBuffer targetId;
    CDataBuffer senderId;
    CDataBuffer objectName;  // content type name, e.g. "KW:TxtMsg"
    CDataBuffer content;     // content JSON
    CDataBuffer extra;       // the client's extra text
    CDataBuffer pushText;
    CDataBuffer pushData;
    int32_t conversationType = 0;
    int64_t messageId = 0;   // 0 when not stored; -1 in a conversation without messages
    bool direction = false;  // false: sent by the user; true: received
    int32_t readStatus = 0;
    int32_t sendStatus = 0;   // 10 sending, 20 failed, 30 sent, 50 read by the peer
    int64_t sendTime = 0;     // ms since 1970
    int64_t receiveTime = 0;  // ms since 1970
};
