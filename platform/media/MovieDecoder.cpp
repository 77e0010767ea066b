/*
 * Decodes a movie into two queues, timed pictures and interleaved 16-bit sound, that a player
 * empties at its own pace. Opening decodes on the caller's thread up to the first picture; start()
 * then hands the streams to a thread that repeats step() until the movie ends or the decoder is
 * destroyed. One mutex guards the queues and the flags, and taking from a queue wakes the thread
 * when it rests with enough decoded.
 */
#include "platform/media/MovieDecoder.h"

#include <algorithm>
#include <optional>

#include "platform/media/AvSupport.h"
#include "platform/media/VideoThumbnail.h"
#include "platform/net/Url.h"

extern "C" {
#include <libavutil/channel_layout.h>
}

namespace media {

namespace {

constexpr size_t kPicturesAhead = 12;   // the decoder rests with this many queued...
constexpr double kSoundAhead = 1.0;     // ...and this much sound (seconds)
constexpr size_t kMostPictures = 120;   // beyond this the oldest queued picture goes
constexpr int kMostUndecodable = 2000;  // packets in a row that give nothing: the movie is broken

base::Result<av::Input> openAddress(const std::string& url, const AVIOInterruptCB* interrupt) {
    if (url.rfind("http://", 0) == 0) return av::openLoopbackAddress(url, interrupt);
    if (url.empty()) return base::fail("no address");
    // A "file://" address names its path with "%XX" escapes (non-ASCII names).
    const auto address = url.rfind("file://", 0) == 0 ? net::Url::parse(url) : std::nullopt;
    return av::openFile(address ? address->filePath() : url);
}

}  // namespace

// The demuxer, the decoders and the converter: the decoder thread's alone once it runs.
class MovieDecoder::Streams {
public:
    av::Input input;
    int video = -1, audio = -1;
    av::Codec videoCodec, audioCodec;
    av::Swr swr;
    av::Packet packet{av_packet_alloc()};
    av::Frame frame{av_frame_alloc()};
    double origin = 0;  // the movie's start time, seconds
    std::vector<int16_t> converted;
    int undecodable = 0;
    bool soundStarted = false;

    // Null also for a stream that was found but whose decoder did not open, so callers can skip
    // its packets with a single test.
    AVCodecContext* codecOf(int stream) const {
        if (stream < 0) return nullptr;
        return stream == video ? videoCodec.get() : stream == audio ? audioCodec.get() : nullptr;
    }

