#include "platform/media/MovieFileOutput.h"

#include <algorithm>

#include "platform/base/Clock.h"
#include "platform/base/DispatchQueue.h"
#include "platform/base/Log.h"
#include "platform/base/RunLoop.h"
#include "platform/media/SyntheticCamera.h"

namespace media {

namespace {
using Delegate = std::weak_ptr<CaptureFileOutputRecordingDelegate>;
}

void MovieFileOutput::startRecording(const std::filesystem::path& file, Delegate delegate) {
    if (recording_) return;
    auto self = shared_from_this();
    auto report = [self, file, delegate](std::optional<base::Error> error) {
        base::RunLoop::main().post([self, file, delegate, error] {
            if (auto d = delegate.lock()) d->didFinishRecording(*self, file, error);
        });
    };
    if (!SyntheticCamera::settings().present) return report(base::fail(SyntheticCamera::kNoCamera));
    std::error_code ec;
    if (std::filesystem::exists(file, ec)) return report(base::fail("a file already exists at " + file.string()));
    recording_ = true;
    startedAt_ = base::clock().now();
    file_ = file;
    delegate_ = delegate;
    base::RunLoop::main().post([self, file, delegate] {
        if (auto d = delegate.lock()) d->didStartRecording(*self, file);
    });
}

double MovieFileOutput::recordedDuration() const {
    return recording_ ? std::max(0.0, base::clock().now() - startedAt_) : 0.0;
}

void MovieFileOutput::stopRecording() {
    if (!recording_) return;
    const double seconds = recordedDuration();
    recording_ = false;
    auto self = shared_from_this();
    std::optional<std::string> injected = std::move(nextError_);
    nextError_.reset();
    const std::filesystem::path file = file_;
    Delegate delegate = delegate_;
    base::DispatchQueue::global()->async([self, file, delegate, seconds, injected] {
        base::Status written = SyntheticCamera::recordMovie(file, seconds);
        std::optional<base::Error> error;
        if (!written)
            error = written.error();
        else if (injected)
            error = base::fail(*injected);
        base::RunLoop::main().post([self, file, delegate, error] {
            if (error) LOG_WARN("recording " + file.filename().string() + " failed: " + error->message);
            if (auto d = delegate.lock()) d->didFinishRecording(*self, file, error);
        });
    });
}

void MovieFileOutput::simulatePause() {
    if (!recording_) return;
    if (auto d = delegate_.lock()) d->didPauseRecording(*this, file_);
}

void MovieFileOutput::simulateResume() {
    if (!recording_) return;
    if (auto d = delegate_.lock()) d->didResumeRecording(*this, file_);
}

}  // namespace media
