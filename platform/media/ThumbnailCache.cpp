/*
 * Turns picture and movie files into small square JPEGs and keeps them on disk under a key made
 * from the file's identity. A caller gets the key from keyFor(), calls prepare() to make the
 * thumbnail if needed, then thumbnail() to load it. Apart from the folder's name, calls share
 * nothing but the files on disk.
 */
#include "platform/media/ThumbnailCache.h"

#include <algorithm>
#include <cstdlib>

#include "platform/base/Digest.h"
#include "platform/base/Files.h"
#include "platform/media/VideoThumbnail.h"

namespace media {

namespace fs = std::filesystem;

namespace {

bool decodedByImageCodecs(const fs::path& file) {
    std::string ext = file.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    return ext == ".jpg" || ext == ".jpeg" || ext == ".png";
}

}  // namespace

ThumbnailCache::ThumbnailCache(fs::path folder) : folder_(std::move(folder)) {}

fs::path ThumbnailCache::defaultFolder() {
    const char* xdg = std::getenv("XDG_CACHE_HOME");
    // A relative XDG_CACHE_HOME is ignored, as the XDG rules ask.
    if (xdg && fs::path(xdg).is_absolute()) return fs::path(xdg) / "cubby" / "thumbnails";
    const char* home = std::getenv("HOME");
    return fs::path(home ? home : "/tmp") / ".cache" / "cubby" / "thumbnails";
}

std::string ThumbnailCache::keyFor(const fs::path& file, Stamp stamp) {
    // The zero bytes keep the parts apart: without them size 12 with time 3 would give the same
    // text as size 1 with time 23.
    return base::md5Hex(file.string() + '\0' + std::to_string(stamp.size) + '\0' + std::to_string(stamp.modifiedNs));
}

std::shared_ptr<gfx::Image> ThumbnailCache::decode(const fs::path& file, Kind kind, gfx::Size box, bool covering) {
    if (kind == Kind::Picture && decodedByImageCodecs(file))
        return box.width > 0 && box.height > 0 ? gfx::Image::fromFileForBox(file, box, covering)
                                               : gfx::Image::fromFile(file);
    return VideoThumbnail::uprightFrameAtStart(file).image;
}

std::shared_ptr<gfx::Image> ThumbnailCache::squareCut(const std::shared_ptr<gfx::Image>& image) {
    if (!image) return nullptr;
    const double w = image->pixelWidth(), h = image->pixelHeight(), side = std::min(w, h);
    return gfx::Image::drawn(
        {kSide, kSide},
        [&](cairo_t* cr) {
            // For 640x480 the scale is 150 / 480 = 0.3125, so the image is drawn 200x150 at x =
            // -25 and 25 pixels fall off each side.
            const double s = kSide / side;
            image->draw(cr, {-(w - side) / 2 * s, -(h - side) / 2 * s, w * s, h * s});
        },
        1.0);
}

bool ThumbnailCache::prepare(const fs::path& file, const std::string& key, Kind kind) const {
    const fs::path kept = folder_ / (key + ".jpg");
    const fs::path refused = folder_ / (key + ".bad");
    if (base::exists(kept)) return true;
    if (base::exists(refused)) return false;
    auto thumb = squareCut(decode(file, kind, {kSide, kSide}, true));
    auto jpeg = thumb ? thumb->jpegData(0.8) : std::nullopt;
    // A cache that cannot be written costs only the time to decode again.
    (void)base::makePrivateFolders(folder_);
    // Failed decoding and failed encoding both leave the marker; it holds until the file changes
    // and so gets another key.
    if (!jpeg) {
        (void)base::writeFileAtomic(refused, "");
        return false;
    }
    (void)base::writeFileAtomic(kept, *jpeg);
    // True means the file decoded, even if the JPEG could not be kept.
    return true;
}

std::shared_ptr<gfx::Image> ThumbnailCache::thumbnail(const std::string& key) const {
    return gfx::Image::fromFile(folder_ / (key + ".jpg"));
}

}  // namespace media
