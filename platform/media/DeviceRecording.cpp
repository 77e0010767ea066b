#include "platform/media/DeviceRecording.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/base/Log.h"
#include "platform/media/AvSupport.h"
#include "platform/media/Microphone.h"
#include "platform/media/MovieWriter.h"

namespace media {

namespace {
// Frames waiting for the encoder; when it falls further behind the oldest are dropped
// (the others keep their times, so the movie still lasts as long as the camera ran).
constexpr size_t kMaxQueued = 16;
// A frame this far (in seconds) after the one before, or a second before it, is taken
// as the device's clock jumping: it follows the last one instead.
constexpr double kMaxGap = 5.0;
}  // namespace

// The movie being written: the thread's alone.
class DeviceRecording::Track {
public:
    Track(std::filesystem::path file, int fps) : file_(std::move(file)), fps_(fps) {
        auto microphone = Microphone::open(kSampleRate, 1);
        if (microphone)
            microphone_ = std::move(*microphone);
        else
            LOG_WARN("recording " << file_.filename().string() << " without sound: " << microphone.error().message);
    }

    base::Status add(const DeviceCamera::Frame& frame) {
        cairo_surface_t* surface = frame.image->surface();
        const int w = cairo_image_surface_get_width(surface), h = cairo_image_surface_get_height(surface);
        if (!writer_) {
            if (auto s = open(w, h); !s) return s;
            first_ = frame.time;
        }
        int64_t index = std::llround((frame.time - first_) * fps_);
        if (index > last_ + kMaxGap * fps_ || index < last_ - fps_) {
            first_ = frame.time - static_cast<double>(last_ + 1) / fps_;
            index = last_ + 1;
        }
        if (index <= last_) return {};  // two pictures in one frame period: the first stays
        AVFrame* out = writer_->nextFrame();
        sws_.reset(sws_getCachedContext(sws_.release(), w, h, AV_PIX_FMT_BGRA, out->width, out->height,
                                        AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr, nullptr));
        if (!sws_) return base::fail("cannot convert the camera's picture");
        const uint8_t* planes[4] = {cairo_image_surface_get_data(surface), nullptr, nullptr, nullptr};
        const int strides[4] = {cairo_image_surface_get_stride(surface), 0, 0, 0};
        sws_scale(sws_.get(), planes, strides, 0, h, out->data, out->linesize);
        if (auto s = writer_->writeFrameAt(index); !s) return s;
        last_ = index;
        return soundUntil(index + 1, false);
    }

    base::Status finish() {
        if (!writer_) return base::fail(kNoPicture);
        if (auto s = soundUntil(last_ + 1, true); !s) return s;
        return writer_->finish();
    }

private:
    base::Status open(int w, int h) {
        MovieWriter::Options options;
        options.width = w & ~1;  // the encoder wants even sides
        options.height = h & ~1;
        options.fps = fps_;
        options.sampleRate = kSampleRate;
        options.fastStart = false;
        auto writer = MovieWriter::create(file_, options);
        if (!writer) return writer.error();
        writer_ = std::move(*writer);
        // What a live microphone heard before the first picture is not the movie's.
        if (microphone_ && microphone_->live()) {
            pcm_.resize(4096);
            while (microphone_->take(pcm_.data(), pcm_.size()) == pcm_.size()) {
            }
        }
        return {};
    }

    // Writes sound up to the end of frame period `index`: a live microphone gives what
    // it has heard so far, the rest follows with the next frame (or as silence at the end).
    base::Status soundUntil(int64_t index, bool end) {
        const int64_t target = std::llround(static_cast<double>(index) * kSampleRate / fps_);
        const size_t need = static_cast<size_t>(std::max<int64_t>(0, target - samples_));
        if (need == 0) return {};
        pcm_.assign(need, 0);
        size_t got = need;
        if (microphone_ && microphone_->live())
            got = microphone_->take(pcm_.data(), need);
        else if (microphone_)
            microphone_->read(pcm_.data(), need, kSampleRate, 1);
        if (end) got = need;  // the rest of pcm_ is silence
        floats_.resize(got);
        std::transform(pcm_.begin(), pcm_.begin() + static_cast<std::ptrdiff_t>(got), floats_.begin(),
                       [](int16_t v) { return static_cast<float>(v) / 32768.0f; });
        if (auto s = writer_->writeAudio(floats_.data(), static_cast<int>(got)); !s) return s;
        samples_ += static_cast<int64_t>(got);
        return {};
    }

    const std::filesystem::path file_;
    const int fps_;
    std::unique_ptr<AudioSource> microphone_;
    std::unique_ptr<MovieWriter> writer_;
    av::Sws sws_;
    double first_ = 0;     // the device time of the movie's start
    int64_t last_ = -1;    // the frame period of the last picture written
    int64_t samples_ = 0;  // sound written
    std::vector<int16_t> pcm_;
    std::vector<float> floats_;
};

DeviceRecording::DeviceRecording(std::shared_ptr<DeviceCamera> camera, std::filesystem::path file, Finished finished)
    : camera_(std::move(camera)),
      file_(std::move(file)),
      finished_(std::move(finished)),
      listener_(camera_->addFrameListener([this](const DeviceCamera::Frame& f) { take(f); })),
      thread_([this] { run(); }) {}

DeviceRecording::~DeviceRecording() {
    stop();
    if (thread_.joinable()) thread_.join();
}

void DeviceRecording::stop() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
}

void DeviceRecording::take(const DeviceCamera::Frame& frame) {
    {
        std::lock_guard lock(mutex_);
        if (stopping_) return;
        if (queue_.size() >= kMaxQueued) {
            queue_.pop_front();
            ++dropped_;
        }
        queue_.push_back(frame);
    }
    wake_.notify_all();
}

void DeviceRecording::run() {
    Track track(file_, camera_->frameRate());
    base::Status status;
    for (;;) {
        DeviceCamera::Frame frame;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            if (queue_.empty()) break;
            frame = std::move(queue_.front());
            queue_.pop_front();
        }
        if (status = track.add(frame); !status) break;
    }
    camera_->removeFrameListener(listener_);
    camera_.reset();  // a session that stopped closes its camera without waiting for the movie
    if (status) status = track.finish();
    long dropped = 0;
    {
        std::lock_guard lock(mutex_);
        dropped = dropped_;
    }
    if (dropped > 0) LOG_INFO("recording " << file_.filename().string() << ": " << dropped << " frames dropped");
    finished_(status);
}

}  // namespace media
