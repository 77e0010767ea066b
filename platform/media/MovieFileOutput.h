// MovieFileOutput: the capture output that records one movie file per recording.
// With the session's device camera (DeviceCamera) a recording takes the camera's
// frames as they come, with the microphone's sound, from startRecording() until
// stopRecording() (DeviceRecording); the movie is finished on its thread once stopped.
// With the synthetic camera a recording lasts from start to stop on the platform
// clock, and on stop the movie of that length is written (on the global queue).
// Reports reach the delegate on the main run loop: start, then finish with the file
// and an error or none; pause and resume only when a test or the tour injects them.
//
// Like the device's own output it refuses to record into an existing file, and with
// no camera (or a device camera that is not running) every recording finishes at once
// with the error SyntheticCamera::kNoCamera. Main thread only.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "platform/base/Result.h"
#include "platform/media/DeviceCamera.h"

namespace media {

class MovieFileOutput;

class CaptureFileOutputRecordingDelegate {
public:
    virtual ~CaptureFileOutputRecordingDelegate() = default;
    virtual void didStartRecording(MovieFileOutput& /*output*/, const std::filesystem::path& /*file*/) {}
    // `error` is set when the file could not be recorded; the file may still exist
    // (the device keeps what it managed to write).
    virtual void didFinishRecording(MovieFileOutput& /*output*/, const std::filesystem::path& /*file*/,
                                    const std::optional<base::Error>& /*error*/) {}
    virtual void didPauseRecording(MovieFileOutput& /*output*/, const std::filesystem::path& /*file*/) {}
    virtual void didResumeRecording(MovieFileOutput& /*output*/, const std::filesystem::path& /*file*/) {}
};

class DeviceRecording;

class MovieFileOutput : public std::enable_shared_from_this<MovieFileOutput> {
public:
    MovieFileOutput();
    ~MovieFileOutput();
    MovieFileOutput(const MovieFileOutput&) = delete;
    MovieFileOutput& operator=(const MovieFileOutput&) = delete;

    void startRecording(const std::filesystem::path& file, std::weak_ptr<CaptureFileOutputRecordingDelegate> delegate);
    void stopRecording();
    bool isRecording() const { return recording_; }
    // Seconds recorded so far on the platform clock (0 when not recording).
    double recordedDuration() const;
    const std::filesystem::path& outputFile() const { return file_; }

    // Set by the capture session: its running device camera (null for none), and whether
    // its camera is a device at all. A recording of a camera that goes away stops.
    void useCamera(std::shared_ptr<DeviceCamera> camera, bool device);

    // --- injected events (tests, tour) -----------------------------------------
    // The next recording finishes with this error (after writing its file).
    void failNextRecording(std::string message) { nextError_ = std::move(message); }
    // The device paused or resumed the running recording.
    void simulatePause();
    void simulateResume();

private:
    using Delegate = std::weak_ptr<CaptureFileOutputRecordingDelegate>;
    void recordDevice();
    void recordSynthetic(double seconds, std::optional<std::string> injected);

    bool recording_ = false;
    int generation_ = 0;  // counts recordings
    double startedAt_ = 0;
    std::filesystem::path file_;
    std::weak_ptr<CaptureFileOutputRecordingDelegate> delegate_;
    std::optional<std::string> nextError_;
    std::shared_ptr<DeviceCamera> camera_;
    bool deviceCamera_ = false;
    bool recordingDevice_ = false;             // the recording is the device camera's
    std::unique_ptr<DeviceRecording> device_;  // the latest device recording, running or done
    // The injected error of the running device recording, read when its movie is done.
    std::shared_ptr<std::optional<std::string>> deviceError_;
};

}  // namespace media
