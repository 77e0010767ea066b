// VideoExportSession: exports movie files, one after another, into one H.264/AAC
// MPEG-4 file at a chosen render size, each source drawn through its own layer
// transform (source pixels to render pixels; what no source covers is black). This
// is how a recording becomes the square movie that answers carry.
//
//   auto session = std::make_shared<media::VideoExportSession>(composition, outPath);
//   session->exportAsynchronously([session] { if (session->status() == Completed) ... });
//
// The export runs on the global queue; the completion runs there too, once, whatever
// the outcome (callers move to the main queue themselves). status() and error() may
// be read from any thread; cancelExport() too. A failed or cancelled export leaves
// no file at the output path.
#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/base/Result.h"
#include "platform/graphics/Geometry.h"

namespace media {

struct VideoComposition {
    struct Segment {
        std::filesystem::path source;
        gfx::AffineTransform layerTransform;  // source pixels -> render pixels
    };
    std::vector<Segment> segments;  // played one after another, oldest first
    gfx::Size renderSize;           // pixels; rounded down to even
    double frameDuration = 1.0 / 30;

    // The layer transform that fills a `side` x `side` render with the middle of a
    // track's upright picture: the picture scaled by side / min(w, h), turned by the
    // track's preferred transform (its translation scaled alike) and moved up by
    // (w - h) / 2, where w x h is the track's natural size.
    static gfx::AffineTransform squareLayerTransform(gfx::Size naturalSize, gfx::AffineTransform preferred,
                                                     double side);
    // One movie as a square of the side min(w, h), cut from the middle of its
    // upright picture.
    static base::Result<VideoComposition> squareOf(const std::filesystem::path& movie);
};

class VideoExportSession : public std::enable_shared_from_this<VideoExportSession> {
public:
    enum class Status { Waiting, Exporting, Completed, Failed, Cancelled };

    VideoExportSession(VideoComposition composition, std::filesystem::path output);

    void exportAsynchronously(std::function<void()> completion);
    void cancelExport() { cancelled_ = true; }

    Status status() const { return status_.load(); }
    // Why the export failed; empty message otherwise.
    base::Error error() const;
    const std::filesystem::path& outputPath() const { return output_; }

    // The same work on the calling thread.
    static base::Status exportNow(const VideoComposition& composition, const std::filesystem::path& output,
                                  const std::atomic<bool>* cancelled = nullptr);

private:
    const VideoComposition composition_;
    const std::filesystem::path output_;
    std::atomic<Status> status_{Status::Waiting};
    std::atomic<bool> cancelled_{false};
    mutable std::mutex mutex_;  // guards error_
    base::Error error_;
};

}  // namespace media
