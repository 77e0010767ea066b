// KWConversationModel: one row of the conversation list: a snapshot of a stored
// conversation plus the row kind (plain, collection, custom or public service). The
// list builds the models on its refresh queue and then reads and changes them only
// on the main queue; the cell writes the title it shows back into the model.
#pragma once

#include <any>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "messaging/client/KWConversation.h"

enum KWConversationModelType : unsigned {
    KW_CONVERSATION_MODEL_TYPE_NORMAL = 1,
    KW_CONVERSATION_MODEL_TYPE_COLLECTION = 2,
    KW_CONVERSATION_MODEL_TYPE_CUSTOMIZATION = 3,
    KW_CONVERSATION_MODEL_TYPE_PUBLIC_SERVICE = 4,
};

class KWConversationModel {
public:
    // A row the application builds itself: only the kind and the extend slot are set.
    KWConversationModel(unsigned modelType, std::any extend);
    KWConversationModel(unsigned modelType, const KWConversation& conversation, std::any extend);
    // The kind of row a stored conversation gets: public-service accounts, the
    // system's contact notices (exactly that content class), or a plain row.
    static unsigned modelTypeFor(const KWConversation& conversation);
    static std::shared_ptr<KWConversationModel> fromConversation(const KWConversation& conversation);

    unsigned conversationModelType = 0;
    std::any extend;
    uint32_t conversationType = 0;
    std::optional<std::string> targetId;
    std::optional<std::string> conversationTitle;
    int64_t unreadMessageCount = 0;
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
