/*
 * Reads a camera through FFmpeg on a thread of its own. open() prepares the input and decoder on
 * the caller's thread; the constructor then starts read(), which passes decoded frames to
 * deliver() to be converted, handed to the listeners and stored as the latest. mutex_ guards the
 * stored frame and count that waiters watch through arrived_, while listenerMutex_ is held during
 * the listener calls. A listener may therefore call latest(), but must not add or remove
 * listeners, since its thread already holds that lock.
 */
#include "platform/media/DeviceCamera.h"

extern "C" {
#include <libavdevice/avdevice.h>
}

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <vector>

#include "platform/base/Clock.h"
#include "platform/base/Log.h"
#include "platform/media/AvSupport.h"

namespace media {

namespace fs = std::filesystem;

struct DeviceCamera::Reader {
    av::Input input;
    av::Codec codec;
    av::Sws sws;
    int stream = -1;
};

std::optional<std::string> DeviceCamera::firstDevice() {
    std::vector<std::string> found;
    std::error_code ec;
    // The error_code forms end the loop instead of throwing, so an unreadable /dev simply yields
    // no device.
    for (fs::directory_iterator it("/dev", ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // Needs digits and nothing else after the prefix: "video0" and "video12" pass, "video" and
        // "video-dec0" do not.
        if (name.rfind("video", 0) == 0 && name.size() > 5 &&
            std::all_of(name.begin() + 5, name.end(), [](char c) { return c >= '0' && c <= '9'; }))
            found.push_back(it->path().string());
    }
    if (found.empty()) return std::nullopt;
    // Shorter names first, then alphabetical, gives numeric order: /dev/video2 comes before
    // /dev/video10, which a plain string sort would reverse.
    std::sort(found.begin(), found.end(), [](const std::string& a, const std::string& b) {
        return a.size() != b.size() ? a.size() < b.size() : a < b;
    });
    return "v4l2:" + found.front();
}

base::Result<std::unique_ptr<DeviceCamera>> DeviceCamera::open(const std::string& source) {
    static std::once_flag registered;
    std::call_once(registered, [] {
        av::quietLibraries();
        avdevice_register_all();
    });
    // Splits at the first colon only, because a filter graph may hold more:
    // "lavfi:testsrc=size=320x240:rate=10" gives "lavfi" and "testsrc=size=320x240:rate=10".
    // Without a colon `what` is empty and the source is refused below.
    const auto colon = source.find(':');
    const std::string kind = source.substr(0, colon), what = colon == std::string::npos ? "" : source.substr(colon + 1);
    const char* formatName = kind == "v4l2" ? "video4linux2" : kind == "lavfi" ? "lavfi" : nullptr;
    const AVInputFormat* format = formatName ? av_find_input_format(formatName) : nullptr;
    if (!format || what.empty()) return base::fail("not a camera source: " + source);
    auto reader = std::make_unique<Reader>();
    // Read without blocking, so that the end never waits on a device that stopped
    // sending pictures.
    AVFormatContext* raw = avformat_alloc_context();
    if (!raw) return base::fail("out of memory");
    raw->flags |= AVFMT_FLAG_NONBLOCK;
    // On failure avformat_open_input frees the context itself, so this return has nothing to clean
    // up; on success the reader takes it over on the next step.
    if (int err = avformat_open_input(&raw, what.c_str(), format, nullptr); err < 0)
        return base::fail("cannot open the camera " + source + ": " + av::errorText(err));
    reader->input.reset(raw);
    if (int err = avformat_find_stream_info(raw, nullptr); err < 0)
        return base::fail("cannot read the camera " + source + ": " + av::errorText(err));
    const AVCodec* decoder = nullptr;
    reader->stream = av_find_best_stream(raw, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
    if (reader->stream < 0 || !decoder) return base::fail("the camera " + source + " gives no picture");
    reader->codec.reset(avcodec_alloc_context3(decoder));
    if (!reader->codec ||
        avcodec_parameters_to_context(reader->codec.get(), raw->streams[reader->stream]->codecpar) < 0 ||
        avcodec_open2(reader->codec.get(), decoder, nullptr) < 0)
        return base::fail("cannot decode the camera " + source);
    const AVRational rate = av_guess_frame_rate(raw, raw->streams[reader->stream], nullptr);
    // Rounds to whole frames per second: 30000/1001 becomes 30. An unknown rate, one that rounds
    // to 0 or one above 240 falls back to 30 in the return below.
    const int fps = rate.num > 0 && rate.den > 0 ? static_cast<int>(std::lround(av_q2d(rate))) : 0;
    return std::unique_ptr<DeviceCamera>(new DeviceCamera(std::move(reader), fps > 0 && fps <= 240 ? fps : 30));
}

DeviceCamera::DeviceCamera(std::unique_ptr<Reader> reader, int frameRate)
    : reader_(std::move(reader)), frameRate_(frameRate), thread_([this] { read(); }) {}

// The reader checks stop_ between reads and between decoded frames, and sleeps only 5 ms when
// there is no picture. The join also waits for listeners still running, so a listener must not
// destroy the camera: it would be joining its own thread.
DeviceCamera::~DeviceCamera() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
}

std::shared_ptr<gfx::Image> DeviceCamera::latest() const {
    std::lock_guard lock(mutex_);
    return latest_;
}

long DeviceCamera::frames() const {
    std::lock_guard lock(mutex_);
    return frames_;
}

bool DeviceCamera::waitForFrame(double seconds) const {
    std::unique_lock lock(mutex_);
    return arrived_.wait_for(lock, std::chrono::duration<double>(seconds), [this] { return latest_ != nullptr; });
}

// Pass an earlier frames() value to wait for a newer picture: with a count of 3 this returns true
// once the fourth has been stored.
bool DeviceCamera::waitForFrames(long count, double seconds) const {
    std::unique_lock lock(mutex_);
    return arrived_.wait_for(lock, std::chrono::duration<double>(seconds), [&] { return frames_ > count; });
}

int DeviceCamera::addFrameListener(Listener listener) {
    std::lock_guard lock(listenerMutex_);
    // Numbers start at 1 and are not reused, so a stale one cannot remove a later listener.
    listeners_.emplace_back(++lastListener_, std::move(listener));
    return lastListener_;
}

void DeviceCamera::removeFrameListener(int id) {
    Listener removed;  // goes after the lock: what it holds may take locks of its own
    std::lock_guard lock(listenerMutex_);
    for (auto it = listeners_.begin(); it != listeners_.end(); ++it)
        if (it->first == id) {
            removed = std::move(it->second);
            listeners_.erase(it);
            return;
        }
}

void DeviceCamera::deliver(const AVFrame& decoded) {
    Reader& r = *reader_;
    const int w = decoded.width, h = decoded.height;
    // A frame that cannot be converted is skipped.
    r.sws.reset(sws_getCachedContext(r.sws.release(), w, h, static_cast<AVPixelFormat>(decoded.format), w, h,
                                     AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr));
    // Same size as the decoded frame, so the scaler only changes the pixel format. Cairo's ARGB32
    // is a native-endian 32-bit value, which on a little-endian machine lies in memory as the BGRA
    // asked for above.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    if (!r.sws || cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return;
    }
    // Cairo requires a flush before its pixels are written directly and a mark_dirty afterwards;
    // otherwise it may work from stale contents.
    cairo_surface_flush(surface);
    uint8_t* planes[4] = {cairo_image_surface_get_data(surface), nullptr, nullptr, nullptr};
    // Cairo chooses the row length, so it is asked for rather than computed from the width.
    int strides[4] = {cairo_image_surface_get_stride(surface), 0, 0, 0};
    sws_scale(r.sws.get(), decoded.data, decoded.linesize, 0, h, planes, strides);
    cairo_surface_mark_dirty(surface);
    Frame out{std::make_shared<gfx::Image>(surface, 1.0), 0};
    // The device's own time when it has one (a device stamps its pictures as it takes
    // them), otherwise when the picture arrived.
    const AVStream* stream = r.input->streams[r.stream];
    // Timestamps count in units of the stream's time base: 15 at 1/30 is 0.5 seconds.
    out.time = decoded.best_effort_timestamp != AV_NOPTS_VALUE
                   ? static_cast<double>(decoded.best_effort_timestamp) * av_q2d(stream->time_base)
                   : base::systemClock().now();
    {
        // Listeners run before the frame is stored and counted, so when waitForFrames() returns
        // true they have already had that frame. mutex_ is not held meanwhile, so a slow listener
        // does not block latest().
        std::lock_guard lock(listenerMutex_);
        for (const auto& [id, listener] : listeners_) listener(out);
    }
    {
        std::lock_guard lock(mutex_);
        latest_ = std::move(out.image);
        ++frames_;
    }
    arrived_.notify_all();
}

void DeviceCamera::read() {
    av::Packet packet(av_packet_alloc());
    av::Frame frame(av_frame_alloc());
    if (!packet || !frame) return;
    Reader& r = *reader_;
    while (!stop_) {
        const int err = av_read_frame(r.input.get(), packet.get());
        if (err == AVERROR(EAGAIN)) {
            // No picture yet: look again shortly (a device sends one every few
            // tens of milliseconds).
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            continue;
        }
        // Any other error ends the thread for good; latest() goes on returning the last picture.
        if (err < 0) {
            LOG_INFO("camera: the input ended (" << av::errorText(err) << ")");
            return;
        }
        // One packet may yield no frame or several, so the decoder is drained before the next is
        // sent. Packets of other streams, or ones the decoder rejects, are skipped.
        if (packet->stream_index == r.stream && avcodec_send_packet(r.codec.get(), packet.get()) >= 0)
            while (!stop_ && avcodec_receive_frame(r.codec.get(), frame.get()) >= 0) deliver(*frame);
        // Each successful read hands over a new reference, which has to be released before the
        // packet is reused.
        av_packet_unref(packet.get());
    }
}

}  // namespace media
