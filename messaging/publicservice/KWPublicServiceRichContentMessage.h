// KWPublicServiceRichContentMessage ("KW:PSImgTxtMsg"): a public-service account's
// single-article message. Only received: the first article object of the body is
// kept, later ones are ignored, and nothing is written back. A plain value owned by
// its message; one thread at a time.
#pragma once

#include <memory>

#include "messaging/client/KWMessageContent.h"
#include "messaging/publicservice/KWRichContentItem.h"

class KWPublicServiceRichContentMessage : public KWMessageContent {
public:
    KW_CONTENT_TYPE("KW:PSImgTxtMsg", 3)

    // Never sent from the user's side: always nothing.
    std::optional<std::string> encode() const override { return std::nullopt; }
    void decodeWithData(const std::optional<std::string>& data) override;

    std::shared_ptr<KWRichContentItem> richConent;
    std::optional<std::string> extra;
};
