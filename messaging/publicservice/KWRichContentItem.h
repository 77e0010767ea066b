// KWRichContentItem: one article of a public-service message: title, summary,
// picture address, page address and the sender's free text. A plain value owned by
// its content; one thread at a time.
#pragma once

#include <memory>
#include <optional>
#include <string>

class KWDictionary;

class KWRichContentItem {
public:
    static std::shared_ptr<KWRichContentItem> messageWithTitle(std::optional<std::string> title,
                                                               std::optional<std::string> digest,
                                                               std::optional<std::string> imageURL,
                                                               std::optional<std::string> url,
                                                               std::optional<std::string> extra) {
        auto item = std::make_shared<KWRichContentItem>();
        item->title = std::move(title);
        item->digest = std::move(digest);
        item->imageURL = std::move(imageURL);
        item->url = std::move(url);
        item->extra = std::move(extra);
        return item;
    }
    // An article without a page.
    static std::shared_ptr<KWRichContentItem> messageWithTitle(std::optional<std::string> title,
                                                               std::optional<std::string> digest,
                                                               std::optional<std::string> imageURL,
                                                               std::optional<std::string> extra) {
        return messageWithTitle(std::move(title), std::move(digest), std::move(imageURL), std::nullopt,
                                std::move(extra));
    }

    // An article object of a received body: "title", "digest", "picurl" into imageURL
    // and "url", each read as a string; no extra.
    static std::shared_ptr<KWRichContentItem> itemWithArticle(const KWDictionary& article);

    std::optional<std::string> title;
    std::optional<std::string> digest;
    std::optional<std::string> imageURL;
    std::optional<std::string> url;
    std::optional<std::string> extra;
};
