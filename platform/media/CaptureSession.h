// CaptureSession: the capture pipeline of the synthetic camera: the inputs (a camera
// and the microphone), the movie file output and whether it runs. A preview view
// (CapturePreviewView) shows what a running session sees. Owned by the recorder that
// builds it; main thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/media/CaptureDevice.h"
#include "platform/media/MovieFileOutput.h"

namespace media {

class CaptureSession {
public:
    static constexpr const char* kPresetMedium = "medium";

    bool canAddInput(const std::shared_ptr<CaptureDevice>& device) const;
    void addInput(std::shared_ptr<CaptureDevice> device);
    void removeInput(const std::shared_ptr<CaptureDevice>& device);
    const std::vector<std::shared_ptr<CaptureDevice>>& inputs() const { return inputs_; }
    // The camera input, or null.
    std::shared_ptr<CaptureDevice> videoInput() const;

    void addOutput(std::shared_ptr<MovieFileOutput> output);
    const std::vector<std::shared_ptr<MovieFileOutput>>& outputs() const { return outputs_; }

    void setSessionPreset(std::string preset) { preset_ = std::move(preset); }
    const std::string& sessionPreset() const { return preset_; }

    // Groups input changes; kept for callers that swap cameras.
    void beginConfiguration() {}
    void commitConfiguration() {}

    void startRunning();
    void stopRunning() { running_ = false; }
    // Runs only with a camera input: a session without one shows nothing.
    bool isRunning() const { return running_; }
    // Platform-clock time the session started; the preview's scene runs from it.
    double startedAt() const { return startedAt_; }

private:
    std::vector<std::shared_ptr<CaptureDevice>> inputs_;
    std::vector<std::shared_ptr<MovieFileOutput>> outputs_;
    std::string preset_ = "high";
    bool running_ = false;
    double startedAt_ = 0;
};

}  // namespace media
