// CConversationRecord: one conversation with its latest message, as the store's
// conversation reads fill it. A plain value; owned by the caller that receives it.
#pragma once

#include <cstdint>

#include "messaging/store/CDataBuffer.h"
#include "messaging/store/CMessageRecord.h"

struct CConversationRecord {
    CDataBuffer targetId;
    CDataBuffer title;  // empty when the row has none
    CDataBuffer draft;
    int32_t conversationType = 0;
    int32_t isTop = 0;               // 1 when pinned
    int32_t notificationStatus = 0;  // 100 when push is blocked, else 0
    int32_t refusalStatus = 0;
    int32_t unreadCount = 0;
    int64_t lastTime = 0;  // ms
    // messageId -1 and sendTime = lastTime when the conversation has no message;
    // extra and pushData stay empty.
    CMessageRecord latestMessage;
    CDataBuffer senderId;
    CDataBuffer senderName;
    CDataBuffer senderPortrait;
    CDataBuffer senderSettings;
};
