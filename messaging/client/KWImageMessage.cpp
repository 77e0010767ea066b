/*
 * Builds picture messages from an image or a path and converts them to and from two JSON forms:
 * the body that encode and decodeWithData exchange, and the archive that encodeWithCoder and
 * initWithCoder exchange. Both writers fetch the thumbnail through thumbnailImage(), so text that
 * arrived undecoded is turned into an image first. The const getters may fill or rewrite mutable
 * fields, so even reading a message changes its state.
 */
#include "messaging/client/KWImageMessage.h"

#include "messaging/client/KWUtilities.h"
#include "platform/base/AppHome.h"

namespace {

std::optional<std::string> base64Image(const std::shared_ptr<gfx::Image>& image) {
    if (!image) return std::nullopt;
    auto jpeg = image->jpegData(0.3);
    return jpeg ? std::optional(KWUtilities::base64EncodedStringFrom(*jpeg)) : std::nullopt;
}

std::shared_ptr<gfx::Image> imageFromBase64(const std::optional<std::string>& text) {
    auto bytes = KWUtilities::dataWithBase64EncodedString(text);
    return bytes ? gfx::Image::fromData(*bytes, 1.0) : nullptr;
}

bool climbsOut(const std::string& path) {
    // Compares whole path components, so "a/../b" is caught while a file named "a..b" passes.
    for (const auto& part : std::filesystem::path(path))
        if (part == "..") return true;
    return false;
}

}  // namespace

std::shared_ptr<KWImageMessage> KWImageMessage::messageWithImage(std::shared_ptr<gfx::Image> image) {
    auto m = std::make_shared<KWImageMessage>();
    // Must run before the move below, which leaves image empty.
    m->thumbnailImage_ = KWUtilities::imageByScalingAndCropSize(image, {kThumbnailSide, kThumbnailSide});
    m->originalImage = std::move(image);
    return m;
}

std::shared_ptr<KWImageMessage> KWImageMessage::messageWithImageURI(std::optional<std::string> path) {
    auto m = std::make_shared<KWImageMessage>();
    // A missing path is stored as an empty string, so encode still writes imageUri, as "".
    m->imageUrl_ = path.value_or("");
    if (path && !path->empty())
        m->thumbnailImage_ =
            KWUtilities::imageByScalingAndCropSize(gfx::Image::fromFile(*path, 1.0), {kThumbnailSide, kThumbnailSide});
    return m;
}

bool KWImageMessage::isLocalPath(const std::optional<std::string>& value) {
    return value && !value->empty() && ((*value)[0] == '/' || (*value)[0] == '~');
}

std::optional<std::string> KWImageMessage::imageUrl() const {
    // Remote, empty and absent addresses come back untouched; only those starting with '/' or '~'
    // go further.
    if (!isLocalPath(imageUrl_)) return imageUrl_;
    const std::string& path = *imageUrl_;
    if (climbsOut(path)) return std::nullopt;
    const std::string home = base::AppHome::root().string();
    const std::string documents = (base::AppHome::root() / "Documents").string();
    const std::string caches = (base::AppHome::root() / "Library/Caches/Kestwin").string();
    if (path.find(documents) != std::string::npos || path.find(caches) != std::string::npos) return path;
    for (const char* word : {"Documents", "Library/Caches/Kestwin"}) {
        auto at = path.find(word);
        if (at != std::string::npos) {
            // With home "/new", "/old/Documents/a.jpg" becomes "/new/Documents/a.jpg". The result
            // is stored, so later calls return at the check above and rawImageUrl() also shows the
            // new path.
            imageUrl_ = home + "/" + path.substr(at);
            return imageUrl_;
        }
    }
    return path;
}

std::shared_ptr<gfx::Image> KWImageMessage::thumbnailImage() const {
    // An image already present wins over the text. If decoding fails the field stays null and the
    // next call tries again.
    if (!thumbnailImage_ && thumbnailBase64String) thumbnailImage_ = imageFromBase64(thumbnailBase64String);
    return thumbnailImage_;
}

std::optional<std::string> KWImageMessage::encode() const {
    base::Json body = base::Json::object();
    // The content key is written even without a thumbnail, as an empty string, whereas the
    // optional keys below are left out.
    body["content"] = base64Image(thumbnailImage()).value_or("");
    if (auto url = imageUrl()) body["imageUri"] = *url;
    if (extra) body["extra"] = *extra;
    if (full) body["full"] = true;
    writeUser(body);
    return write(body);
}

void KWImageMessage::decodeWithData(const std::optional<std::string>& data) {
    auto d = parseObject(data);
    // Unparsable data leaves every field as it was.
    if (!d) return;
    imageUrl_ = d->stringObjectForKey("imageUri");
    extra = d->stringObjectForKey("extra");
    auto f = d->doubleForKey("full");
    // An absent value counts as false, matching encode, which writes the key only when true.
    full = f && *f != 0;
    if (auto* u = d->objectForKey("user")) decodeUserInfo(*u);
    thumbnailBase64String = d->stringObjectForKey("content");
}

base::Json KWImageMessage::encodeWithCoder() const {
    base::Json a = base::Json::object();
    if (extra) a["extra"] = *extra;
    // The received text itself is not archived, so this call is what carries an undecoded
    // thumbnail into the archive.
    if (auto t = thumbnailImage(); t && t->pngData())
        a["thumbnailImage"] = KWUtilities::base64EncodedStringFrom(*t->pngData());
    // Stored without re-rooting; imageUrl() adapts it to the current home folder when it is read
    // back.
    if (imageUrl_) a["imageUrl"] = *imageUrl_;
    if (originalImage && originalImage->pngData())
        a["originalImage"] = KWUtilities::base64EncodedStringFrom(*originalImage->pngData());
    return a;
}

void KWImageMessage::initWithCoder(const base::Json& a) {
    extra = base::stringValue(a, "extra");
    thumbnailImage_ = imageFromBase64(base::stringValue(a, "thumbnailImage"));
    imageUrl_ = base::stringValue(a, "imageUrl");
    originalImage = imageFromBase64(base::stringValue(a, "originalImage"));
}
