// CaptureDevice: one camera (or the microphone) of the synthetic camera, with the
// settings a recorder changes: focus and exposure modes and points of interest,
// subject-area monitoring and the torch. Changes need a configuration lock, which a
// run may configure to be refused. The settings are only kept (there is no optics),
// so tests and the tour can read what a recorder asked for.
//
// Devices come from videoDevices() and defaultAudioDevice(), made afresh each time.
// The configuration key "camera" chooses the cameras: "device" the machine's own (the
// first video4linux2 device; none when it has none), "lavfi:<graph>" a test source read
// the same way, anything else the synthetic camera's settings. Every method may be called from any thread (the
// recorder configures focus on a global queue); a mutex guards the settings.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/base/Result.h"
#include "platform/graphics/Geometry.h"

namespace media {

class CaptureDevice {
public:
    enum class MediaType { Video, Audio };
    enum class Position { Unspecified, Back, Front };
    enum class FocusMode { Locked = 0, AutoFocus = 1, ContinuousAutoFocus = 2 };
    enum class ExposureMode { Locked = 0, AutoExpose = 1, ContinuousAutoExposure = 2 };
    enum class TorchMode { Off = 0, On = 1, Auto = 2 };

    // The cameras, back first; empty when the run has none.
    static std::vector<std::shared_ptr<CaptureDevice>> videoDevices();
    // The microphone.
    static std::shared_ptr<CaptureDevice> defaultAudioDevice();
    // The back camera, or null.
    static std::shared_ptr<CaptureDevice> defaultVideoDevice();

    CaptureDevice(MediaType type, Position position, bool torch, bool lockFails, gfx::Size aperture);
    // A camera of this machine read through FFmpeg's device input (DeviceCamera's
    // source: "v4l2:/dev/video0", or "lavfi:<graph>" for the tests).
    static std::shared_ptr<CaptureDevice> deviceCamera(std::string source);

    // The device input's source; "" for the synthetic camera.
    const std::string& source() const { return source_; }

    MediaType mediaType() const { return type_; }
    Position position() const { return position_; }
    bool hasTorch() const { return torch_; }
    // The clean aperture of the active format (sensor pixels).
    gfx::Size cleanAperture() const { return aperture_; }
    bool isFocusPointOfInterestSupported() const { return type_ == MediaType::Video; }
    bool isExposurePointOfInterestSupported() const { return type_ == MediaType::Video; }
    bool isFocusModeSupported(FocusMode) const { return type_ == MediaType::Video; }
    bool isExposureModeSupported(ExposureMode) const { return type_ == MediaType::Video; }

    // Refused (with a reason) when the run says so; otherwise the setters below take
    // effect until unlockForConfiguration().
    base::Status lockForConfiguration();
    void unlockForConfiguration();

    // Ignored without the lock, as the settings may not change then.
    void setFocusPointOfInterest(gfx::Point p);
    void setFocusMode(FocusMode mode);
    void setExposurePointOfInterest(gfx::Point p);
    void setExposureMode(ExposureMode mode);
    void setSubjectAreaChangeMonitoringEnabled(bool enabled);
    void setTorchMode(TorchMode mode);

    gfx::Point focusPointOfInterest() const;
    FocusMode focusMode() const;
    gfx::Point exposurePointOfInterest() const;
    ExposureMode exposureMode() const;
    bool isSubjectAreaChangeMonitoringEnabled() const;
    TorchMode torchMode() const;

private:
    const MediaType type_;
    const Position position_;
    const bool torch_;
    const bool lockFails_;
    const gfx::Size aperture_;
    std::string source_;        // set once, by deviceCamera()
    mutable std::mutex mutex_;  // guards what follows
    bool locked_ = false;
    gfx::Point focusPoint_{0.5, 0.5};
    FocusMode focusMode_ = FocusMode::ContinuousAutoFocus;
    gfx::Point exposurePoint_{0.5, 0.5};
    ExposureMode exposureMode_ = ExposureMode::ContinuousAutoExposure;
    bool monitoring_ = false;
    TorchMode torchMode_ = TorchMode::Off;
};

}  // namespace media
