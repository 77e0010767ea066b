/*
 * Encodes pictures and sound into an MP4 container through FFmpeg. Opening sets up the encoders,
 * their streams and the file header; after that, pictures go from one reusable frame into the
 * H.264 encoder, while audio samples collect in one AAC block until it is full. Both paths end in
 * the same send step, which moves finished packets into the container. The calls must run in
 * order: create, then frames and audio, then finish. Output goes to a ".part" path, and a flag set
 * after the rename tells the destructor whether to delete it.
 */
#include "platform/media/MovieWriter.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

#include <algorithm>
#include <system_error>
#include <vector>

#include "platform/base/Files.h"
#include "platform/media/AvSupport.h"

namespace media {

class MovieWriter::Impl {
public:
    // The output is closed before the format context is freed, because avformat_free_context does
    // not close pb. Deletion comes last and also covers an open() that failed halfway, since
    // partPath_ is set near its start.
    ~Impl() {
        if (format_) {
            if (format_->pb) avio_closep(&format_->pb);
            avformat_free_context(format_);
        }
        if (!finished_ && !partPath_.empty()) {
            std::error_code ec;
            std::filesystem::remove(partPath_, ec);
        }
    }

    base::Status open(const std::filesystem::path& path, const Options& o) {
        av::quietLibraries();
        options_ = o;
        target_ = path;
        partPath_ = path;
        partPath_ += ".part";
        // Chroma planes in YUV 4:2:0 have half the width and half the height, so 640x480 carries
        // 320x240 chroma and an odd side is refused.
        if (o.width <= 0 || o.height <= 0 || o.width % 2 || o.height % 2)
            return base::fail("movie size must be even and positive");
        int rc = avformat_alloc_output_context2(&format_, nullptr, "mp4", partPath_.c_str());
        if (rc < 0 || !format_) return base::fail("cannot make an MPEG-4 writer: " + av::errorText(rc));

        const AVCodec* h264 = avcodec_find_encoder_by_name("libx264");
        if (!h264) return base::fail("no H.264 encoder (libx264) in this FFmpeg");
        video_.reset(avcodec_alloc_context3(h264));
        videoStream_ = avformat_new_stream(format_, nullptr);
        if (!video_ || !videoStream_) return base::fail("out of memory");
        video_->width = o.width;
        video_->height = o.height;
        video_->time_base = {1, o.fps};
        video_->framerate = {o.fps, 1};
        video_->pix_fmt = AV_PIX_FMT_YUV420P;
        video_->gop_size = o.fps * 2;
        // MP4 keeps the codec headers in the container rather than in the packets. The flag and
        // the private options below have to be set before avcodec_open2, which reads them.
        if (format_->oformat->flags & AVFMT_GLOBALHEADER) video_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        av_opt_set(video_->priv_data, "preset", o.preset.c_str(), 0);
        av_opt_set(video_->priv_data, "crf", std::to_string(o.crf).c_str(), 0);
        rc = avcodec_open2(video_.get(), h264, nullptr);
        if (rc < 0) return base::fail("cannot open the H.264 encoder: " + av::errorText(rc));
        // Copied only after opening, when the encoder has produced its header data.
        avcodec_parameters_from_context(videoStream_->codecpar, video_.get());
        videoStream_->time_base = video_->time_base;
        if (!(o.transform == gfx::AffineTransform{})) {
            const auto& t = o.transform;
            av::setDisplayMatrix(*videoStream_, {t.a, t.b, t.c, t.d, t.tx, t.ty});
        }

        if (o.audio) {
            const AVCodec* aac = avcodec_find_encoder(AV_CODEC_ID_AAC);
            if (!aac) return base::fail("no AAC encoder in this FFmpeg");
            audio_.reset(avcodec_alloc_context3(aac));
            audioStream_ = avformat_new_stream(format_, nullptr);
            if (!audio_ || !audioStream_) return base::fail("out of memory");
            audio_->sample_fmt = AV_SAMPLE_FMT_FLTP;
            audio_->sample_rate = o.sampleRate;
            av_channel_layout_default(&audio_->ch_layout, std::clamp(o.channels, 1, 2));
            audio_->bit_rate = 64000 * audio_->ch_layout.nb_channels;
            audio_->time_base = {1, o.sampleRate};
            if (format_->oformat->flags & AVFMT_GLOBALHEADER) audio_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
            rc = avcodec_open2(audio_.get(), aac, nullptr);
            if (rc < 0) return base::fail("cannot open the AAC encoder: " + av::errorText(rc));
            avcodec_parameters_from_context(audioStream_->codecpar, audio_.get());
            audioStream_->time_base = audio_->time_base;
            audioFrame_.reset(av_frame_alloc());
            audioFrame_->format = AV_SAMPLE_FMT_FLTP;
            audioFrame_->sample_rate = o.sampleRate;
            av_channel_layout_copy(&audioFrame_->ch_layout, &audio_->ch_layout);
            // The encoder sets frame_size when it opens, so the block can be sized only now;
            // av_frame_get_buffer needs the format, layout and sample count filled in first.
            audioFrame_->nb_samples = audio_->frame_size;
            if (av_frame_get_buffer(audioFrame_.get(), 0) < 0) return base::fail("out of memory");
        }

        // Made private first: the library opens the file without a mode of its own.
        if (auto made = base::makePrivateFile(partPath_); !made) return made;
        rc = avio_open(&format_->pb, partPath_.c_str(), AVIO_FLAG_WRITE);
        if (rc < 0) return base::fail("cannot write " + partPath_.string() + ": " + av::errorText(rc));
        AVDictionary* mux = nullptr;
        if (o.fastStart) av_dict_set(&mux, "movflags", "+faststart", 0);
        // The streams must exist with their parameters by now, since the header describes them.
        // The muxer may also replace a stream's time base here, which is why send() rescales.
        rc = avformat_write_header(format_, &mux);
        av_dict_free(&mux);
        if (rc < 0) return base::fail("cannot start the movie: " + av::errorText(rc));

        frame_.reset(av_frame_alloc());
        packet_.reset(av_packet_alloc());
        if (!frame_ || !packet_) return base::fail("out of memory");
        frame_->format = AV_PIX_FMT_YUV420P;
        frame_->width = o.width;
        frame_->height = o.height;
        if (av_frame_get_buffer(frame_.get(), 0) < 0) return base::fail("out of memory");
        return {};
    }

