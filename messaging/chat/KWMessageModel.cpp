/*
 * Copies a message's identity, status, times and content into a row model; display flags, userInfo
 * and the kept time layout are not taken from the message.
 */
#include "messaging/chat/KWMessageModel.h"

KWMessageModel::KWMessageModel(const KWMessage& message)
    : conversationType(message.conversationType),
      targetId(message.targetId),
      messageId(message.messageId),
      messageDirection(message.messageDirection),
      senderUserId(message.senderUserId),
      receivedStatus(message.receivedStatus),
      sentStatus(message.sentStatus),
      receivedTime(message.receivedTime),
      sentTime(message.sentTime),
      objectName(message.objectName),
      content(message.content),
      extra(message.extra) {}
