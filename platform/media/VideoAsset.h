// VideoAsset: the facts of a movie file that screens and the export need: its
// duration, the natural size of its first video track (the encoded picture, before
// the track's transform), the track's preferred transform (how the picture is turned
// to be shown upright) and whether it has audio. A value; open() may be called from
// any thread. Files come from outside: anything unreadable is an error, never a crash.
#pragma once

#include <filesystem>
#include <string>

#include "platform/base/Result.h"
#include "platform/graphics/Geometry.h"

namespace media {

struct VideoAsset {
    // Pictures larger than this on a side are refused.
    static constexpr int kMaxSide = 8192;

    double duration = 0;    // seconds; the longest track
    gfx::Size naturalSize;  // of the first video track; zero without one
    gfx::AffineTransform preferredTransform;
    double frameRate = 0;  // of the first video track
    bool hasVideo = false;
    bool hasAudio = false;

    static base::Result<VideoAsset> open(const std::filesystem::path& path);
    // A movie served over HTTP on this machine (the stand-ins' camera streams).
    static base::Result<VideoAsset> openLoopbackAddress(const std::string& url);
};

}  // namespace media
