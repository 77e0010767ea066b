// SyntheticCamera: the camera and microphone this platform has instead of hardware.
// A run or a test chooses what exists (no camera at all, a back camera only, both,
// torch, whether configuration locks succeed) and how the sensor is held; recordings
// are movies of CameraSignal's scene and tone, as long as the platform clock says.
//
// The configuration key "camera" chooses the default: "none" (no camera; capture
// reports kNoCamera), "back" (back camera only) or anything else (back and front);
// "device" and "lavfi:<graph>" choose a camera read through FFmpeg's device input
// instead (CaptureDevice, DeviceCamera), which the desktop window uses by default.
// Settings may be read and changed from any thread (tests change them in set-up).
#pragma once

#include <filesystem>

#include "platform/base/Result.h"
#include "platform/graphics/Geometry.h"
#include "platform/media/CameraSignal.h"

namespace media {

class SyntheticCamera {
public:
    static constexpr const char* kNoCamera = "no camera";
    static constexpr int kFps = 30;
    static constexpr int kSampleRate = 44100;

    struct Settings {
        bool present = true;  // false: there is no camera (and no video device)
        bool front = true;
        bool torch = true;
        bool lockFails = false;  // configuration locks are refused
        int width = 640;         // the sensor picture
        int height = 480;
        // How the picture is turned to be shown: a quarter turn, as a phone held
        // upright stores it.
        gfx::AffineTransform transform = quarterTurn(640, 480);
        double toneHz = 440.0;
    };

    // The transform that shows a `width` x `height` sensor picture turned a quarter
    // clockwise (the picture then is height wide and width high).
    static gfx::AffineTransform quarterTurn(int width, int height);

    static Settings settings();
    static void setSettings(const Settings& settings);
    // Back to what the configuration says.
    static void resetSettings();

    static CameraSignal signal();
    // Records `seconds` of the camera into an H.264/AAC movie at `path` (at least one
    // frame); `from` is where in the scene the recording starts.
    static base::Status recordMovie(const std::filesystem::path& path, double seconds, double from = 0);
};

}  // namespace media
