// KWLocationMessage ("KW:LBSMsg"): a place: coordinate, name ("poi") and a map
// thumbnail in base64. Read leniently, and only from a body that parses. A plain
// value; one thread at a time.
#pragma once

#include "messaging/client/KWLocation.h"
#include "messaging/client/KWMessageContent.h"
#include "platform/graphics/Image.h"

class KWLocationMessage : public KWMessageContent {
public:
    KW_CONTENT_TYPE("KW:LBSMsg", 3)
    static constexpr double kThumbnailSide = 360;

    // An absent name becomes "<longitude> <latitude>" with six decimals each.
    static std::shared_ptr<KWLocationMessage> messageWithLocationImage(std::shared_ptr<gfx::Image> image,
                                                                       KWLocation location,
                                                                       std::optional<std::string> locationName);

    std::optional<std::string> encode() const override;
    void decodeWithData(const std::optional<std::string>& data) override;
    bool supportsArchiving() const override { return true; }
    base::Json encodeWithCoder() const override;
    void initWithCoder(const base::Json& archive) override;
    // "location info (<longitude>, <latitude>)".
    std::string description() const;

    KWLocation location;
    std::optional<std::string> locationName;
    std::shared_ptr<gfx::Image> thumbnailImage;
    std::optional<std::string> extra;
};
