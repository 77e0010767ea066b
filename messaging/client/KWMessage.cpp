/*
 * Builds messages from four sources (a new send, a store row, an engine record, an archive) and
 * writes the archive form. Body text from rows and records is decoded through the shared mapper,
 * which picks the content by type name; an archive instead creates the content by class and lets
 * it read its own part. In each case the type name has to be known before the content can be made.
 */
#include "messaging/client/KWMessage.h"

#include <cmath>

#include "messaging/client/KWMessageMapper.h"
#include "messaging/store/CMessageRecord.h"
#include "platform/base/Clock.h"

// The test is on the pointer, not the length, so a buffer that is empty but not null is not
// reported as absent here.
std::optional<std::string> convertDataBuffer(const CDataBuffer& buffer) {
    if (!buffer.GetData()) return std::nullopt;
    return buffer.ToString();
}

KWMessage::KWMessage(uint32_t type, std::optional<std::string> target, uint32_t direction, int64_t id,
                     std::shared_ptr<KWMessageContent> c)
    : conversationType(type),
      targetId(std::move(target)),
      messageId(id),
      messageDirection(direction),
      content(std::move(c)) {
    // Reads the member, because the parameter c has already been moved from. Without content the
    // type name stays absent.
    if (content) objectName = KWMessageMapper::sharedMapper().messageTypeIdentifierForClass(contentClassName(*content));
    // The clock gives seconds and the message holds whole milliseconds, rounded down: 1700000000.5
    // becomes 1700000000500.
    sentTime = static_cast<int64_t>(std::floor(base::clock().now() * 1000.0));
}

namespace {

std::shared_ptr<KWMessageContent> decodeContent(const std::optional<std::string>& objectName,
                                                const std::optional<std::string>& text) {
    // Without a type name there is nothing to look up, so a store row lacking one yields a message
    // with null content; fromRecord handles that case itself.
    if (!objectName) return nullptr;
    return KWMessageMapper::sharedMapper().messageContentWithTypeIdentifier(*objectName, text);
}

}  // namespace

std::shared_ptr<KWMessage> KWMessage::messageWithJSON(const base::Json& row) {
    auto m = std::make_shared<KWMessage>();
    m->conversationType = static_cast<uint32_t>(base::intValue(row, "conversation_category"));
    m->targetId = base::stringValue(row, "target_id");
    m->messageId = base::intValue(row, "id");
    const base::Json* dir = base::member(row, "message_direction");
    // The row holds a flag, not the constants of this class: 0 or a missing key means send (1),
    // anything else receive (2). A stored 1 therefore becomes 2, and copying the number straight
    // across would turn received messages into sent ones.
    m->messageDirection = dir && base::intValue(*dir) != 0 ? kKWMessageDirectionReceive : kKWMessageDirectionSend;
    m->senderUserId = base::stringValue(row, "sender_user_id");
    m->receivedStatus = static_cast<uint32_t>(base::intValue(row, "read_status"));
    m->sentStatus = static_cast<uint32_t>(base::intValue(row, "send_status"));
    m->receivedTime = base::intValue(row, "receive_time");
    m->sentTime = base::intValue(row, "send_time");
    m->objectName = base::stringValue(row, "object_name");
    m->extra = base::stringValue(row, "extra");
    m->content = decodeContent(m->objectName, base::stringValue(row, "content"));
    return m;
}

std::shared_ptr<KWMessage> KWMessage::fromRecord(const CMessageRecord& r, bool withExtra) {
    auto m = std::make_shared<KWMessage>();
    m->targetId = convertDataBuffer(r.targetId);
    m->conversationType = static_cast<uint32_t>(r.conversationType);
    m->messageId = r.messageId;
    m->messageDirection = r.direction ? kKWMessageDirectionReceive : kKWMessageDirectionSend;
    m->senderUserId = convertDataBuffer(r.senderId);
    m->receivedStatus = static_cast<uint32_t>(r.readStatus);
    m->sentStatus = static_cast<uint32_t>(r.sendStatus);
    m->receivedTime = r.receiveTime;
    m->sentTime = r.sendTime;
    m->objectName = convertDataBuffer(r.objectName);
    auto text = convertDataBuffer(r.content);
    // Callers can rely on non-null content for a record without a type name, which messageWithJSON
    // does not offer.
    if (m->objectName) {
        m->content = decodeContent(m->objectName, text);
    } else {
        m->content = std::make_shared<KWMessageContent>();
        m->content->decodeWithData(text);
    }
    // With the flag set, an absent extra becomes an empty text, so the field always has a value;
    // otherwise absent stays absent.
    if (withExtra)
        m->extra = convertDataBuffer(r.extra).value_or("");
    else
        m->extra = convertDataBuffer(r.extra);
    return m;
}

base::Json KWMessage::encodeWithCoder() const {
    base::Json a = base::Json::object();
    a["conversationType"] = conversationType;
    if (targetId) a["targetId"] = *targetId;
    a["messageId"] = messageId;
    a["messageDirection"] = static_cast<int32_t>(messageDirection);
    if (senderUserId) a["senderUserId"] = *senderUserId;
    a["receivedStatus"] = receivedStatus;
    a["sentStatus"] = sentStatus;
    a["receivedTime"] = receivedTime;
    a["sentTime"] = sentTime;
    if (objectName) a["objectName"] = *objectName;
    // Content that does not support archiving is left out while its type name is still written, so
    // the restored message has an objectName but null content.
    if (content && content->supportsArchiving()) a["content"] = content->encodeWithCoder();
    if (extra) a["extra"] = *extra;
    return a;
}

std::shared_ptr<KWMessage> KWMessage::initWithCoder(const base::Json& a) {
    auto m = std::make_shared<KWMessage>();
    m->conversationType = static_cast<uint32_t>(base::intValue(a, "conversationType"));
    m->targetId = base::stringValue(a, "targetId");
    m->messageId = base::intValue(a, "messageId");
    // The archive holds the direction constant itself, so it is read back as it is, without the
    // flag mapping used for rows and records.
    m->messageDirection = static_cast<uint32_t>(base::intValue(a, "messageDirection"));
    m->senderUserId = base::stringValue(a, "senderUserId");
    m->receivedStatus = static_cast<uint32_t>(base::intValue(a, "receivedStatus"));
    m->sentStatus = static_cast<uint32_t>(base::intValue(a, "sentStatus"));
    m->receivedTime = base::intValue(a, "receivedTime");
    m->sentTime = base::intValue(a, "sentTime");
    m->objectName = base::stringValue(a, "objectName");
    m->extra = base::stringValue(a, "extra");
    // Needs the objectName read above. If the content is missing or not an object, or the mapper
    // knows no class for the name, the message is still returned, with null content.
    if (const base::Json* c = base::member(a, "content"); c && c->is_object() && m->objectName) {
        if (auto cls = KWMessageMapper::sharedMapper().messageClassWithTypeIdenfifier(*m->objectName)) {
            m->content = cls->create();
            m->content->initWithCoder(*c);
        }
    }
    return m;
}
