// KWRichContentMessage ("KW:ImgTextMsg"): an article card: title, digest, picture
// address and link. Read leniently. A plain value; one thread at a time.
#pragma once

#include "messaging/client/KWMessageContent.h"

class KWRichContentMessage : public KWMessageContent {
public:
    KW_CONTENT_TYPE("KW:ImgTextMsg", 3)
    // Absent arguments become "".
    static std::shared_ptr<KWRichContentMessage> messageWithTitle(std::optional<std::string> title,
                                                                  std::optional<std::string> digest,
                                                                  std::optional<std::string> imageURL,
                                                                  std::optional<std::string> url,
                                                                  std::optional<std::string> extra);

    std::optional<std::string> encode() const override;
    void decodeWithData(const std::optional<std::string>& data) override;

    std::optional<std::string> title, digest, imageURL, url, extra;
};
