// CUserRecord: a public service as the store's list and the search command give it.
// A plain value; owned by the caller.
#pragma once

#include <cstdint>

#include "messaging/store/CDataBuffer.h"

struct CUserRecord {
    CDataBuffer id;
    CDataBuffer name;
    int32_t conversationType = 0;  // 7 or 8
    CDataBuffer portrait;
    CDataBuffer content;  // the service's extra JSON text
};
