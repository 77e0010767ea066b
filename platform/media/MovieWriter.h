// MovieWriter: writes an MPEG-4 movie of H.264 video (libx264) and AAC audio, the
// format this system records and exports. Frames go in as YUV 4:2:0 at the size
// given at creation, one every 1/fps seconds; audio goes in as mono or stereo
// float samples. The track's preferred transform is stored in the file, so readers
// show the picture the way it was held.
//
// The movie is written to a private file beside the target and renamed onto it only
// when finish() succeeds: a failed or abandoned writer leaves no file behind.
// One thread at a time; the writer is not shared.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/base/Result.h"
#include "platform/graphics/Geometry.h"

struct AVFrame;

namespace media {

class MovieWriter {
public:
    struct Options {
        int width = 0;
        int height = 0;
        int fps = 30;
        bool audio = true;
        int sampleRate = 44100;
        int channels = 1;
        gfx::AffineTransform transform;  // stored as the video track's matrix
        // x264 quality and speed: the "medium quality" of an export.
        int crf = 26;
        std::string preset = "veryfast";
        bool fastStart = true;  // moov first, for playing while downloading
    };

    static base::Result<std::unique_ptr<MovieWriter>> create(const std::filesystem::path& path, const Options& options);
    ~MovieWriter();
    MovieWriter(const MovieWriter&) = delete;
    MovieWriter& operator=(const MovieWriter&) = delete;

    // A frame to fill for the next picture (YUV420P, width x height); valid until
    // the next call of writeFrame().
    AVFrame* nextFrame();
    // Encodes the frame from nextFrame() one frame period after the last (the first at 0).
    base::Status writeFrame();
    // Encodes it at `index` frame periods from the start, which must be later than the
    // last; the picture before it shows until then.
    base::Status writeFrameAt(int64_t index);
    // Interleaved samples, `count` per channel.
    base::Status writeAudio(const float* samples, int count);
    // Flushes both encoders, writes the index and moves the file into place.
    base::Status finish();

    int64_t framesWritten() const;
    int64_t samplesWritten() const;

    class Impl;

private:
    explicit MovieWriter(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace media
