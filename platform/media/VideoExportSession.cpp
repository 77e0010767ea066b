/*
 * Joins the segments of a composition into one movie, turning and cropping each picture and
 * converting the sound to 44100 Hz. exportNow() checks the sources, creates the writer and runs
 * one SegmentTranscoder over the segments in order; the frame and sample counts run on from
 * segment to segment, so pictures and sound share one timeline. Within a segment, decoded pictures
 * go through a packed copy and a PixelMap into the writer's frame. exportAsynchronously() does the
 * same on a global queue and reports through the status, the error and the completion.
 */
#include "platform/media/VideoExportSession.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/base/DispatchQueue.h"
#include "platform/media/AvSupport.h"
#include "platform/media/MovieWriter.h"
#include "platform/media/VideoAsset.h"

namespace media {

namespace {

constexpr int kSampleRate = 44100;
// Black in limited-range YUV.
constexpr uint8_t kBlackY = 16, kBlackUV = 128;

// Where each render pixel takes its source pixel from (offsets into a packed
// source plane), or -1 where the source does not reach.
struct PixelMap {
    std::vector<int32_t> luma, chroma;

    void build(const gfx::AffineTransform& layer, int srcW, int srcH, int dstW, int dstH) {
        // Goes backwards, from render to source, so that each render pixel gets exactly one value
        // and no holes appear.
        const gfx::AffineTransform back = layer.inverted();
        luma.resize(static_cast<size_t>(dstW) * dstH);
        for (int y = 0; y < dstH; ++y)
            for (int x = 0; x < dstW; ++x) {
                // Samples at pixel centres. For a 640x480 source turned by a quarter and cut to
                // 480x480, render pixel (0, 0) maps back to (80.5, 479.5), so the offset is 479 *
                // 640 + 80 = 306640.
                gfx::Point p = back.apply(gfx::Point{x + 0.5, y + 0.5});
                int sx = static_cast<int>(std::floor(p.x)), sy = static_cast<int>(std::floor(p.y));
                luma[static_cast<size_t>(y) * dstW + x] =
                    sx >= 0 && sy >= 0 && sx < srcW && sy < srcH ? sy * srcW + sx : -1;
            }
        // A source of odd size has its chroma rounded up, 641 wide giving 321, while the render
        // size is already even.
        const int cw = dstW / 2, ch = dstH / 2, scw = (srcW + 1) / 2, sch = (srcH + 1) / 2;
        chroma.resize(static_cast<size_t>(cw) * ch);
        for (int y = 0; y < ch; ++y)
            for (int x = 0; x < cw; ++x) {
                // The middle of a 2x2 block in luma units, halved afterwards: the same example
                // gives (81, 479), chroma (40, 239) and offset 239 * 320 + 40 = 76520.
                gfx::Point p = back.apply(gfx::Point{2.0 * x + 1, 2.0 * y + 1});
                int sx = static_cast<int>(std::floor(p.x / 2)), sy = static_cast<int>(std::floor(p.y / 2));
                chroma[static_cast<size_t>(y) * cw + x] =
                    sx >= 0 && sy >= 0 && sx < scw && sy < sch ? sy * scw + sx : -1;
            }
    }

    // `src` holds packed planes (linesize = width) of the source size.
    void apply(const AVFrame& src, AVFrame& dst) const {
        // dst must have the size build() was given, since its width steps through the map; its
        // rows may be padded.
        const int w = dst.width, h = dst.height;
        for (int y = 0; y < h; ++y) {
            uint8_t* row = dst.data[0] + static_cast<size_t>(y) * dst.linesize[0];
            const int32_t* idx = &luma[static_cast<size_t>(y) * w];
            for (int x = 0; x < w; ++x) row[x] = idx[x] >= 0 ? src.data[0][idx[x]] : kBlackY;
        }
        const int cw = w / 2, ch = h / 2;
        for (int y = 0; y < ch; ++y) {
            uint8_t* u = dst.data[1] + static_cast<size_t>(y) * dst.linesize[1];
            uint8_t* v = dst.data[2] + static_cast<size_t>(y) * dst.linesize[2];
            const int32_t* idx = &chroma[static_cast<size_t>(y) * cw];
            for (int x = 0; x < cw; ++x) {
                u[x] = idx[x] >= 0 ? src.data[1][idx[x]] : kBlackUV;
                v[x] = idx[x] >= 0 ? src.data[2][idx[x]] : kBlackUV;
            }
        }
    }
};

// Transcodes one source into the writer, covering output frames [first, end) and
// the samples up to `sampleEnd`.
class SegmentTranscoder {
public:
    SegmentTranscoder(MovieWriter& writer, int channels, double frameDuration, const std::atomic<bool>* cancelled)
        : writer_(writer), channels_(channels), frameDuration_(frameDuration), cancelled_(cancelled) {}