    // Turns a stream's ticks into seconds from the movie's start: 180000 ticks of 1/90000 s with
    // an origin of 0.5 give 1.5. A missing timestamp, or one before the start, gives 0.
    double seconds(int stream, int64_t pts) const {
        if (pts == AV_NOPTS_VALUE) return 0;
        return std::max(0.0, static_cast<double>(pts) * av_q2d(input->streams[stream]->time_base) - origin);
    }
};

base::Result<std::unique_ptr<MovieDecoder>> MovieDecoder::open(const std::string& url) {
    av::quietLibraries();
    // The decoder is made before the input is opened, because the interrupt callback keeps the
    // address of its flag for as long as the input lives.
    std::unique_ptr<MovieDecoder> d(new MovieDecoder());
    // Destroying the decoder ends a read that waits on a stream.
    const AVIOInterruptCB interrupt{[](void* stop) { return static_cast<std::atomic<bool>*>(stop)->load() ? 1 : 0; },
                                    &d->interrupted_};
    auto input = openAddress(url, &interrupt);
    if (!input) return input.error();
    auto asset = av::assetOf(**input, url);
    if (!asset) return asset.error();
    d->asset_ = *asset;
    d->streams_ = std::make_unique<Streams>();
    Streams& s = *d->streams_;
    s.input = std::move(*input);
    if (s.input->start_time != AV_NOPTS_VALUE) s.origin = static_cast<double>(s.input->start_time) / AV_TIME_BASE;
    if (!s.packet || !s.frame) return base::fail("out of memory");
    s.video = av_find_best_stream(s.input.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (s.video >= 0) {
        auto codec = av::openDecoder(*s.input, s.video);
        if (codec) s.videoCodec = std::move(*codec);
    }
    s.audio = av_find_best_stream(s.input.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (s.audio >= 0) {
        auto codec = av::openDecoder(*s.input, s.audio);
        if (codec) {
            AVCodecContext& c = **codec;
            AVChannelLayout in{}, out{};
            // Such a stream tells only how many channels it has, so the usual layout for that
            // number is assumed for the converter.
            if (c.ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
                av_channel_layout_default(&in, std::max(1, c.ch_layout.nb_channels));
            else
                av_channel_layout_copy(&in, &c.ch_layout);
            // Mono stays mono and anything wider is mixed down to stereo: six channels become 2.
            // The sample rate is kept.
            d->channels_ = std::clamp(in.nb_channels, 1, 2);
            av_channel_layout_default(&out, d->channels_);
            SwrContext* raw = nullptr;
            if (c.sample_rate > 0 &&
                swr_alloc_set_opts2(&raw, &out, AV_SAMPLE_FMT_S16, c.sample_rate, &in, c.sample_fmt, c.sample_rate, 0,
                                    nullptr) >= 0 &&
                swr_init(raw) >= 0) {
                // The codec is kept only once its converter works, so an audio codec in place
                // means that drain() can convert. If the setup fails, the movie goes on without
                // sound.
                s.swr.reset(raw);
                s.audioCodec = std::move(*codec);
                d->sampleRate_ = c.sample_rate;
            } else {
                swr_free(&raw);
                d->channels_ = 0;
            }
            av_channel_layout_uninit(&in);
            av_channel_layout_uninit(&out);
        }
    }
    if (!s.videoCodec && !s.audioCodec) return base::fail(url + " holds nothing that decodes");
    d->soundWanted_ = s.audioCodec != nullptr;
    // The first picture now, for the player's view before it plays.
    if (s.videoCodec) {
        // No thread runs yet, so step() can be called from here. The picture stays in the queue
        // for playback, and first_ shares its image.
        bool more = true;
        while (more && d->pictures_.empty()) more = d->step();
        if (!d->pictures_.empty()) d->first_ = d->pictures_.front().image;
    }
    return d;
}

// The flag is set under the lock so that a thread about to wait cannot miss it, and interrupted_
// releases a thread held in a read. Joining comes last, before the members it uses go away.
MovieDecoder::~MovieDecoder() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    interrupted_ = true;
    room_.notify_all();
    if (thread_.joinable()) thread_.join();
}

// The callback is stored before the thread starts, since the thread reads it without the lock, and
// it is called on that thread. A second start() changes nothing.
void MovieDecoder::start(std::function<void()> arrived) {
    if (thread_.joinable()) return;
    arrived_ = std::move(arrived);
    thread_ = std::thread([this] { run(); });
}

void MovieDecoder::run() {
    // Counted in samples, not frames: one second of 44100 Hz stereo is 88200.
    const size_t soundAhead = static_cast<size_t>(kSoundAhead * sampleRate_) * std::max(1, channels_);
    const bool pictures = streams_->videoCodec != nullptr, sound = streams_->audioCodec != nullptr;
    for (;;) {
        {
            std::unique_lock lock(mutex_);
            // The thread rests when each stream it has, and still wants, is far enough ahead. If
            // pictures are scarce it reads on past the sound mark, but no further than eight times
            // that mark, which bounds the memory.
            room_.wait(lock, [&] {
                const bool enough = (!pictures || pictures_.size() >= kPicturesAhead) &&
                                    (!sound || !soundWanted_ || sound_.size() >= soundAhead);
                return stopping_ || !(enough || sound_.size() >= 8 * soundAhead);
            });
            if (stopping_) return;
        }
        if (!step()) break;
    }
    std::lock_guard lock(mutex_);
    ended_ = true;
}

bool MovieDecoder::step() {
    Streams& s = *streams_;
    // A negative result may also be a read error or an interrupted read; each is handled as the
    // end of the movie.
    if (av_read_frame(s.input.get(), s.packet.get()) < 0) {
        // The end: what the decoders still hold.
        for (int stream : {s.video, s.audio}) {
            if (AVCodecContext* codec = s.codecOf(stream)) {
                // A null packet puts the codec into draining, so that it gives out the frames it
                // held back for reordering.
                avcodec_send_packet(codec, nullptr);
                drain(stream);
            }
        }
        return false;
    }
    const int stream = s.packet->stream_index;
    if (AVCodecContext* codec = s.codecOf(stream)) {
        // A packet that does not decode is skipped; a long run of them ends the movie.
        if (avcodec_send_packet(codec, s.packet.get()) < 0) ++s.undecodable;
        drain(stream);
    }
    av_packet_unref(s.packet.get());
    // Any frame that comes out sets the count back to 0 in drain(), so scattered damage does not
    // add up to the limit.
    return s.undecodable < kMostUndecodable;
}

void MovieDecoder::drain(int stream) {
    Streams& s = *streams_;
    AVCodecContext* codec = s.codecOf(stream);
    // Ends when the codec needs another packet or is drained; one packet may give no frame or
    // several.
    while (avcodec_receive_frame(codec, s.frame.get()) == 0) {
        s.undecodable = 0;
        const double time = s.seconds(stream, s.frame->best_effort_timestamp);
        if (stream == s.video) {
            // A picture that cannot be converted is skipped.
            auto image = VideoThumbnail::upright(VideoThumbnail::imageOf(*s.frame), asset_.preferredTransform);
            if (image) queuePicture({time, image.image});
        } else {
            // Sound that starts after the movie's start begins with silence.
            if (!s.soundStarted && time > 0.01) {
                // Sound whose first frame is at 0.5 s gets 22050 frames of silence at 44100 Hz,
                // which keeps it in step with the pictures.
                s.converted.assign(static_cast<size_t>(time * sampleRate_) * channels_, 0);
                queueSound(s.converted.data(), s.converted.size() / channels_);
            }
            s.soundStarted = true;
            // An upper bound that includes what the converter still holds; the count swr_convert
            // returns is the one queued.
            const int most = swr_get_out_samples(s.swr.get(), s.frame->nb_samples);
            s.converted.resize(static_cast<size_t>(std::max(0, most)) * channels_);
            uint8_t* out[] = {reinterpret_cast<uint8_t*>(s.converted.data())};
            const int got = swr_convert(s.swr.get(), out, most, const_cast<const uint8_t**>(s.frame->extended_data),
                                        s.frame->nb_samples);
            if (got > 0) queueSound(s.converted.data(), static_cast<size_t>(got));
        }
        av_frame_unref(s.frame.get());
    }
}

void MovieDecoder::queuePicture(Picture picture) {
    bool wasEmpty = false;
    {
        std::lock_guard lock(mutex_);
        wasEmpty = pictures_.empty();
        pictures_.push_back(std::move(picture));
        if (pictures_.size() > kMostPictures) pictures_.pop_front();
    }
    // Called outside the lock, so the callback may take pictures at once. It fires only when the
    // queue was empty, not for each picture.
    if (wasEmpty && arrived_) arrived_();
}

void MovieDecoder::queueSound(const int16_t* samples, size_t frames) {
    std::lock_guard lock(mutex_);
    // Unwanted sound is still decoded but dropped here, so the queue stays empty while it is off.
    if (soundWanted_) sound_.insert(sound_.end(), samples, samples + frames * channels_);
}

void MovieDecoder::wantSound(bool wanted) {
    {
        std::lock_guard lock(mutex_);
        soundWanted_ = wanted;
        if (!wanted) sound_.clear();
    }
    // What counts as enough depends on whether sound is wanted, so a resting thread has to check
    // again.
    room_.notify_all();
}

// Takes out all pictures that are due and returns the latest. With 0.00, 0.04 and 0.08 queued, a
// time of 0.05 gives 0.04 and leaves 0.08. An empty image means that nothing new is due.
MovieDecoder::Picture MovieDecoder::pictureAt(double time) {
    Picture due;
    {
        std::lock_guard lock(mutex_);
        while (!pictures_.empty() && pictures_.front().time <= time + 1e-6) {
            due = std::move(pictures_.front());
            pictures_.pop_front();
        }
    }
    if (due.image) room_.notify_all();
    return due;
}

size_t MovieDecoder::takeSound(int16_t* out, size_t frames) {
    size_t n = 0;
    {
        std::lock_guard lock(mutex_);
        // Only whole frames are taken, and the lower bound of 1 avoids dividing by zero in a movie
        // without sound.
        n = std::min(frames, sound_.size() / std::max(1, channels_));
        const auto end = sound_.begin() + static_cast<std::ptrdiff_t>(n * channels_);
        std::copy(sound_.begin(), end, out);
        sound_.erase(sound_.begin(), end);
    }
    taken_.fetch_add(n, std::memory_order_release);
    if (n > 0) room_.notify_all();
    return n;
}

bool MovieDecoder::soundEnded() {
    std::lock_guard lock(mutex_);
    // Decoding finishes ahead of playback, so the end of the movie counts only once the queued
    // sound has been taken as well.
    return ended_ && sound_.empty();
}

}  // namespace media
