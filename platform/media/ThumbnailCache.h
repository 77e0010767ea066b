// ThumbnailCache: the square thumbnails of the pictures and movies in her pictures
// folder, made once and kept as small JPEG files in a cache folder (her XDG cache
// folder's "cubby/thumbnails" unless a caller names another). A thumbnail is named by a
// digest of the file's path, size and modification time, so a changed file gets a new
// one and an unchanged file is never decoded again. A file that does not decode leaves
// a marker instead, so it is tried once, not at every look at the folder.
//
// Any thread may call it: every file is written whole (a temporary file renamed), so
// two threads making the same thumbnail at once only do the work twice.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/graphics/Image.h"

namespace media {

class ThumbnailCache {
public:
    static constexpr double kSide = 150;  // pixels
    enum class Kind { Picture, Movie };
    // What tells one version of a file from another.
    struct Stamp {
        uint64_t size = 0;
        int64_t modifiedNs = 0;
    };

    explicit ThumbnailCache(std::filesystem::path folder);
    // $XDG_CACHE_HOME/cubby/thumbnails, else ~/.cache/cubby/thumbnails.
    static std::filesystem::path defaultFolder();

    const std::filesystem::path& folder() const { return folder_; }
    // The name a file's thumbnail is kept under.
    static std::string keyFor(const std::filesystem::path& file, Stamp stamp);
    // Makes the thumbnail unless it is there; false when the file does not decode
    // (then or at an earlier try).
    bool prepare(const std::filesystem::path& file, const std::string& key, Kind kind) const;
    // The kept thumbnail; null when there is none.
    std::shared_ptr<gfx::Image> thumbnail(const std::string& key) const;

    // The picture decoded for a box of `box` pixels (covering it when `covering`; an
    // empty box: at full size):
    // JPEG and PNG through the image codecs, GIF, WebP and movies through FFmpeg (their
    // first frame, upright). Null when it does not decode.
    static std::shared_ptr<gfx::Image> decode(const std::filesystem::path& file, Kind kind, gfx::Size box,
                                              bool covering);
    // A kSide square cut from the middle of `image`.
    static std::shared_ptr<gfx::Image> squareCut(const std::shared_ptr<gfx::Image>& image);

private:
    const std::filesystem::path folder_;
};

}  // namespace media