    // The same AVFrame comes back each time, but the encoder may still hold its buffer, in which
    // case the frame gets a new one. Read data and linesize again after each call.
    AVFrame* nextFrame() {
        av_frame_make_writable(frame_.get());
        return frame_.get();
    }

    // Gaps are allowed, going back is not: after index 5 the next accepted index is 6, and
    // writeFrame() uses that one.
    base::Status writeFrameAt(int64_t index) {
        if (index < nextIndex_) return base::fail("a frame earlier than the last");
        frame_->pts = index;
        nextIndex_ = index + 1;
        ++frames_;
        return send(video_.get(), videoStream_, frame_.get());
    }

    // Collects samples across calls until one encoder block is full, so a call need not bring a
    // whole block. With a block of 1024, 2500 samples send two blocks and leave 452 waiting in
    // filled_.
    base::Status writeAudio(const float* samples, int count) {
        if (!audio_) return base::fail("the movie has no audio track");
        const int channels = audio_->ch_layout.nb_channels;
        const int frameSize = audio_->frame_size;
        for (int i = 0; i < count; ++i) {
            // Checked only at the start of a block, because the encoder may keep a reference to
            // the block just sent.
            if (filled_ == 0 && av_frame_make_writable(audioFrame_.get()) < 0) return base::fail("out of memory");
            for (int ch = 0; ch < channels; ++ch)
                reinterpret_cast<float*>(audioFrame_->data[ch])[filled_] = samples[i * channels + ch];
            if (++filled_ == frameSize) {
                if (auto s = flushAudio(); !s) return s;
            }
        }
        return {};
    }

