/*
 * Keeps a session's inputs and outputs and switches it between stopped, a device camera and the
 * synthetic scene. The video input's source string decides which one runs: empty means synthetic,
 * anything else is opened as a DeviceCamera at the start. After a start, a stop or a new output,
 * connectOutputs() hands the outputs the camera that now applies.
 */
#include "platform/media/CaptureSession.h"

#include <algorithm>

#include "platform/base/Clock.h"
#include "platform/base/Log.h"
#include "platform/media/SyntheticCamera.h"

namespace media {

// One input per media type: to swap cameras, remove the old one first, because addInput() silently
// ignores a device refused here.
bool CaptureSession::canAddInput(const std::shared_ptr<CaptureDevice>& device) const {
    if (!device) return false;
    return std::none_of(inputs_.begin(), inputs_.end(),
                        [&](const auto& d) { return d->mediaType() == device->mediaType(); });
}

void CaptureSession::addInput(std::shared_ptr<CaptureDevice> device) {
    if (canAddInput(device)) inputs_.push_back(std::move(device));
}

void CaptureSession::removeInput(const std::shared_ptr<CaptureDevice>& device) {
    inputs_.erase(std::remove(inputs_.begin(), inputs_.end(), device), inputs_.end());
}

std::shared_ptr<CaptureDevice> CaptureSession::videoInput() const {
    for (const auto& d : inputs_)
        if (d->mediaType() == CaptureDevice::MediaType::Video) return d;
    return nullptr;
}

void CaptureSession::addOutput(std::shared_ptr<MovieFileOutput> output) {
    if (!output) return;
    outputs_.push_back(std::move(output));
    connectOutputs();
}

void CaptureSession::connectOutputs() {
    const auto camera = videoInput();
    // True for a device input even while device_ is null, so an output can tell a camera that is
    // not open from the synthetic one.
    const bool device = camera && !camera->source().empty();
    for (const auto& output : outputs_) output->useCamera(device_, device);
}

void CaptureSession::startRunning() {
    if (running_ || !videoInput()) return;
    if (const std::string& source = videoInput()->source(); !source.empty()) {
        auto opened = DeviceCamera::open(source);
        if (!opened) {
            LOG_WARN("camera: " << opened.error().message);
            // running_ is still false and device_ null here, so the outputs get no camera but
            // still learn that the input is a device.
            return connectOutputs();
        }
        device_ = std::move(opened).value();
    }
    running_ = true;
    startedAt_ = base::clock().now();
    connectOutputs();
}

void CaptureSession::stopRunning() {
    running_ = false;
    // Lets go of the session's share only; the camera closes when its last holder releases it.
    device_.reset();
    connectOutputs();
}

std::shared_ptr<gfx::Image> CaptureSession::currentPicture() const {
    if (!running_) return nullptr;
    if (device_) return device_->latest();
    return SyntheticCamera::signal().uprightImage(base::clock().now() - startedAt_);
}

}  // namespace media
