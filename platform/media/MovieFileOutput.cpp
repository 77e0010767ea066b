/*
 * Runs one recording at a time, from a device camera or from the synthetic one, and tells the
 * delegate how it went. startRecording() checks for a camera and a free path, posts the start
 * report, then creates a DeviceRecording if useCamera() handed over a camera. stopRecording()
 * clears the recording state at once, but the finish report comes later, after the movie is
 * written on another thread. Each callback carries its own copy of the file and the delegate,
 * because by the time it runs the fields may belong to the next recording.
 */
#include "platform/media/MovieFileOutput.h"

#include <algorithm>

#include "platform/base/Clock.h"
#include "platform/base/DispatchQueue.h"
#include "platform/base/Log.h"
#include "platform/base/RunLoop.h"
#include "platform/media/DeviceRecording.h"
#include "platform/media/SyntheticCamera.h"

namespace media {

namespace {

// Tells the delegate how the recording of `file` ended (on the main thread).
void reportFinish(MovieFileOutput& output, const std::filesystem::path& file,
                  const std::weak_ptr<CaptureFileOutputRecordingDelegate>& delegate,
                  const std::optional<base::Error>& error) {
    if (error) LOG_WARN("recording " + file.filename().string() + " failed: " + error->message);
    if (auto d = delegate.lock()) d->didFinishRecording(output, file, error);
}

}  // namespace

// Defaulted here and not in the header, where DeviceRecording is only declared: destroying the
// unique_ptr needs the complete type.
MovieFileOutput::MovieFileOutput() = default;
MovieFileOutput::~MovieFileOutput() = default;

void MovieFileOutput::startRecording(const std::filesystem::path& file, Delegate delegate) {
    if (recording_) return;
    auto self = shared_from_this();
    auto refuse = [self, file, delegate](const std::string& why) {
        base::RunLoop::main().post([self, file, delegate, why] {
            if (auto d = delegate.lock()) d->didFinishRecording(*self, file, base::fail(why));
        });
    };
    const bool present = deviceCamera_ ? camera_ != nullptr : SyntheticCamera::settings().present;
    if (!present) return refuse(SyntheticCamera::kNoCamera);
    // With an error_code, exists() returns false on failure instead of throwing, so a path that
    // cannot be examined is not refused here.
    std::error_code ec;
    if (std::filesystem::exists(file, ec)) return refuse("a file already exists at " + file.string());
    recording_ = true;
    ++generation_;
    startedAt_ = base::clock().now();
    file_ = file;
    delegate_ = delegate;
    base::RunLoop::main().post([self, file, delegate] {
        if (auto d = delegate.lock()) d->didStartRecording(*self, file);
    });
    recordingDevice_ = camera_ != nullptr;
    if (recordingDevice_) recordDevice();  // after the start, which its finish follows
}

void MovieFileOutput::recordDevice() {
    deviceError_ = std::make_shared<std::optional<std::string>>();
    // Weak, because this output owns the DeviceRecording that receives the callback, and a strong
    // pointer there could keep both alive.
    std::weak_ptr<MovieFileOutput> weak = weak_from_this();
    auto injected = deviceError_;
    const int generation = generation_;
    const std::filesystem::path file = file_;
    Delegate delegate = delegate_;
    // The recording before, if any, has been stopped: its thread ends with its movie.
    device_.reset();
    device_ = std::make_unique<DeviceRecording>(
        camera_, file, [weak, injected, generation, file, delegate](base::Status written) {
            base::RunLoop::main().post([weak, injected, generation, file, delegate, written] {
                auto self = weak.lock();
                if (!self) return;
                // A movie that failed while it ran ends the recording.
                if (self->recording_ && self->generation_ == generation) self->recording_ = false;
                // A write failure outranks the injected error. The injected one is read on the
                // main thread, where stopRecording() also fills it in.
                std::optional<base::Error> error;
                if (!written)
                    error = written.error();
                else if (*injected)
                    error = base::fail(**injected);
                reportFinish(*self, file, delegate, error);
            });
        });
}

double MovieFileOutput::recordedDuration() const {
    return recording_ ? std::max(0.0, base::clock().now() - startedAt_) : 0.0;
}

void MovieFileOutput::stopRecording() {
    if (!recording_) return;
    // Read before recording_ is cleared, since recordedDuration() returns 0 afterwards: started at
    // 5000 and stopped at 5002.5, this is 2.5.
    const double seconds = recordedDuration();
    recording_ = false;
    std::optional<std::string> injected = std::move(nextError_);
    // A moved-from optional still counts as set, so without the reset the next recording would
    // fail too.
    nextError_.reset();
    if (recordingDevice_) {
        *deviceError_ = std::move(injected);
        device_->stop();
        return;
    }
    recordSynthetic(seconds, std::move(injected));
}

void MovieFileOutput::recordSynthetic(double seconds, std::optional<std::string> injected) {
    const std::filesystem::path file = file_;
    Delegate delegate = delegate_;
    // Held until the movie is written, so that its finish is reported.
    base::DispatchQueue::global()->async([self = shared_from_this(), file, delegate, seconds, injected] {
        base::Status written = SyntheticCamera::recordMovie(file, seconds);
        std::optional<base::Error> error;
        if (!written)
            error = written.error();
        else if (injected)
            error = base::fail(*injected);
        base::RunLoop::main().post([self, file, delegate, error] { reportFinish(*self, file, delegate, error); });
    });
}

void MovieFileOutput::useCamera(std::shared_ptr<DeviceCamera> camera, bool device) {
    // Compared before camera_ is replaced: being given the same camera again leaves the recording
    // running, as does any change during a synthetic one.
    if (recording_ && recordingDevice_ && camera != camera_) stopRecording();
    camera_ = std::move(camera);
    deviceCamera_ = device;
}

// Calls the delegate directly, so the start report precedes it only if the run loop has run since
// startRecording().
void MovieFileOutput::simulatePause() {
    if (!recording_) return;
    if (auto d = delegate_.lock()) d->didPauseRecording(*this, file_);
}

void MovieFileOutput::simulateResume() {
    if (!recording_) return;
    if (auto d = delegate_.lock()) d->didResumeRecording(*this, file_);
}

}  // namespace media
