// VideoViewController: the full-screen screen that records one short video and hands
// the exported square MP4 back to whoever presented it. A square live preview
// fills the top, the progress bar lies under it and the record button under the
// bar: holding the button records, letting go inside keeps the recording, sliding
// off and letting go outside (or the application resigning active) throws it
// away. A kept recording shorter than 1 s is refused; a longer one is exported, the
// screen closes itself and tells its delegate the file. A recording or export that
// failed is shown as an error and leaves the screen open with nothing handed back.
// Closing with recordings made asks first.
//
// Presented modally; it dismisses itself. Its delegate is held weakly. Main thread
// only.
#pragma once

#include <filesystem>
#include <memory>

#include "frame/Session.h"
#include "homework/ProgressBar.h"
#include "homework/SBVideoRecorder.h"
#include "platform/base/NotificationCenter.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ViewController.h"

namespace media {
class MultiImagePickerController;
}

namespace homework {

class VideoCaptureFinish {
public:
    virtual ~VideoCaptureFinish() = default;
    virtual void videoCaptureFinish(const std::filesystem::path& video) = 0;
};

class VideoViewController : public ui::ViewController, public SBVideoRecorderDelegate, public ui::AlertViewDelegate {
public:
    static constexpr const char* kMoveUpToCancel = "上移取消";
    static constexpr const char* kReleaseToCancel = "松手取消";
    static constexpr const char* kRecordingError = "录制视频错误";
    static constexpr const char* kTooShort = "录制时间不能低于1秒！";
    static constexpr const char* kProcessing = "处理中...";
    static constexpr const char* kProcessed = "处理完成";
    static constexpr double kMinimumDuration = 1.0;
    // View tags the tour and tests find the controls by.
    static constexpr int kRecordButtonTag = 1250;
    static constexpr int kCloseButtonTag = 1251;
    // The alert that asks before recordings are thrown away on closing.
    static constexpr int kDiscardAlertTag = 1008611;

    ~VideoViewController() override;
    // Makes the picker's camera tile open this screen, whose movie goes back to the
    // picker and so to the picker's delegate.
    static void offerIn(const std::shared_ptr<media::MultiImagePickerController>& picker);
    std::string className() const override { return "VideoViewController"; }

    void setDelegate(std::weak_ptr<VideoCaptureFinish> delegate) { delegate_ = std::move(delegate); }

    void viewDidLoad() override;

    // The record button's events.
    void touchDown();
    void recorderBtnPress();
    void touchCancle();
    void touchNotCancle();
    void touchOut();
    // "Interrupt": the application resigns active.
    void interrupt();
    void pressCloseButton();
    // "放弃" (index 1) of the discard alert throws the recordings away and closes.
    void alertViewClickedButtonAtIndex(ui::AlertView& alert, long index) override;
    void touchesBegan(const ui::TouchSet& touches) override;
    void showFocusRectAtPoint(gfx::Point point);
    std::shared_ptr<ui::Label> noticeLabel();

    void videoRecorderDidStartRecordingToOutPutFileAtURL(SBVideoRecorder&, const std::filesystem::path&) override;
    void videoRecorderDidRecordingToOutPutFileAtURL(SBVideoRecorder&, const std::filesystem::path&, double duration,
                                                    double total) override;
    void videoRecorderDidFinishRecordingToOutPutFileAtURL(SBVideoRecorder&, const std::filesystem::path&,
                                                          double duration, double totalDur,
                                                          const std::optional<base::Error>& error) override;
    void videoRecorderDidFinishMergingVideosToOutPutFileAtURL(SBVideoRecorder&, const std::filesystem::path& video,
                                                              const std::optional<base::Error>& error) override;
    void videoRecorderDidPauseMergingVideosToOutPutFileAtURL(SBVideoRecorder&) override;
    void videoRecorderDidResumeMergingVideosToOutPutFileAtURL(SBVideoRecorder&) override;

    const std::shared_ptr<ui::View>& preview() const { return preview_; }
    const std::shared_ptr<SBVideoRecorder>& recorder() const { return recorder_; }
    const std::shared_ptr<ProgressBar>& progressBar() const { return progressBar_; }
    const std::shared_ptr<ui::Button>& recordButton() const { return recordButton_; }
    const std::shared_ptr<ui::Button>& closeButton() const { return closeButton_; }
    const std::shared_ptr<ui::ImageView>& focusRectView() const { return focusRectView_; }
    double maxVideoDuration() const { return MAX_VIDEO_DUR_f_; }
    bool exporting() const { return exporting_; }

private:
    void dataInit();
    void initPreview();
    void initRecorder();
    void initProgressBar();
    void initRecordButton();
    void addUserInteraction();
    void initTopLayout();
    void showNotice(const char* text, const gfx::Color& color);
    // Ends the recording and throws it away when it finishes.
    void cancelRecording();
    void close();
    std::shared_ptr<VideoViewController> self();

    std::weak_ptr<VideoCaptureFinish> delegate_;
    std::shared_ptr<ui::View> preview_;
    // The session this screen was made in: its overlay is that session's.
    frame::HeldSession session_{frame::Session::current()};
    std::shared_ptr<SBVideoRecorder> recorder_;
    std::shared_ptr<ProgressBar> progressBar_;
    std::shared_ptr<ui::Button> recordButton_;
    std::shared_ptr<ui::Button> closeButton_;
    std::shared_ptr<ui::ImageView> focusRectView_;
    std::shared_ptr<ui::Label> noticeLabel_;
    double MAX_VIDEO_DUR_f_ = SBVideoRecorder::kDefaultMaxDuration;
    bool touchCancle_ = false;
    bool exporting_ = false;
    base::NotificationCenter::Token interruptObserver_;
};

}  // namespace homework
