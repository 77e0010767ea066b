/*
 * Turns a received body into a list of article items plus an optional extra string, replacing what
 * the message held; a body that does not parse leaves both fields as they were.
 */
#include "messaging/publicservice/KWPublicServiceMultiRichContentMessage.h"

void KWPublicServiceMultiRichContentMessage::decodeWithData(const std::optional<std::string>& data) {
    auto body = parseObject(data);
    if (!body) return;
    std::vector<std::shared_ptr<KWRichContentItem>> items;
    const base::Json* articles = body->objectForKey("articles");
    if (articles && articles->is_array()) {
        for (const auto& element : *articles) {
            auto article = KWDictionary::initWithDictionary(element);
            if (article) items.push_back(KWRichContentItem::itemWithArticle(*article));
        }
    }
    richConents = std::move(items);
    extra = body->stringObjectForKey("extra");
}
