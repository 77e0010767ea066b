// DeviceCamera: a camera read through FFmpeg's device input. A source is
// "v4l2:<device>" (a video4linux2 device such as /dev/video0) or "lavfi:<graph>" (a
// filter graph of FFmpeg's test sources, the road the tests drive). A reader thread of
// its own decodes the frames and keeps the latest as an image; open() returns once the
// input is open, latest() is null until the first frame arrives. A frame listener (the
// movie file output while it records) is handed every frame with its time.
//
// Owned by the capture session that runs it; open, latest, waitForFrame and the
// destructor may be called from any thread; the destructor stops and joins the reader.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/base/Result.h"
#include "platform/graphics/Image.h"

struct AVFrame;

namespace media {

class DeviceCamera {
public:
    struct Frame {
        std::shared_ptr<gfx::Image> image;  // scale 1
        double time = 0;                    // seconds on the device's own clock
    };
    using Listener = std::function<void(const Frame&)>;

    // The first video4linux2 device of this machine ("v4l2:/dev/videoN"), or nullopt.
    static std::optional<std::string> firstDevice();
    // Opens the source; fails with the reason when it cannot be opened or has no picture.
    static base::Result<std::unique_ptr<DeviceCamera>> open(const std::string& source);
    ~DeviceCamera();
    DeviceCamera(const DeviceCamera&) = delete;
    DeviceCamera& operator=(const DeviceCamera&) = delete;

    // The latest frame (scale 1), or null before the first.
    std::shared_ptr<gfx::Image> latest() const;
    // Waits at most `seconds` for a first frame; true when there is one.
    bool waitForFrame(double seconds) const;
    // How many frames were decoded so far.
    long frames() const;
    // Waits at most `seconds` until more than `count` frames were decoded; true then.
    bool waitForFrames(long count, double seconds) const;
    // The frames per second the input says it sends (30 when it does not say).
    int frameRate() const { return frameRate_; }

    // Calls `listener` on the reader thread with every frame from now on, until
    // removeFrameListener() with the number this returns. Once that returns, the
    // listener is not running and is never called again.
    int addFrameListener(Listener listener);
    void removeFrameListener(int id);

private:
    struct Reader;
    DeviceCamera(std::unique_ptr<Reader> reader, int frameRate);
    void read();
    // Hands a decoded frame to whoever waits for it.
    void deliver(const AVFrame& decoded);

    std::unique_ptr<Reader> reader_;  // touched by the reader thread only, after open
    int frameRate_ = 30;
    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;  // guards the latest frame and the count
    mutable std::condition_variable arrived_;
    std::shared_ptr<gfx::Image> latest_;
    long frames_ = 0;
    std::mutex listenerMutex_;                         // held while listeners run
    std::vector<std::pair<int, Listener>> listeners_;  // guarded by listenerMutex_
    int lastListener_ = 0;                             // guarded by listenerMutex_
    std::thread thread_;                               // last: starts once the rest is made
};

}  // namespace media
