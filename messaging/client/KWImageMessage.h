// KWImageMessage ("KW:ImgMsg"): a picture. The body carries a small JPEG thumbnail
// in base64, the picture's address and whether it was sent at full size. A received
// thumbnail stays text until first asked for. A local address (one the sender's own
// device wrote) is followed into this application's folders only: it is re-rooted
// under the current home folder, and a path that climbs out with ".." is not
// followed at all. A plain value; one thread at a time.
#pragma once

#include "messaging/client/KWMessageContent.h"
#include "platform/graphics/Image.h"

class KWImageMessage : public KWMessageContent {
public:
    KW_CONTENT_TYPE("KW:ImgMsg", 3)
    static constexpr double kThumbnailSide = 240;

    static std::shared_ptr<KWImageMessage> messageWithImage(std::shared_ptr<gfx::Image> image);
    static std::shared_ptr<KWImageMessage> messageWithImageURI(std::optional<std::string> path);

    std::optional<std::string> encode() const override;
    void decodeWithData(const std::optional<std::string>& data) override;
    bool supportsArchiving() const override { return true; }
    base::Json encodeWithCoder() const override;
    void initWithCoder(const base::Json& archive) override;

    // The thumbnail, made from the received text on first use.
    std::shared_ptr<gfx::Image> thumbnailImage() const;
    void setThumbnailImage(std::shared_ptr<gfx::Image> image) { thumbnailImage_ = std::move(image); }
    // The address; a local path is re-rooted under the current home folder.
    std::optional<std::string> imageUrl() const;
    void setImageUrl(std::optional<std::string> url) { imageUrl_ = std::move(url); }
    // The address as stored, without re-rooting.
    const std::optional<std::string>& rawImageUrl() const { return imageUrl_; }
    static bool isLocalPath(const std::optional<std::string>& value);
    bool isFull() const { return full; }

    std::shared_ptr<gfx::Image> originalImage;
    bool full = false;
    std::optional<std::string> thumbnailBase64String;
    std::optional<std::string> extra;
    // Sent while no store could take it, its picture could be written nowhere on this
    // device (a full disk, its runtime copy refused too): its bubble says so. Never
    // encoded.
    bool notSaved = false;

private:
    mutable std::shared_ptr<gfx::Image> thumbnailImage_;
    mutable std::optional<std::string> imageUrl_;
};
