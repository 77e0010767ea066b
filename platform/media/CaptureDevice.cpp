/*
 * Lists the cameras the configuration asks for and keeps the settings made on each device object.
 * Each listing builds new objects, so a setting made on one is not seen on a device fetched later;
 * callers must hold on to the one they configure. Changes follow the order lock, set, unlock,
 * where the lock is a flag in the object and the mutex protects that flag together with the
 * settings.
 */
#include "platform/media/CaptureDevice.h"

#include "platform/base/Config.h"
#include "platform/media/DeviceCamera.h"
#include "platform/media/SyntheticCamera.h"

namespace media {

// The source is filled in before the pointer is handed out, so it can later be read without the
// mutex. Such a device has no torch, does not refuse the configuration lock and reports a default
// aperture.
std::shared_ptr<CaptureDevice> CaptureDevice::deviceCamera(std::string source) {
    auto device = std::make_shared<CaptureDevice>(MediaType::Video, Position::Back, false, false, gfx::Size{});
    device->source_ = std::move(source);
    return device;
}

std::vector<std::shared_ptr<CaptureDevice>> CaptureDevice::videoDevices() {
    const std::string mode = base::Config::shared().get("camera");
    if (mode == "device") {
        auto first = DeviceCamera::firstDevice();
        if (!first) return {};
        return {deviceCamera(*first)};
    }
    // Matches only at the start of the value; the whole string, prefix included, becomes the
    // source.
    if (mode.rfind("lavfi:", 0) == 0) return {deviceCamera(mode)};
    const SyntheticCamera::Settings s = SyntheticCamera::settings();
    std::vector<std::shared_ptr<CaptureDevice>> devices;
    if (!s.present) return devices;
    const gfx::Size aperture{static_cast<double>(s.width), static_cast<double>(s.height)};
    // The back camera is added first to keep the promised order, and it alone can have a torch.
    devices.push_back(
        std::make_shared<CaptureDevice>(MediaType::Video, Position::Back, s.torch, s.lockFails, aperture));
    if (s.front)
        devices.push_back(
            std::make_shared<CaptureDevice>(MediaType::Video, Position::Front, false, s.lockFails, aperture));
    return devices;
}

std::shared_ptr<CaptureDevice> CaptureDevice::defaultVideoDevice() {
    // The temporary list lives until the loop ends, and the returned shared pointer keeps its
    // device alive after that.
    for (auto& d : videoDevices())
        if (d->position() == Position::Back) return d;
    return nullptr;
}

std::shared_ptr<CaptureDevice> CaptureDevice::defaultAudioDevice() {
    return std::make_shared<CaptureDevice>(MediaType::Audio, Position::Unspecified, false, false, gfx::Size{});
}

CaptureDevice::CaptureDevice(MediaType type, Position position, bool torch, bool lockFails, gfx::Size aperture)
    : type_(type), position_(position), torch_(torch), lockFails_(lockFails), aperture_(aperture) {}

base::Status CaptureDevice::lockForConfiguration() {
    // lockFails_ is constant, so it can be tested before the mutex is taken. A refusal leaves the
    // flag as it was.
    if (lockFails_) return base::fail("the device is in use and cannot be configured");
    std::lock_guard lock(mutex_);
    // The flag records no owner: a second call also succeeds, a single unlock ends both, and any
    // thread may use the setters meanwhile.
    locked_ = true;
    return {};
}

void CaptureDevice::unlockForConfiguration() {
    std::lock_guard lock(mutex_);
    locked_ = false;
}

// The guard is declared in the calling function's scope, so the mutex stays held until that
// function returns, covering both the test and the assignment. For that reason it can appear only
// once in a scope.
#define CUBBY_LOCKED_SET(field, value) \
    std::lock_guard lock(mutex_);      \
    if (locked_) field = value

void CaptureDevice::setFocusPointOfInterest(gfx::Point p) { CUBBY_LOCKED_SET(focusPoint_, p); }
void CaptureDevice::setFocusMode(FocusMode mode) { CUBBY_LOCKED_SET(focusMode_, mode); }
void CaptureDevice::setExposurePointOfInterest(gfx::Point p) { CUBBY_LOCKED_SET(exposurePoint_, p); }
void CaptureDevice::setExposureMode(ExposureMode mode) { CUBBY_LOCKED_SET(exposureMode_, mode); }
void CaptureDevice::setSubjectAreaChangeMonitoringEnabled(bool on) { CUBBY_LOCKED_SET(monitoring_, on); }
void CaptureDevice::setTorchMode(TorchMode mode) {
    // A device without a torch ignores the request even under the lock, so its torch mode stays
    // Off.
    if (!torch_) return;
    CUBBY_LOCKED_SET(torchMode_, mode);
}

#undef CUBBY_LOCKED_SET

// The getters need no configuration lock. They copy the value under the mutex, so a point is not
// read with one coordinate old and the other new.
gfx::Point CaptureDevice::focusPointOfInterest() const {
    std::lock_guard lock(mutex_);
    return focusPoint_;
}
CaptureDevice::FocusMode CaptureDevice::focusMode() const {
    std::lock_guard lock(mutex_);
    return focusMode_;
}
gfx::Point CaptureDevice::exposurePointOfInterest() const {
    std::lock_guard lock(mutex_);
    return exposurePoint_;
}
CaptureDevice::ExposureMode CaptureDevice::exposureMode() const {
    std::lock_guard lock(mutex_);
    return exposureMode_;
}
bool CaptureDevice::isSubjectAreaChangeMonitoringEnabled() const {
    std::lock_guard lock(mutex_);
    return monitoring_;
}
CaptureDevice::TorchMode CaptureDevice::torchMode() const {
    std::lock_guard lock(mutex_);
    return torchMode_;
}

}  // namespace media
