// KWPublicServiceMultiRichContentMessage ("KW:PSMultiImgTxtMsg"): a public-service
// account's message of several articles, in the body's order. Only received; a body
// without articles gives an empty list. A plain value owned by its message; one
// thread at a time.
#pragma once

#include <memory>
#include <vector>

#include "messaging/client/KWMessageContent.h"
#include "messaging/publicservice/KWRichContentItem.h"

class KWPublicServiceMultiRichContentMessage : public KWMessageContent {
public:
    KW_CONTENT_TYPE("KW:PSMultiImgTxtMsg", 3)

    // Never sent from the user's side: always nothing.
    std::optional<std::string> encode() const override { return std::nullopt; }
    void decodeWithData(const std::optional<std::string>& data) override;

    std::vector<std::shared_ptr<KWRichContentItem>> richConents;
    std::optional<std::string> extra;
};
