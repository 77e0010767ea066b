/*
 * Decodes a received body into extra and one article. extra is read before the list is checked, so
 * it is kept even when the body has no usable articles.
 */
#include "messaging/publicservice/KWPublicServiceRichContentMessage.h"

void KWPublicServiceRichContentMessage::decodeWithData(const std::optional<std::string>& data) {
    auto body = parseObject(data);
    if (!body) return;
    extra = body->stringObjectForKey("extra");
    const base::Json* articles = body->objectForKey("articles");
    if (!articles || !articles->is_array()) return;
    for (const auto& element : *articles) {
        auto article = KWDictionary::initWithDictionary(element);
        // Elements that give no dictionary are passed over.
        if (!article) continue;
        richConent = KWRichContentItem::itemWithArticle(*article);
        return;
    }
}
