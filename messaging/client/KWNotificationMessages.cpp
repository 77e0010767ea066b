/*
 * Writes and reads the JSON bodies of the notices. Notices made only of string fields share one
 * encoder and one decoder, both driven by the key and member pairs from fields(); the discussion
 * notice and the read receipt carry an integer and so have their own. In both cases absent data
 * leaves the object alone, and a body that is not an object goes to rawJSONData.
 */
#include "messaging/client/KWNotificationMessages.h"

std::optional<std::string> KWStringFieldsNotification::encode() const {
    base::Json body = base::Json::object();
    // fields() is non-const because the decoder writes through its pointers; here they are only
    // read. An absent field leaves its key out, while an empty string is written as "".
    for (auto& [key, field] : const_cast<KWStringFieldsNotification*>(this)->fields())
        if (*field) body[key] = **field;
    if (carriesUser()) writeUser(body);
    return write(body);
}

void KWStringFieldsNotification::decodeWithData(const std::optional<std::string>& data) {
    if (!data) return;
    auto d = parseObject(data);
    if (!d) {
        // The named fields keep what they held; only the raw text is set.
        rawJSONData = *data;
        return;
    }
    // Every listed field is assigned, not just those the body has, so values from an earlier
    // decode do not linger.
    for (auto& [key, field] : fields()) *field = d->stringObjectForKey(key);
    // The sender is touched only when the class carries one and the body has the key, so a body
    // without "user" keeps the sender already set.
    if (carriesUser())
        if (auto* u = d->objectForKey("user")) decodeUserInfo(*u);
}

std::shared_ptr<KWInformationNotificationMessage> KWInformationNotificationMessage::notificationWithMessage(
    std::optional<std::string> message, std::optional<std::string> extra) {
    auto m = std::make_shared<KWInformationNotificationMessage>();
    m->message = std::move(message);
    m->extra = std::move(extra);
    return m;
}

std::shared_ptr<KWContactNotificationMessage> KWContactNotificationMessage::notificationWithOperation(
    std::optional<std::string> operation, std::optional<std::string> sourceUserId,
    std::optional<std::string> targetUserId, std::optional<std::string> message, std::optional<std::string> extra) {
    auto m = std::make_shared<KWContactNotificationMessage>();
    m->operation = std::move(operation);
    m->sourceUserId = std::move(sourceUserId);
    m->targetUserId = std::move(targetUserId);
    m->message = std::move(message);
    m->extra = std::move(extra);
    return m;
}

base::Json KWContactNotificationMessage::encodeWithCoder() const {
    base::Json a = base::Json::object();
    // Uses the same keys as the body, but the sender is not archived, even though encode() writes
    // it.
    for (auto& [key, field] : const_cast<KWContactNotificationMessage*>(this)->fields())
        if (*field) a[key] = **field;
    return a;
}

void KWContactNotificationMessage::initWithCoder(const base::Json& a) {
    // Mirrors encodeWithCoder() by walking the same field list, so a field added to fields() is
    // archived and restored without a change here.
    for (auto& [key, field] : fields()) *field = base::stringValue(a, key);
}

std::shared_ptr<KWProfileNotificationMessage> KWProfileNotificationMessage::notificationWithOperation(
    std::optional<std::string> operation, std::optional<std::string> data, std::optional<std::string> extra) {
    auto m = std::make_shared<KWProfileNotificationMessage>();
    m->operation = std::move(operation);
    m->data = std::move(data);
    m->extra = std::move(extra);
    return m;
}

std::shared_ptr<KWCommandNotificationMessage> KWCommandNotificationMessage::notificationWithName(
    std::optional<std::string> name, std::optional<std::string> data) {
    auto m = std::make_shared<KWCommandNotificationMessage>();
    m->name = std::move(name);
    m->data = std::move(data);
    return m;
}

