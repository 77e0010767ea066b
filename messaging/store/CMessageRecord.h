// CMessageRecord: one message as the engine hands it to the client library (history
// reads, delivered messages, server history). A plain value; copies duplicate every
// buffer. Owned by whoever holds it; not shared between threads without a copy.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

#include "messaging/store/CDataBuffer.h"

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

    // Arrays of records are released with delete[]. An array made with
    // `new (texts) CMessageRecord[n]` gets `texts.bytes` more bytes in its block, at
    // `texts.at`, for its buffers to refer to (CDataBuffer::Refer); delete[] releases
    // them with the records.
    struct Texts {
        size_t bytes = 0;
        char* at = nullptr;
    };
    static void* operator new[](size_t size) { return ::operator new[](size); }
    static void* operator new[](size_t size, Texts& texts) {
        char* block = static_cast<char*>(::operator new[](size + texts.bytes));
        texts.at = block + size;
        return block;
    }
    static void operator delete[](void* block) noexcept { ::operator delete[](block); }
    static void operator delete[](void* block, Texts&) noexcept { ::operator delete[](block); }
};
