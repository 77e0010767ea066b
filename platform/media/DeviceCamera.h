// DeviceCamera: a camera read through FFmpeg's device input. A source is
// "v4l2:<device>" (a video4linux2 device such as /dev/video0) or "lavfi:<graph>" (a
// filter graph of FFmpeg's test sources, the road the tests drive). A reader thread of
// its own decodes the frames and keeps the latest as an image; open() returns once the
// input is open, latest() is null until the first frame arrives.
//
// Owned by the capture session that runs it; open, latest, waitForFrame and the
// destructor may be called from any thread; the destructor stops and joins the reader.
#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "platform/base/Result.h"
#include "platform/graphics/Image.h"

namespace media {

class DeviceCamera {
public:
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

private:
    struct Reader;
    explicit DeviceCamera(std::unique_ptr<Reader> reader);
    void read();

    std::unique_ptr<Reader> reader_;  // touched by the reader thread only, after open
    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;  // guards what follows
    mutable std::condition_variable arrived_;
    std::shared_ptr<gfx::Image> latest_;
    long frames_ = 0;
    std::thread thread_;  // last: starts once the rest is made
};

}  // namespace media
