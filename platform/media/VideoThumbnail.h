// VideoThumbnail: takes the frame a video file shows at time 0 as an image, or says
// why it cannot. Stateless; any thread may call it (each call opens its own decoder).
// Files come from outside (recordings, downloads): a file that is missing, is not a
// video, is cut short or states absurd dimensions gives an error text, never a crash.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "platform/base/Result.h"
#include "platform/graphics/Geometry.h"
#include "platform/graphics/Image.h"
#include "platform/media/VideoAsset.h"

struct AVFrame;

namespace media {

class VideoThumbnail {
public:
    // Frames larger than this on either side are refused before any pixel memory is
    // allocated.
    static constexpr int kMaxSide = 8192;

    struct Result {
        std::shared_ptr<gfx::Image> image;  // scale 1, one pixel per point; null on failure
        std::string error;                  // why there is no image; empty on success
        explicit operator bool() const { return image != nullptr; }
    };

    // The frame at time 0 (the first frame shown) of the file's best video stream.
    // `maxSide` lowers the size bound (never raises it above kMaxSide).
    static Result frameAtStart(const std::filesystem::path& path, int maxSide = kMaxSide);
    // The same frame turned by the track's preferred transform, as a player shows it.
    static Result uprightFrameAtStart(const std::filesystem::path& path);

    // What a player needs before it plays, from one opening of the movie: its facts
    // and, when it has a picture, the upright first frame (or why there is none).
    struct Preview {
        VideoAsset asset;
        Result frame;
    };
    static base::Result<Preview> preview(const std::filesystem::path& path);
    // The same for a movie served on this machine ("http://127.0.0.1:...").
    static base::Result<Preview> previewOfAddress(const std::string& url);

    // A decoded picture as an opaque image, and an image turned by a track's
    // preferred transform (the movie player's pictures, one after another).
    static Result imageOf(const AVFrame& frame, int maxSide = kMaxSide);
    static Result upright(Result frame, const gfx::AffineTransform& transform);
};

}  // namespace media
