// CameraCaptureScreen: the camera picker's screen: the camera's live preview with a shutter and a cancel button; after the shutter the still picture
// is shown with "重拍" (take again) and "使用照片" (use it). Without a camera it says
// SyntheticCamera::kNoCamera and offers only cancel. Reports through onTaken and
// onCancel. Owned by the camera picker; main thread only.
#pragma once

#include <functional>
#include <memory>

#include "platform/graphics/Image.h"
#include "platform/media/CaptureSession.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/ViewController.h"

namespace media {

class CapturePreviewView;

class CameraCaptureScreen : public ui::ViewController {
public:
    static constexpr const char* kShutterTitle = "拍照";
    static constexpr const char* kCancelTitle = "取消";
    static constexpr const char* kRetakeTitle = "重拍";
    static constexpr const char* kUseTitle = "使用照片";

    std::string className() const override { return "CameraCaptureScreen"; }

    std::function<void(std::shared_ptr<gfx::Image>)> onTaken;
    std::function<void()> onCancel;

    // The picture on hold after the shutter, or null.
    const std::shared_ptr<gfx::Image>& still() const { return still_; }
    bool hasCamera() const { return session_ && session_->isRunning(); }
    const std::shared_ptr<CaptureSession>& session() const { return session_; }
    // What the shutter does (tests and the tour may call it directly).
    void takePicture();

    void viewDidLoad() override;
    // While "取消" is shown (before the shutter), a desktop's escape does what it does.
    bool closeOverlay() override;

private:
    void showStill(bool on);

    std::shared_ptr<CaptureSession> session_;
    std::shared_ptr<CapturePreviewView> preview_;
    std::shared_ptr<ui::View> liveControls_, stillControls_;
    std::shared_ptr<ui::ImageView> stillView_;
    std::shared_ptr<gfx::Image> still_;
};

}  // namespace media
