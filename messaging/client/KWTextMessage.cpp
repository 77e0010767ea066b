/*
 * Carries typed text to and from two JSON forms: the message body, which also includes the user,
 * and the archive, which holds only content and extra.
 */
#include "messaging/client/KWTextMessage.h"

std::shared_ptr<KWTextMessage> KWTextMessage::messageWithContent(std::optional<std::string> content) {
    auto m = std::make_shared<KWTextMessage>();
    m->content = std::move(content);
    return m;
}

std::optional<std::string> KWTextMessage::encode() const {
    base::Json body = base::Json::object();
    // An unset field leaves its key out, while an empty string is written as "".
    if (content) body["content"] = *content;
    if (extra) body["extra"] = *extra;
    writeUser(body);
    return write(body);
}

void KWTextMessage::decodeWithData(const std::optional<std::string>& data) {
    auto d = parseObject(data);
    if (!d) return;
    content = d->stringObjectForKey("content");
    extra = d->stringObjectForKey("extra");
    if (auto* u = d->objectForKey("user")) decodeUserInfo(*u);
}

base::Json KWTextMessage::encodeWithCoder() const {
    base::Json a = base::Json::object();
    if (content) a["content"] = *content;
    if (extra) a["extra"] = *extra;
    return a;
}

void KWTextMessage::initWithCoder(const base::Json& a) {
    // Reads the same two keys that encodeWithCoder() writes, so change them together.
    content = base::stringValue(a, "content");
    extra = base::stringValue(a, "extra");
}