    // The order matters: the short audio block goes first, a null frame then drains each encoder,
    // and the trailer can be written only after the last packet. A failure on the way leaves
    // finished_ false, so the destructor removes the file.
    base::Status finish() {
        if (audio_ && filled_ > 0) {
            // The last block is padded with silence; the track keeps its true length
            // through the encoder's own accounting of samples.
            for (int ch = 0; ch < audio_->ch_layout.nb_channels; ++ch)
                std::fill_n(reinterpret_cast<float*>(audioFrame_->data[ch]) + filled_, audio_->frame_size - filled_,
                            0.0f);
            if (auto s = flushAudio(); !s) return s;
        }
        if (auto s = send(video_.get(), videoStream_, nullptr); !s) return s;
        if (audio_) {
            if (auto s = send(audio_.get(), audioStream_, nullptr); !s) return s;
        }
        int rc = av_write_trailer(format_);
        if (rc < 0) return base::fail("cannot finish the movie: " + av::errorText(rc));
        rc = avio_closep(&format_->pb);
        if (rc < 0) return base::fail("cannot close the movie: " + av::errorText(rc));
        std::error_code ec;
        std::filesystem::rename(partPath_, target_, ec);
        if (ec) return base::fail("cannot move the movie into place: " + ec.message());
        finished_ = true;
        return {};
    }

    int64_t frames_ = 0;
    int64_t nextIndex_ = 0;  // the earliest time the next frame may have
    // Samples per channel sent to the encoder, without padding. Those waiting in filled_ count
    // only when their block goes out, so 2500 samples show as 2048 until finish().
    int64_t samples_ = 0;

private:
    base::Status flushAudio() {
        audioFrame_->pts = samples_;
        samples_ += filled_;
        filled_ = 0;
        return send(audio_.get(), audioStream_, audioFrame_.get());
    }

    // Shared by both tracks. Taking out all ready packets after each frame leaves the encoder able
    // to accept the next one; a null frame starts draining.
    base::Status send(AVCodecContext* enc, AVStream* stream, AVFrame* frame) {
        int rc = avcodec_send_frame(enc, frame);
        if (rc < 0 && rc != AVERROR_EOF) return base::fail("encoder refused a frame: " + av::errorText(rc));
        for (;;) {
            rc = avcodec_receive_packet(enc, packet_.get());
            if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return {};
            if (rc < 0) return base::fail("encoder failed: " + av::errorText(rc));
            // Encoder times count in frames or samples. If the muxer chose 1/15360 for 30 fps
            // video, pts 1 becomes 512.
            av_packet_rescale_ts(packet_.get(), enc->time_base, stream->time_base);
            packet_->stream_index = stream->index;
            rc = av_interleaved_write_frame(format_, packet_.get());
            if (rc < 0) return base::fail("cannot write the movie: " + av::errorText(rc));
        }
    }

    Options options_;
    std::filesystem::path target_, partPath_;
    AVFormatContext* format_ = nullptr;
    av::Codec video_, audio_;
    AVStream* videoStream_ = nullptr;
    AVStream* audioStream_ = nullptr;
    av::Frame frame_, audioFrame_;
    av::Packet packet_;
    int filled_ = 0;
    bool finished_ = false;
};

MovieWriter::MovieWriter(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
MovieWriter::~MovieWriter() = default;

base::Result<std::unique_ptr<MovieWriter>> MovieWriter::create(const std::filesystem::path& path,
                                                               const Options& options) {
    auto impl = std::make_unique<Impl>();
    // On failure impl goes out of scope and its destructor clears up the partial file.
    if (auto s = impl->open(path, options); !s) return s.error();
    return std::unique_ptr<MovieWriter>(new MovieWriter(std::move(impl)));
}

AVFrame* MovieWriter::nextFrame() { return impl_->nextFrame(); }
base::Status MovieWriter::writeFrame() { return impl_->writeFrameAt(impl_->nextIndex_); }
base::Status MovieWriter::writeFrameAt(int64_t index) { return impl_->writeFrameAt(index); }
base::Status MovieWriter::writeAudio(const float* samples, int count) { return impl_->writeAudio(samples, count); }
base::Status MovieWriter::finish() { return impl_->finish(); }
int64_t MovieWriter::framesWritten() const { return impl_->frames_; }
int64_t MovieWriter::samplesWritten() const { return impl_->samples_; }

}  // namespace media
