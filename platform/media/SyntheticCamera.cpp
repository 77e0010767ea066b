/*
 * Stands in for a camera: keeps one set of settings for the process and writes movies of a
 * generated scene and tone. The settings are read from the configuration when first asked for and
 * kept until setSettings() replaces them or resetSettings() empties them; one mutex guards them.
 * signal() and recordMovie() each work from a copy, so a later change does not touch a recording
 * under way.
 */
#include "platform/media/SyntheticCamera.h"

#include <cmath>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/base/Config.h"
#include "platform/media/MovieWriter.h"

namespace media {

namespace {

std::mutex gCameraMutex;
std::optional<SyntheticCamera::Settings> gSettings;  // guarded by gCameraMutex

SyntheticCamera::Settings fromConfig() {
    SyntheticCamera::Settings s;
    const std::string mode = base::Config::shared().get("camera");
    if (mode == "none") s.present = false;
    if (mode == "back") s.front = false;
    return s;
}

}  // namespace

// Maps (x, y) to (height - y, x): for 640x480 the corner (0, 0) goes to (480, 0) and (0, 480) to
// (0, 0), which leaves no negative coordinates.
gfx::AffineTransform SyntheticCamera::quarterTurn(int /*width*/, int height) {
    return {0, 1, -1, 0, static_cast<double>(height), 0};
}

SyntheticCamera::Settings SyntheticCamera::settings() {
    std::lock_guard lock(gCameraMutex);
    if (!gSettings) gSettings = fromConfig();
    return *gSettings;
}

void SyntheticCamera::setSettings(const Settings& settings) {
    std::lock_guard lock(gCameraMutex);
    gSettings = settings;
}

void SyntheticCamera::resetSettings() {
    std::lock_guard lock(gCameraMutex);
    gSettings.reset();
}

CameraSignal SyntheticCamera::signal() {
    Settings s = settings();
    return CameraSignal(s.width, s.height, s.transform, s.toneHz);
}

base::Status SyntheticCamera::recordMovie(const std::filesystem::path& path, double seconds, double from) {
    Settings s = settings();
    if (!s.present) return base::fail(kNoCamera);
    CameraSignal signal(s.width, s.height, s.transform, s.toneHz);
    MovieWriter::Options options;
    options.width = s.width;
    options.height = s.height;
    options.fps = kFps;
    options.sampleRate = kSampleRate;
    options.transform = s.transform;
    options.fastStart = false;
    auto writer = MovieWriter::create(path, options);
    if (!writer) return writer.error();
    // Rounded to whole frames, at least one: 2 s gives 60 frames and 88200 samples, 1470 a frame.
    const int64_t frames = std::max<int64_t>(1, std::llround(seconds * kFps));
    const int64_t samples = std::llround(static_cast<double>(frames) / kFps * kSampleRate);
    const int64_t samplesPerFrame = kSampleRate / kFps;
    std::vector<float> tone(static_cast<size_t>(samplesPerFrame));
    const int64_t firstSample = std::llround(from * kSampleRate);
    int64_t sampleDone = 0;
    for (int64_t i = 0; i < frames; ++i) {
        signal.fillFrame(from + static_cast<double>(i) / kFps, (*writer)->nextFrame());
        if (auto st = (*writer)->writeFrame(); !st) return st;
        const int n = static_cast<int>(std::min(samplesPerFrame, samples - sampleDone));
        if (n > 0) {
            // Counted from the scene's start, not the recording's, so the tone runs on without a
            // break from frame to frame.
            signal.fillTone(firstSample + sampleDone, n, kSampleRate, tone.data());
            if (auto st = (*writer)->writeAudio(tone.data(), n); !st) return st;
            sampleDone += n;
        }
    }
    return (*writer)->finish();
}

}  // namespace media
