/*
 * Moves an article card between its five fields and a JSON body, in which imageURL travels as
 * "imageUri" and digest as "content".
 */
#include "messaging/client/KWRichContentMessage.h"

std::shared_ptr<KWRichContentMessage> KWRichContentMessage::messageWithTitle(std::optional<std::string> title,
                                                                             std::optional<std::string> digest,
                                                                             std::optional<std::string> imageURL,
                                                                             std::optional<std::string> url,
                                                                             std::optional<std::string> extra) {
    auto m = std::make_shared<KWRichContentMessage>();
    // value_or("") leaves every field set, so encode() writes all five keys for a card built here,
    // even the empty ones. On an instance whose field is unset, encode() leaves that key out.
    m->title = title.value_or("");
    m->digest = digest.value_or("");
    m->imageURL = imageURL.value_or("");
    m->url = url.value_or("");
    m->extra = extra.value_or("");
    return m;
}

std::optional<std::string> KWRichContentMessage::encode() const {
    base::Json body = base::Json::object();
    if (imageURL) body["imageUri"] = *imageURL;
    if (extra) body["extra"] = *extra;
    if (digest) body["content"] = *digest;
    if (title) body["title"] = *title;
    if (url) body["url"] = *url;
    writeUser(body);
    return write(body);
}

void KWRichContentMessage::decodeWithData(const std::optional<std::string>& data) {
    auto d = parseObject(data);
    // When parseObject yields nothing, the fields keep their earlier values. Past this point all
    // five are assigned, so decoding into a used object replaces its fields and does not merge
    // them.
    if (!d) return;
    imageURL = d->stringObjectForKey("imageUri");
    title = d->stringObjectForKey("title");
    extra = d->stringObjectForKey("extra");
    digest = d->stringObjectForKey("content");
    url = d->stringObjectForKey("url");
    if (auto* u = d->objectForKey("user")) decodeUserInfo(*u);
}
