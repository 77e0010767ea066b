// CDiscussionRecord: a discussion as the store and the discussion-info command fill
// it. A plain value; owned by the caller.
#pragma once

#include <cstdint>

#include "messaging/store/CDataBuffer.h"

struct CDiscussionRecord {
    CDataBuffer discussionId;
    CDataBuffer name;
    CDataBuffer adminId;
    CDataBuffer memberIds;  // member ids joined with line feeds
    int32_t conversationType = 0;
    int32_t inviteStatus = 0;
    int32_t blockPush = 0;  // 100 blocked, 1 not blocked, 0 never set
};
