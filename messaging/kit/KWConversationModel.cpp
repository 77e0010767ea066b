/*
 * Turns a stored conversation into a list row model: modelTypeFor picks the row kind, and
 * fromConversation passes it with an empty extend slot to the copying constructor.
 */
#include "messaging/kit/KWConversationModel.h"

#include "messaging/client/KWNotificationMessages.h"
#include "messaging/wire/ConversationType.h"

KWConversationModel::KWConversationModel(unsigned modelType, std::any extend)
    : conversationModelType(modelType), extend(std::move(extend)) {}

// The fields are copied, so a later change to the conversation does not reach the row; the message
// content alone is shared through its pointer.
KWConversationModel::KWConversationModel(unsigned modelType, const KWConversation& c, std::any extend)
    : conversationModelType(modelType),
      extend(std::move(extend)),
      conversationType(c.conversationType),
      targetId(c.targetId),
      conversationTitle(c.conversationTitle),
      unreadMessageCount(c.unreadMessageCount),
      isTop(c.isTop),
      sentStatus(c.sentStatus),
      receivedTime(c.receivedTime),
      sentTime(c.sentTime),
      draft(c.draft),
      objectName(c.objectName),
      senderUserId(c.senderUserId),
      senderUserName(c.senderUserName),
      lastestMessageId(c.lastestMessageId),
      lastestMessage(c.lastestMessage) {}

// Never answers the collection kind, so a caller that folds a type into one row has to set that
// kind itself.
unsigned KWConversationModel::modelTypeFor(const KWConversation& c) {
    if (c.conversationType == ConversationType::kAppPublicService ||
        c.conversationType == ConversationType::kPublicService)
        return KW_CONVERSATION_MODEL_TYPE_PUBLIC_SERVICE;
    // Both conditions must hold: a system conversation whose last message has other content stays
    // a plain row.
    if (c.conversationType == ConversationType::kSystem &&
        isExactly<KWContactNotificationMessage>(c.lastestMessage.get()))
        return KW_CONVERSATION_MODEL_TYPE_CUSTOMIZATION;
    return KW_CONVERSATION_MODEL_TYPE_NORMAL;
}

std::shared_ptr<KWConversationModel> KWConversationModel::fromConversation(const KWConversation& c) {
    return std::make_shared<KWConversationModel>(modelTypeFor(c), c, std::any());
}
