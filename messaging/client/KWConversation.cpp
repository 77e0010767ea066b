/*
 * Builds a conversation from a row dictionary, a store record or an archive, and writes it back as
 * an archive or a short log text. On all three ways in, the plain fields are copied first and the
 * latest message is then made through the shared KWMessageMapper, which picks the class by object
 * name. Message types must therefore be registered before conversations are loaded, or
 * lastestMessage stays empty while the other fields are filled. The archive uses some keys of its
 * own, so its writer and reader have to change together.
 */
#include "messaging/client/KWConversation.h"

#include "messaging/client/KWJSONConverter.h"
#include "messaging/client/KWMessage.h"
#include "messaging/client/KWMessageMapper.h"
#include "messaging/store/CConversationRecord.h"

std::shared_ptr<KWConversation> KWConversation::conversationWithProperties(const base::Json& row) {
    auto c = std::make_shared<KWConversation>();
    // The whole row is kept, so the text of a message whose type is unknown can still be reached
    // through jsonDict.
    c->jsonDict = row;
    c->conversationType = static_cast<uint32_t>(base::intValue(row, "conversation_category"));
    c->targetId = base::stringValue(row, "target_id");
    c->conversationTitle = base::stringValue(row, "conversation_title");
    c->unreadMessageCount = base::int32Value(row, "unread_count");
    c->isTop = base::intValue(row, "is_top") != 0;
    c->receivedStatus = static_cast<uint32_t>(base::intValue(row, "read_status"));
    c->sentStatus = static_cast<uint32_t>(base::intValue(row, "send_status"));
    c->receivedTime = base::intValue(row, "receive_time");
    c->sentTime = base::intValue(row, "send_time");
    c->draft = base::stringValue(row, "draft_message");
    c->objectName = base::stringValue(row, "object_name");
    c->senderUserId = base::stringValue(row, "sender_user_id");
    c->lastestMessageId = base::intValue(row, "last_message_id");
    // Without an object name there is no way to choose a class, so the latest message stays null
    // even if the row has content.
    if (c->objectName)
        c->lastestMessage = KWMessageMapper::sharedMapper().messageContentWithTypeIdentifier(
            *c->objectName, base::stringValue(row, "content"));
    return c;
}

// The record embeds its latest message, and the sender, statuses, times and object name come from
// there, not from the conversation part.
std::shared_ptr<KWConversation> KWConversation::fromRecord(const CConversationRecord& r) {
    auto c = std::make_shared<KWConversation>();
    c->targetId = convertDataBuffer(r.targetId);
    c->conversationTitle = convertDataBuffer(r.title);
    c->conversationType = static_cast<uint32_t>(r.conversationType);
    c->isTop = r.isTop != 0;
    c->unreadMessageCount = r.unreadCount;
    c->draft = convertDataBuffer(r.draft);
    const CMessageRecord& m = r.latestMessage;
    c->senderUserId = convertDataBuffer(m.senderId);
    c->receivedStatus = static_cast<uint32_t>(m.readStatus);
    c->sentStatus = static_cast<uint32_t>(m.sendStatus);
    c->lastestMessageId = m.messageId;
    c->receivedTime = m.receiveTime;
    c->sentTime = m.sendTime;
    c->objectName = convertDataBuffer(m.objectName);
    // Here jsonDict holds the parsed message body, while conversationWithProperties stores the
    // whole row in it. Code that reads jsonDict must know which way the conversation was made. A
    // record without content gets neither jsonDict nor a latest message.
    if (auto text = convertDataBuffer(m.content)) {
        c->jsonDict = KWJSONConverter::dictionaryWithJSONString(*text);
        if (c->objectName)
            c->lastestMessage = KWMessageMapper::sharedMapper().messageContentWithTypeIdentifier(*c->objectName, text);
    }
    return c;
}

// Absent strings are left out while the numbers are written even when 0. Draft and message body
// are not included, so they do not reach the logs this way.
std::string KWConversation::description() const {
    base::Json d = base::Json::object();
    if (conversationTitle) d["conversationTitle"] = *conversationTitle;
    if (targetId) d["targetId"] = *targetId;
    d["unreadMessageCount"] = unreadMessageCount;
    d["receivedTime"] = receivedTime;
    d["sentTime"] = sentTime;
    d["lastestMessageId"] = lastestMessageId;
    if (objectName) d["objectName"] = *objectName;
    if (senderUserId) d["senderUserId"] = *senderUserId;
    return KWJSONConverter::createJSONStringFromData(d).value_or("{}");
}

// Several keys differ from the field names, such as unreadMsgCount, senderId and lastestMsg.
// initWithCoder looks for exactly these, so renaming one here alone would lose its value on
// reading.
base::Json KWConversation::encodeWithCoder() const {
    base::Json a = base::Json::object();
    a["conversationType"] = conversationType;
    if (targetId) a["targetId"] = *targetId;
    if (conversationTitle) a["conversationTitle"] = *conversationTitle;
    a["unreadMsgCount"] = unreadMessageCount;
    a["isTop"] = isTop;
    a["receivedStatus"] = receivedStatus;
    a["sentStatus"] = sentStatus;
    a["receivedTime"] = receivedTime;
    a["sentTime"] = sentTime;
    if (draft) a["draft"] = *draft;
    if (objectName) a["objectName"] = *objectName;
    if (senderUserId) a["senderId"] = *senderUserId;
    if (senderUserName) a["senderName"] = *senderUserName;
    a["lastestMsgId"] = lastestMessageId;
    // Content that does not support archiving is skipped. After restoring, such a conversation
    // still has its object name and message id but no latest message.
    if (lastestMessage && lastestMessage->supportsArchiving()) a["lastestMsg"] = lastestMessage->encodeWithCoder();
    if (jsonDict) a["jsonDict"] = *jsonDict;
    return a;
}

std::shared_ptr<KWConversation> KWConversation::initWithCoder(const base::Json& a) {
    auto c = std::make_shared<KWConversation>();
    c->conversationType = static_cast<uint32_t>(base::intValue(a, "conversationType"));
    c->targetId = base::stringValue(a, "targetId");
    c->conversationTitle = base::stringValue(a, "conversationTitle");
    c->unreadMessageCount = base::int32Value(a, "unreadMsgCount");
    c->isTop = base::intValue(a, "isTop") != 0;
    c->receivedStatus = static_cast<uint32_t>(base::intValue(a, "receivedStatus"));
    c->sentStatus = static_cast<uint32_t>(base::intValue(a, "sentStatus"));
    c->receivedTime = base::intValue(a, "receivedTime");
    c->sentTime = base::intValue(a, "sentTime");
    c->draft = base::stringValue(a, "draft");
    c->objectName = base::stringValue(a, "objectName");
    c->senderUserId = base::stringValue(a, "senderId");
    c->senderUserName = base::stringValue(a, "senderName");
    c->lastestMessageId = base::intValue(a, "lastestMsgId");
    // The archive does not name the class of the latest message, so objectName must already be
    // read at this point. If the name is missing or not registered, the archived message is
    // ignored and the rest is still restored.
    if (const base::Json* m = base::member(a, "lastestMsg"); m && c->objectName)
        if (auto cls = KWMessageMapper::sharedMapper().messageClassWithTypeIdenfifier(*c->objectName)) {
            // The mapper supplies an empty object of the right class, which then fills itself from
            // its own part of the archive.
            c->lastestMessage = cls->create();
            c->lastestMessage->initWithCoder(*m);
        }
    if (const base::Json* j = base::member(a, "jsonDict")) c->jsonDict = *j;
    return c;
}
