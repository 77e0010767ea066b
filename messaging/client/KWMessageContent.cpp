/*
 * Shared helpers with which content types read and write their JSON bodies, including the optional
 * "user" part about the sender.
 */
#include "messaging/client/KWMessageContent.h"

#include "messaging/client/KWJSONConverter.h"

void KWMessageContent::decodeUserInfo(const base::Json& value) {
    // A value that gives no dictionary leaves any earlier senderUserInfo in place.
    auto d = KWDictionary::initWithDictionary(value);
    if (!d) return;
    senderUserInfo = std::make_shared<KWUserInfo>(d->stringObjectForKey("id"), d->stringObjectForKey("name"),
                                                  d->stringObjectForKey("icon"));
}

void KWMessageContent::writeUser(base::Json& body) const {
    if (!senderUserInfo) return;
    base::Json user = base::Json::object();
    // The name is written whenever there is user info; icon and id only when present.
    user["name"] = senderUserInfo->name();
    if (senderUserInfo->portraitUri) user["icon"] = *senderUserInfo->portraitUri;
    if (senderUserInfo->userId) user["id"] = *senderUserInfo->userId;
    body["user"] = std::move(user);
}

std::optional<base::Json> KWMessageContent::parse(const std::optional<std::string>& data) {
    if (!data) return std::nullopt;
    return KWJSONConverter::jsonObject(*data);
}

// Gives nothing in three cases: absent data, text that does not parse, and JSON that gives no
// dictionary. Callers need only one check before reading keys.
std::optional<KWDictionary> KWMessageContent::parseObject(const std::optional<std::string>& data) {
    auto value = parse(data);
    if (!value) return std::nullopt;
    return KWDictionary::initWithDictionary(*value);
}

std::optional<std::string> KWMessageContent::write(const base::Json& body) {
    return KWJSONConverter::createJSONStringFromData(body);
}