std::shared_ptr<KWGroupNotificationMessage> KWGroupNotificationMessage::notificationWithOperation(
    std::optional<std::string> operation, std::optional<std::string> operatorUserId, std::optional<std::string> data,
    std::optional<std::string> message, std::optional<std::string> extra) {
    auto m = std::make_shared<KWGroupNotificationMessage>();
    m->operation = std::move(operation);
    m->operatorUserId = std::move(operatorUserId);
    m->data = std::move(data);
    m->message = std::move(message);
    m->extra = std::move(extra);
    return m;
}

std::shared_ptr<KWDiscussionNotificationMessage> KWDiscussionNotificationMessage::notificationWithType(
    int64_t type, std::optional<std::string> operatorId, std::optional<std::string> extension) {
    auto m = std::make_shared<KWDiscussionNotificationMessage>();
    m->type = type;
    // With both strings present, encode() writes all three keys: type 2 with no operator and no
    // extension gives type 2, operator "" and extension "".
    m->operatorId = operatorId.value_or("");
    m->extension = extension.value_or("");
    return m;
}

std::optional<std::string> KWDiscussionNotificationMessage::encode() const {
    base::Json body = base::Json::object();
    body["type"] = type;
    // The body calls this key "operator", while the archive calls it "operatorId". The two forms
    // are not interchangeable, and each reader must keep the key of its own writer.
    if (operatorId) body["operator"] = *operatorId;
    if (extension) body["extension"] = *extension;
    return write(body);
}

void KWDiscussionNotificationMessage::decodeWithData(const std::optional<std::string>& data) {
    if (!data) return;
    auto d = parseObject(data);
    if (!d) {
        rawJSONData = *data;
        return;
    }
    // A body without a usable type gives 0, which is none of the listed types 1 to 5.
    type = d->int64ForKey("type").value_or(0);
    operatorId = d->stringObjectForKey("operator");
    extension = d->stringObjectForKey("extension");
}

base::Json KWDiscussionNotificationMessage::encodeWithCoder() const {
    base::Json a = base::Json::object();
    // An absent string leaves its key out of the archive, so absent and "" stay distinct there.
    if (operatorId) a["operatorId"] = *operatorId;
    if (extension) a["extension"] = *extension;
    a["type"] = type;
    return a;
}

void KWDiscussionNotificationMessage::initWithCoder(const base::Json& a) {
    // Reads the keys that encodeWithCoder() writes; "operator" from a message body would not be
    // found.
    operatorId = base::stringValue(a, "operatorId");
    extension = base::stringValue(a, "extension");
    type = base::intValue(a, "type");
}

std::shared_ptr<KWHasReadNotificationMessage> KWHasReadNotificationMessage::notificationWithLastMessageSendTime(
    int64_t ms) {
    auto m = std::make_shared<KWHasReadNotificationMessage>();
    m->lastMessageSendTime = ms;
    return m;
}

std::optional<std::string> KWHasReadNotificationMessage::encode() const {
    base::Json body = base::Json::object();
    // Zero stands for "no time" and is left out, giving an empty object; decoding that object
    // gives 0 again, so the round trip agrees.
    if (lastMessageSendTime != 0) body["lastMessageSendTime"] = lastMessageSendTime;
    return write(body);
}

void KWHasReadNotificationMessage::decodeWithData(const std::optional<std::string>& data) {
    if (!data) return;
    auto d = parseObject(data);
    if (!d) {
        rawJSONData = *data;
        return;
    }
    const base::Json* v = d->objectForKey("lastMessageSendTime");
    // Reset before the value is looked at, so a missing key, or one holding neither a number nor a
    // string, ends as 0 and not as an earlier time.
    lastMessageSendTime = 0;
    // The time is accepted as a JSON number or as text; text goes through leadingInteger instead
    // of the dictionary's integer reader.
    if (v && v->is_number())
        lastMessageSendTime = d->int64ForKey("lastMessageSendTime").value_or(0);
    else if (v && v->is_string())
        lastMessageSendTime = base::leadingInteger(v->get<std::string>());
}
