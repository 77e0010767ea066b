/*
 * Builds an article item from a received dictionary by reading four named strings and handing them
 * to messageWithTitle.
 */
#include "messaging/publicservice/KWRichContentItem.h"

#include "messaging/client/KWDictionary.h"

std::shared_ptr<KWRichContentItem> KWRichContentItem::itemWithArticle(const KWDictionary& article) {
    return messageWithTitle(article.stringObjectForKey("title"), article.stringObjectForKey("digest"),
                            article.stringObjectForKey("picurl"), article.stringObjectForKey("url"), std::nullopt);
}
