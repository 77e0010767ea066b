// MovieFileOutput: the capture output that records one movie file per recording,
// from the synthetic camera. A recording lasts from startRecording() to
// stopRecording() on the platform clock; on stop the movie of that length is
// written (on the global queue) and the finish is reported. Reports reach the
// delegate on the main run loop: start, then finish with the file and an error or
// none; pause and resume only when a test or the tour injects them.
//
// Like the device's own output it refuses to record into an existing file, and with
// no camera every recording finishes at once with the error SyntheticCamera::kNoCamera.
// Main thread only.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "platform/base/Result.h"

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

class MovieFileOutput : public std::enable_shared_from_this<MovieFileOutput> {
public:
    void startRecording(const std::filesystem::path& file, std::weak_ptr<CaptureFileOutputRecordingDelegate> delegate);
    void stopRecording();
    bool isRecording() const { return recording_; }
    // Seconds recorded so far on the platform clock (0 when not recording).
    double recordedDuration() const;
    const std::filesystem::path& outputFile() const { return file_; }

    // --- injected events (tests, tour) -----------------------------------------
    // The next recording finishes with this error (after writing its file).
    void failNextRecording(std::string message) { nextError_ = std::move(message); }
    // The device paused or resumed the running recording.
    void simulatePause();
    void simulateResume();

private:
    bool recording_ = false;
    double startedAt_ = 0;
    std::filesystem::path file_;
    std::weak_ptr<CaptureFileOutputRecordingDelegate> delegate_;
    std::optional<std::string> nextError_;
};

}  // namespace media