    // start is the segment's place in the output, in seconds. frameIndex and samplesOut are totals
    // for the whole output, which the caller carries to the next segment.
    base::Status run(const VideoComposition::Segment& segment, gfx::Size render, double start, double duration,
                     int64_t& frameIndex, int64_t& samplesOut) {
        auto input = av::openFile(segment.source);
        if (!input) return input.error();
        AVFormatContext& fc = **input;
        const int vs = av_find_best_stream(&fc, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        if (vs < 0) return base::fail(segment.source.string() + " holds no video track");
        const int as = av_find_best_stream(&fc, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
        auto vdec = av::openDecoder(fc, vs);
        if (!vdec) return vdec.error();
        av::Codec adec;
        if (as >= 0) {
            auto a = av::openDecoder(fc, as);
            if (a) adec = std::move(*a);  // an undecodable sound track is left silent
        }
        const int srcW = (*vdec)->width, srcH = (*vdec)->height;
        if (srcW <= 0 || srcH <= 0 || srcW > VideoAsset::kMaxSide || srcH > VideoAsset::kMaxSide)
            return base::fail("video size outside the accepted range");

        map_.build(segment.layerTransform, srcW, srcH, static_cast<int>(render.width), static_cast<int>(render.height));
        packed_.reset(av_frame_alloc());
        packed_->format = AV_PIX_FMT_YUV420P;
        packed_->width = srcW;
        packed_->height = srcH;
        // Packed planes (no row padding) so the pixel map's offsets hold.
        if (av_frame_get_buffer(packed_.get(), 1) < 0) return base::fail("out of memory");
        // Rounded from the running total, so errors do not add up: at 30 fps two segments of 1.01
        // s end at frames 30 and 61, where rounding each alone would give 60.
        const int64_t frameEnd = std::llround((start + duration) / frameDuration_);
        const int64_t sampleEnd = std::llround((start + duration) * kSampleRate);
        const double vtb = av_q2d(fc.streams[vs]->time_base);
        // Subtracted from each timestamp, so a stream whose first timestamp is 3000 still begins
        // at 0 here.
        const int64_t vstart = fc.streams[vs]->start_time == AV_NOPTS_VALUE ? 0 : fc.streams[vs]->start_time;

        av::Packet packet(av_packet_alloc());
        av::Frame frame(av_frame_alloc());
        // Until a picture is kept nothing can be written; the first one then also fills the output
        // frames before its own time.
        bool haveFrame = false;
        // Writes the kept picture for output frames whose time plus half a frame lies before
        // sourceTime. With frames of 0.1 s and pictures at 0, 0.04 and 0.08, the arrival of 0.08
        // writes frame 0 (0.05 < 0.08) from the picture at 0.04. Slower sources repeat pictures,
        // faster ones lose some.
        auto emitUntil = [&](double sourceTime) -> base::Status {
            // An output frame shows the newest source picture due by its own time.
            while (haveFrame && frameIndex < frameEnd &&
                   frameIndex * frameDuration_ - start + frameDuration_ / 2 < sourceTime) {
                map_.apply(*packed_, *writer_.nextFrame());
                if (auto s = writer_.writeFrame(); !s) return s;
                ++frameIndex;
            }
            return {};
        };
        auto takeVideo = [&]() -> base::Status {
            while (avcodec_receive_frame(vdec->get(), frame.get()) == 0) {
                int64_t pts = frame->best_effort_timestamp;
                double t = pts == AV_NOPTS_VALUE ? 0 : (pts - vstart) * vtb;
                // The earlier picture is written out first, because pack() overwrites it.
                if (auto s = emitUntil(t); !s) return s;
                if (auto s = pack(*frame); !s) return s;
                haveFrame = true;
                av_frame_unref(frame.get());
            }
            return {};
        };
        auto takeAudio = [&]() -> base::Status {
            while (avcodec_receive_frame(adec.get(), frame.get()) == 0) {
                auto s = resample(*frame, samplesOut, sampleEnd);
                av_frame_unref(frame.get());
                if (!s) return s;
            }
            return {};
        };

        while (av_read_frame(&fc, packet.get()) >= 0) {
            // Looked at once per packet, so a cancel takes effect at the next read.
            if (cancelled_ && cancelled_->load()) return base::fail("cancelled", 1);
            base::Status s;
            if (packet->stream_index == vs) {
                avcodec_send_packet(vdec->get(), packet.get());  // a damaged packet is skipped
                s = takeVideo();
            } else if (adec && packet->stream_index == as) {
                avcodec_send_packet(adec.get(), packet.get());
                s = takeAudio();
            }
            av_packet_unref(packet.get());
            if (!s) return s;
        }
        // A null packet makes the decoder give up the pictures it still holds back for reordering.
        avcodec_send_packet(vdec->get(), nullptr);
        if (auto s = takeVideo(); !s) return s;
        if (adec) {
            avcodec_send_packet(adec.get(), nullptr);
            if (auto s = takeAudio(); !s) return s;
        }
        if (!haveFrame) return base::fail(segment.source.string() + " has no decodable video frame");
        // The last picture stays until the segment's end: one frame past the duration makes every
        // frame left due, and frameEnd stops the loop.
        if (auto s = emitUntil(duration + frameDuration_); !s) return s;
        // Silence keeps the sound in step with the pictures when a source's sound
        // is shorter than its pictures, or missing.
        std::vector<float> silence(4096 * channels_, 0.0f);
        while (samplesOut < sampleEnd) {
            int n = static_cast<int>(std::min<int64_t>(4096, sampleEnd - samplesOut));
            if (auto s = writer_.writeAudio(silence.data(), n); !s) return s;
            samplesOut += n;
        }
        return {};
    }

private:
    // Brings a decoded picture into packed_ as 4:2:0 of the size the map was built for. A matching
    // one is copied; another format, or a size that changes in mid-stream, is converted and
    // scaled.
    base::Status pack(const AVFrame& frame) {
        if (frame.format == AV_PIX_FMT_YUV420P && frame.width == packed_->width && frame.height == packed_->height) {
            if (av_frame_copy(packed_.get(), &frame) < 0) return base::fail("cannot copy a video frame");
            return {};
        }
        // The call takes over the old context and returns it, or a new one after freeing the old,
        // hence the release().
        sws_.reset(sws_getCachedContext(sws_.release(), frame.width, frame.height,
                                        static_cast<AVPixelFormat>(frame.format), packed_->width, packed_->height,
                                        AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr, nullptr));
        if (!sws_) return base::fail("cannot convert the video's pixel format");
        sws_scale(sws_.get(), frame.data, frame.linesize, 0, frame.height, packed_->data, packed_->linesize);
        return {};
    }

    base::Status resample(const AVFrame& frame, int64_t& samplesOut, int64_t sampleEnd) {
        if (!swr_) {
            SwrContext* raw = nullptr;
            AVChannelLayout outLayout;
            av_channel_layout_default(&outLayout, channels_);
            if (swr_alloc_set_opts2(&raw, &outLayout, AV_SAMPLE_FMT_FLT, kSampleRate,
                                    const_cast<AVChannelLayout*>(&frame.ch_layout),
                                    static_cast<AVSampleFormat>(frame.format), frame.sample_rate, 0, nullptr) < 0 ||
                swr_init(raw) < 0) {
                swr_free(&raw);
                return base::fail("cannot convert the sound's format");
            }
            swr_.reset(raw);
        }
        const int room = swr_get_out_samples(swr_.get(), frame.nb_samples);
        buffer_.resize(static_cast<size_t>(std::max(room, 0)) * channels_);
        uint8_t* out = reinterpret_cast<uint8_t*>(buffer_.data());
        const int got =
            swr_convert(swr_.get(), &out, room, const_cast<const uint8_t**>(frame.extended_data), frame.nb_samples);
        if (got < 0) return base::fail("cannot convert the sound");
        // Sound past the segment's end is cut: with 44000 of 44100 samples written, a block of
        // 1024 keeps 100; once the end is reached, 0.
        const int keep = static_cast<int>(std::clamp<int64_t>(sampleEnd - samplesOut, 0, got));
        if (keep > 0) {
            if (auto s = writer_.writeAudio(buffer_.data(), keep); !s) return s;
            samplesOut += keep;
        }
        return {};
    }

    MovieWriter& writer_;
    const int channels_;
    const double frameDuration_;
    const std::atomic<bool>* cancelled_;
    PixelMap map_;
    av::Frame packed_;
    av::Sws sws_;
    av::Swr swr_;
    std::vector<float> buffer_;
};

}  // namespace

// Scales the picture, applies the track's transform with its offset scaled alike, then shifts
// along y. For 640x480 with a quarter turn and side 480 the scale is 1 and the shift -80: the
// turned picture, 640 high, lies from -80 to 560, and its middle 480 rows fall in the square. A
// shorter side of 0 gives scale 1 instead of a division by zero.
gfx::AffineTransform VideoComposition::squareLayerTransform(gfx::Size natural, gfx::AffineTransform t, double side) {
    const double w = natural.width, h = natural.height;
    const double shorter = std::min(w, h);
    const double r = shorter > 0 ? side / shorter : 1.0;
    gfx::AffineTransform turned{t.a, t.b, t.c, t.d, r * t.tx, r * t.ty};
    return gfx::AffineTransform::scale(r, r).concat(turned).concat(gfx::AffineTransform::translation(0, -(w - h) / 2));
}

base::Result<VideoComposition> VideoComposition::squareOf(const std::filesystem::path& movie) {
    auto asset = VideoAsset::open(movie);
    if (!asset) return asset.error();
    if (!asset->hasVideo) return base::fail(movie.string() + " holds no video track");
    const double w = std::max(asset->naturalSize.width, 0.0), h = std::max(asset->naturalSize.height, 0.0);
    const double side = std::min(h, w);
    VideoComposition c;
    c.renderSize = {side, side};
    c.segments.push_back({movie, squareLayerTransform(asset->naturalSize, asset->preferredTransform, side)});
    return c;
}

VideoExportSession::VideoExportSession(VideoComposition composition, std::filesystem::path output)
    : composition_(std::move(composition)), output_(std::move(output)) {}

base::Error VideoExportSession::error() const {
    std::lock_guard lock(mutex_);
    return error_;
}

void VideoExportSession::exportAsynchronously(std::function<void()> completion) {
    // Set before the work is queued, or it could overwrite the result of a quick export.
    status_ = Status::Exporting;
    // The queued block keeps the session alive until it has ended; the session must therefore be
    // owned by a shared_ptr.
    auto self = shared_from_this();
    base::DispatchQueue::global()->async([self, completion = std::move(completion)] {
        base::Status s = exportNow(self->composition_, self->output_, &self->cancelled_);
        if (s) {
            self->status_ = Status::Completed;
        } else {
            {
                std::lock_guard lock(self->mutex_);
                self->error_ = s.error();
            }
            // The flag decides, so a failure after a cancel request counts as cancelled whatever
            // its cause; an export that still finished stays Completed.
            self->status_ = self->cancelled_ ? Status::Cancelled : Status::Failed;
        }
        // Runs on the queue's thread, after status and error are set.
        if (completion) completion();
    });
}

base::Status VideoExportSession::exportNow(const VideoComposition& composition, const std::filesystem::path& output,
                                           const std::atomic<bool>* cancelled) {
    if (composition.segments.empty()) return base::fail("nothing to export");
    // 4:2:0 chroma halves both sides, so odd sizes lose a pixel: 481 becomes 480.
    const int w = static_cast<int>(composition.renderSize.width) & ~1;
    const int h = static_cast<int>(composition.renderSize.height) & ~1;
    if (w <= 0 || h <= 0 || w > VideoAsset::kMaxSide || h > VideoAsset::kMaxSide)
        return base::fail("render size outside the accepted range");
    // Written as a negated range so that a NaN is refused too.
    if (!(composition.frameDuration > 0.001 && composition.frameDuration <= 1))
        return base::fail("frame duration outside the accepted range");

    // Every source is opened once before the writer is created, so an unreadable one is reported
    // before any output is begun.
    std::vector<VideoAsset> assets;
    int channels = 1;
    for (const auto& segment : composition.segments) {
        auto asset = VideoAsset::open(segment.source);
        if (!asset) return asset.error();
        if (!asset->hasVideo) return base::fail(segment.source.string() + " holds no video track");
        assets.push_back(*asset);
    }
    for (const auto& segment : composition.segments) {
        auto input = av::openFile(segment.source);
        if (!input) continue;
        int as = av_find_best_stream(input->get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
        // Stereo as soon as one source has two or more channels, mono otherwise; six channels
        // count as 2.
        if (as >= 0) channels = std::max(channels, std::min(2, (*input)->streams[as]->codecpar->ch_layout.nb_channels));
    }

    MovieWriter::Options options;
    options.width = w;
    options.height = h;
    // Whole frames per second: 0.0333 s gives 30. The transcoder gets 1 / fps, not the given
    // duration, so both keep the same pace.
    options.fps = std::max(1, static_cast<int>(std::lround(1.0 / composition.frameDuration)));
    options.sampleRate = kSampleRate;
    options.channels = channels;
    auto writer = MovieWriter::create(output, options);
    if (!writer) return writer.error();

    double start = 0;
    int64_t frameIndex = 0, samplesOut = 0;
    SegmentTranscoder transcoder(**writer, channels, 1.0 / options.fps, cancelled);
    for (size_t i = 0; i < composition.segments.size(); ++i) {
        gfx::Size render{static_cast<double>(w), static_cast<double>(h)};
        if (auto s = transcoder.run(composition.segments[i], render, start, assets[i].duration, frameIndex, samplesOut);
            !s)
            return s;
        start += assets[i].duration;
    }
    return (*writer)->finish();
}

}  // namespace media
