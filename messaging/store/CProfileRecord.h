// CProfileRecord: a user or public-service row of the store; also the record in
// which user information is saved. A plain value; owned by the caller.
#pragma once

#include <cstdint>

#include "messaging/store/CDataBuffer.h"

struct CProfileRecord {
    CDataBuffer id;
    int32_t conversationType = 0;
    CDataBuffer name;
    CDataBuffer portrait;
    int32_t blockPush = 0;
    CDataBuffer content;  // user_settings
};
