// KWTextMessage ("KW:TxtMsg"): a text typed by a user. Body {"content", "extra",
// "user"}; read leniently. A plain value; one thread at a time.
#pragma once

#include "messaging/client/KWMessageContent.h"

class KWTextMessage : public KWMessageContent {
public:
    KW_CONTENT_TYPE("KW:TxtMsg", 3)
    static std::shared_ptr<KWTextMessage> messageWithContent(std::optional<std::string> content);

    std::optional<std::string> encode() const override;
    void decodeWithData(const std::optional<std::string>& data) override;
    bool supportsArchiving() const override { return true; }
    base::Json encodeWithCoder() const override;
    void initWithCoder(const base::Json& archive) override;

    std::optional<std::string> content;
    std::optional<std::string> extra;
};
