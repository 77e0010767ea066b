// KWConversation: one conversation of the list: type, target, title, unread count,
// pin, draft and its latest message. Made by the facade from store records or from a
// row dictionary. Not synchronised: one thread at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "messaging/client/KWMessageContent.h"
#include "platform/base/Json.h"

struct CConversationRecord;

class KWConversation {
public:
    static std::shared_ptr<KWConversation> conversationWithProperties(const base::Json& row);
    static std::shared_ptr<KWConversation> fromRecord(const CConversationRecord& record);
    // Compact JSON of the identifying fields, for logs.
    std::string description() const;

    base::Json encodeWithCoder() const;
    static std::shared_ptr<KWConversation> initWithCoder(const base::Json& archive);

    uint32_t conversationType = 0;
    std::optional<std::string> targetId;
    std::optional<std::string> conversationTitle;
    int32_t unreadMessageCount = 0;
    bool isTop = false;
    uint32_t receivedStatus = 0;
    uint32_t sentStatus = 0;
    int64_t receivedTime = 0;
    int64_t sentTime = 0;
    std::optional<std::string> draft;
    std::optional<std::string> objectName;
    std::optional<std::string> senderUserId;
    std::optional<std::string> senderUserName;
    int64_t lastestMessageId = 0;
    std::shared_ptr<KWMessageContent> lastestMessage;
    std::optional<base::Json> jsonDict;
};
