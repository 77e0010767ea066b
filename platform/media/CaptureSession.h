// CaptureSession: the capture pipeline of a camera (the machine's, or the synthetic one): the inputs (a camera
// and the microphone), the movie file output and whether it runs. A preview view
// (CapturePreviewView) shows what a running session sees. Owned by the recorder that
// builds it; main thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/graphics/Image.h"
#include "platform/media/CaptureDevice.h"
#include "platform/media/DeviceCamera.h"
#include "platform/media/MovieFileOutput.h"

namespace media {

class CaptureSession {
public:
    static constexpr const char* kPresetMedium = "medium";

    CaptureSession() = default;
    // Stops running: a session that goes leaves no camera open.
    ~CaptureSession() { stopRunning(); }
    CaptureSession(const CaptureSession&) = delete;
    CaptureSession& operator=(const CaptureSession&) = delete;

    bool canAddInput(const std::shared_ptr<CaptureDevice>& device) const;
    void addInput(std::shared_ptr<CaptureDevice> device);
    void removeInput(const std::shared_ptr<CaptureDevice>& device);
    const std::vector<std::shared_ptr<CaptureDevice>>& inputs() const { return inputs_; }
    // The camera input, or null.
    std::shared_ptr<CaptureDevice> videoInput() const;

    // Outputs record the session's camera: the device's while it runs.
    void addOutput(std::shared_ptr<MovieFileOutput> output);
    const std::vector<std::shared_ptr<MovieFileOutput>>& outputs() const { return outputs_; }

    void setSessionPreset(std::string preset) { preset_ = std::move(preset); }
    const std::string& sessionPreset() const { return preset_; }

    // Groups input changes; kept for callers that swap cameras.
    void beginConfiguration() {}
    void commitConfiguration() {}

    // A camera read through the device input is opened here; one that cannot be
    // opened leaves the session stopped (as without a camera), with a line that says why.
    void startRunning();
    // Closes the device camera; a recording of it stops.
    void stopRunning();
    // Runs only with a camera input: a session without one shows nothing.
    bool isRunning() const { return running_; }
    // What the camera sees now, upright: the device's latest frame (null before its
    // first), or the synthetic camera's scene at the platform clock.
    std::shared_ptr<gfx::Image> currentPicture() const;
    // The device input, while it runs (null for the synthetic camera).
    DeviceCamera* deviceCamera() const { return device_.get(); }
    // Platform-clock time the session started; the preview's scene runs from it.
    double startedAt() const { return startedAt_; }

private:
    // Tells the outputs which camera they record.
    void connectOutputs();

    std::vector<std::shared_ptr<CaptureDevice>> inputs_;
    std::vector<std::shared_ptr<MovieFileOutput>> outputs_;
    std::string preset_ = "high";
    bool running_ = false;
    double startedAt_ = 0;
    std::shared_ptr<DeviceCamera> device_;  // shared with the recordings that read it
};

}  // namespace media
