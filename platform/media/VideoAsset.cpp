/*
 * Reads a movie's duration, picture size, turn, frame rate and whether it has sound. Both ways of
 * opening, by path and by loopback address, end in assetOf(), which picks the best video and audio
 * streams and fails when there is neither.
 */
#include "platform/media/VideoAsset.h"

#include <algorithm>

#include "platform/media/AvSupport.h"

namespace media {

base::Result<VideoAsset> av::assetOf(AVFormatContext& fc, const std::string& name) {
    VideoAsset asset;
    const int video = av_find_best_stream(&fc, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    const int audio = av_find_best_stream(&fc, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (video < 0 && audio < 0) return base::fail(name + " holds no audio or video");
    double longest = 0;
    for (unsigned i = 0; i < fc.nb_streams; ++i) {
        const AVStream* st = fc.streams[i];
        // Unset durations are negative and are skipped. A duration of 90000 in units of 1/30000 s
        // is 3 s.
        if (st->duration > 0 && st->time_base.den > 0)
            longest = std::max(longest, st->duration * av_q2d(st->time_base));
    }
    // The container's own duration, in microseconds, serves when no stream states one.
    if (longest <= 0 && fc.duration > 0) longest = fc.duration / static_cast<double>(AV_TIME_BASE);
    asset.duration = longest;
    if (video >= 0) {
        const AVStream* st = fc.streams[video];
        const int w = st->codecpar->width, h = st->codecpar->height;
        // Bounded here, so that a picture's pixel offsets fit in 32 bits: 8192 * 8192 is about 67
        // million.
        if (w <= 0 || h <= 0 || w > VideoAsset::kMaxSide || h > VideoAsset::kMaxSide)
            return base::fail("video of " + std::to_string(w) + "x" + std::to_string(h) +
                              " pixels is outside the accepted size");
        asset.hasVideo = true;
        asset.naturalSize = {static_cast<double>(w), static_cast<double>(h)};
        const av::Matrix m = av::displayMatrix(*st);
        asset.preferredTransform = {m.a, m.b, m.c, m.d, m.tx, m.ty};
        AVRational rate = st->r_frame_rate.num > 0 ? st->r_frame_rate : st->avg_frame_rate;
        asset.frameRate = rate.den > 0 ? av_q2d(rate) : 0;
    }
    asset.hasAudio = audio >= 0;
    return asset;
}

base::Result<VideoAsset> VideoAsset::open(const std::filesystem::path& path) {
    auto input = av::openFile(path);
    if (!input) return input.error();
    return av::assetOf(**input, path.string());
}

base::Result<VideoAsset> VideoAsset::openLoopbackAddress(const std::string& url) {
    auto input = av::openLoopbackAddress(url);
    if (!input) return input.error();
    return av::assetOf(**input, url);
}

}  // namespace media
