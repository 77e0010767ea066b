// DeviceRecording: one recording of a device camera (DeviceCamera) into a movie file.
// A thread of its own takes the camera's frames from the moment it starts, places each
// at its time (counted from the first frame's, at the camera's frame rate) and writes
// them through MovieWriter, with the microphone's sound (Microphone, at the movie's
// rate; silence where there is none) kept to the pictures' length. The movie lasts from
// the first picture to one frame period after the last; its picture is the camera's
// own, upright.
//
// stop() asks the thread to finish the movie and returns at once; `finished` is then
// called on that thread with the outcome. A camera that sends nothing never holds the
// end up: a recording without any picture fails with kNoPicture and leaves no file. The
// destructor stops the recording and joins the thread. Owned by one thread (the
// movie file output's, the main one).
#pragma once

#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/base/Result.h"
#include "platform/media/DeviceCamera.h"

namespace media {

class DeviceRecording {
public:
    static constexpr const char* kNoPicture = "the camera sent no picture";
    static constexpr int kSampleRate = 44100;
    using Finished = std::function<void(base::Status)>;

    DeviceRecording(std::shared_ptr<DeviceCamera> camera, std::filesystem::path file, Finished finished);
    ~DeviceRecording();
    DeviceRecording(const DeviceRecording&) = delete;
    DeviceRecording& operator=(const DeviceRecording&) = delete;

    void stop();

private:
    class Track;
    void take(const DeviceCamera::Frame& frame);
    void run();

    std::shared_ptr<DeviceCamera> camera_;  // let go by the thread when it ends
    const std::filesystem::path file_;
    Finished finished_;  // the thread's once it runs
    std::mutex mutex_;   // guards the queue and what follows it
    std::condition_variable wake_;
    std::deque<DeviceCamera::Frame> queue_;
    bool stopping_ = false;
    long dropped_ = 0;
    const int listener_;  // after the queue it fills
    std::thread thread_;  // last: starts once the rest is made
};

}  // namespace media
