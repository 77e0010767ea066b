/*
 * Records a short movie while a button is held and hands the result to a delegate. Touch events
 * only start, stop or mark the recording; the outcome is decided when the recorder reports back,
 * first that the segment finished and then, if it was kept, that the export is done. touchCancle_
 * carries a cancel from the touch to the finish report, and the progress bar gains a segment on
 * start and loses it on finish. Success dismisses the screen, while a failed or too short
 * recording leaves it open for another try.
 */
#include "homework/VideoViewController.h"

#include "frame/AppNames.h"
#include "frame/FrameAlerts.h"
#include "homework/SBCaptureToolKit.h"
#include "platform/base/DispatchQueue.h"
#include "platform/base/Log.h"
#include "platform/media/MultiImagePickerController.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Touch.h"

namespace homework {

namespace {

// May be null, so callers test it before showing anything.
std::shared_ptr<frame::FrameAlerts> overlay() { return frame::FrameAlerts::current(); }

// Hands the screen's movie to the picker that opened it.
class PickerRelay : public VideoCaptureFinish {
public:
    explicit PickerRelay(std::weak_ptr<media::MultiImagePickerController> picker) : picker_(std::move(picker)) {}
    void videoCaptureFinish(const std::filesystem::path& video) override {
        // If the picker has gone by the time the movie is ready, the movie is simply not handed
        // on.
        if (auto p = picker_.lock()) p->videoCaptureFinish(video);
    }

private:
    std::weak_ptr<media::MultiImagePickerController> picker_;
};

double applicationWidth() { return ui::Screen::main().applicationFrame().size.width; }
bool iOS7OrLater() { return ui::Screen::main().systemVersionNumber() >= 7.0; }

}  // namespace

VideoViewController::~VideoViewController() = default;

void VideoViewController::offerIn(const std::shared_ptr<media::MultiImagePickerController>& picker) {
    // The screen refers to its delegate weakly, so the factory stored in the picker is what keeps
    // the relay alive. The relay in turn holds the picker weakly, which avoids a cycle through
    // that factory.
    auto relay = std::make_shared<PickerRelay>(picker);
    picker->videoCaptureScreen = [relay](media::MultiImagePickerController&) {
        auto screen = std::make_shared<VideoViewController>();
        screen->setDelegate(relay);
        return std::static_pointer_cast<ui::ViewController>(screen);
    };
}

std::shared_ptr<VideoViewController> VideoViewController::self() {
    // shared_from_this needs a shared_ptr owner, so this can't be used from the constructor or the
    // destructor.
    return std::static_pointer_cast<VideoViewController>(shared_from_this());
}

void VideoViewController::viewDidLoad() {
    std::weak_ptr<VideoViewController> weak = self();
    interruptObserver_ =
        base::NotificationCenter::shared().observe(frame::note::kInterrupt, nullptr, [weak](const base::Notification&) {
            if (auto s = weak.lock()) s->interrupt();
        });
    // The order matters. The recorder puts its layer into the preview, the record button is placed
    // from the progress bar's frame, and the focus image is added after the layer so that it is
    // drawn above it. The notice goes in last to stay on top.
    dataInit();
    initPreview();
    initRecorder();
    SBCaptureToolKit::createVideoFolderIfNotExist();
    initProgressBar();
    initRecordButton();
    addUserInteraction();
    initTopLayout();
    view()->addSubview(noticeLabel());
}

void VideoViewController::dataInit() {
    view()->setBackgroundColor({0.0627, 0.0627, 0.0627});
    // Read once here; it is the divisor for the bar's width, so it must not be zero.
    MAX_VIDEO_DUR_f_ = SBVideoRecorder::maxDurationSetting();
}

void VideoViewController::initPreview() {
    const double w = applicationWidth();
    preview_ = std::make_shared<ui::View>(gfx::Rect{0, iOS7OrLater() ? 20.0 : 0.0, w, w});
    preview_->setClipsToBounds(true);
    view()->addSubview(preview_);
}

void VideoViewController::initRecorder() {
    recorder_ = std::make_shared<SBVideoRecorder>(*session_);
    recorder_->setDelegate(std::static_pointer_cast<SBVideoRecorderDelegate>(self()));
    // There may be no preview layer; the rest of the screen is still built without it.
    if (auto layer = recorder_->preViewLayer()) {
        const double w = applicationWidth();
        layer->setFrame({0, 0, w, w});
        preview_->addSubview(layer);
    }
}

void VideoViewController::initProgressBar() {
    progressBar_ = ProgressBar::getInstance();
    SBCaptureToolKit::setViewToOriginY(*progressBar_, applicationWidth());
    view()->addSubview(progressBar_);
    progressBar_->startShining();
}

void VideoViewController::initRecordButton() {
    const gfx::Rect bar = progressBar_->frame();
    recordButton_ = std::make_shared<ui::Button>();
    // Centred across the screen and 10 points below the bar: at a width of 320 its x is (320 - 80)
    // / 2 = 120.
    recordButton_->setFrame({(applicationWidth() - 80) / 2, bar.origin.y + bar.size.height + 10, 80, 80});
    recordButton_->setImage(gfx::Image::named("video_longvideo_btn_shoot.png"));
    recordButton_->setTag(kRecordButtonTag);
    view()->addSubview(recordButton_);
    std::weak_ptr<VideoViewController> weak = self();
    // The outer lambda may capture by reference because it is used only in this method. The inner
    // one outlives the method, so it copies the handler and holds the controller weakly.
    auto on = [&](unsigned event, void (VideoViewController::*handler)()) {
        recordButton_->addTarget(event, [weak, handler](ui::Control&) {
            if (auto s = weak.lock()) ((*s).*handler)();
        });
    };
    // Lifting inside the button keeps the recording and lifting outside throws it away. Dragging
    // out and back in only changes the notice and the bar's style.
    on(ui::ControlEventTouchDown, &VideoViewController::touchDown);
    on(ui::ControlEventTouchUpInside, &VideoViewController::recorderBtnPress);
    on(ui::ControlEventTouchDragExit, &VideoViewController::touchCancle);
    on(ui::ControlEventTouchDragEnter, &VideoViewController::touchNotCancle);
    on(ui::ControlEventTouchUpOutside, &VideoViewController::touchOut);
}

void VideoViewController::addUserInteraction() {
    closeButton_ = std::make_shared<ui::Button>();
    closeButton_->setFrame({10, iOS7OrLater() ? 25.0 : 5.0, 35, 35});
    closeButton_->setImage(gfx::Image::named("record_close_normal.png"));
    closeButton_->setImage(gfx::Image::named("record_close_disable.png"), ui::ControlStateDisabled);
    closeButton_->setImage(gfx::Image::named("record_close_highlighted.png"), ui::ControlStateHighlighted);
    closeButton_->setImage(gfx::Image::named("record_close_highlighted.png"), ui::ControlStateSelected);
    closeButton_->setTag(kCloseButtonTag);
    std::weak_ptr<VideoViewController> weak = self();
    closeButton_->addTarget(ui::ControlEventTouchUpInside, [weak](ui::Control&) {
        if (auto s = weak.lock()) s->pressCloseButton();
    });
    view()->addSubview(closeButton_);
}

void VideoViewController::initTopLayout() {
    focusRectView_ = std::make_shared<ui::ImageView>(gfx::Rect{0, 0, 90, 90});
    focusRectView_->setImage(gfx::Image::named("touch_focus_not.png"));
    // Invisible until a touch in the preview asks for focus.
    focusRectView_->setAlpha(0);
    preview_->addSubview(focusRectView_);
}

// Made on first use and hidden; later calls return the same label.
std::shared_ptr<ui::Label> VideoViewController::noticeLabel() {
    if (!noticeLabel_) {
        noticeLabel_ = std::make_shared<ui::Label>(gfx::Rect{0, 0, 100, 30});
        noticeLabel_->setCenter({view()->center().x, applicationWidth() - 15});
        noticeLabel_->setTextColor(gfx::Color::blue());
        noticeLabel_->setTextAlignment(gfx::TextAlignment::Center);
        noticeLabel_->setHidden(true);
    }
    return noticeLabel_;
}

void VideoViewController::showNotice(const char* text, const gfx::Color& color) {
    auto notice = noticeLabel();
    notice->setText(text);
    notice->setTextColor(color);
    notice->setHidden(false);
}

// --- the record button ----------------------------------------------------------------------------

void VideoViewController::touchDown() {
    // The bar gets its segment only when the recorder reports that it has started, not here.
    recorder_->startRecordingToOutputFileURL(SBCaptureToolKit::getVideoSaveFilePathString());
    showNotice(kMoveUpToCancel, gfx::Color::blue());
}

void VideoViewController::touchCancle() {
    // Only a warning: the recording goes on, and sliding back undoes this.
    showNotice(kReleaseToCancel, gfx::Color::red());
    progressBar_->setLastProgressToStyle(ProgressBar::kWarning);
}

void VideoViewController::touchNotCancle() {
    showNotice(kMoveUpToCancel, gfx::Color::blue());
    progressBar_->setLastProgressToStyle(ProgressBar::kNormal);
}

void VideoViewController::recorderBtnPress() {
    // Leaves touchCancle_ alone, so the finish report treats the segment as one to keep.
    recorder_->stopCurrentVideoRecording();
    noticeLabel()->setHidden(true);
}

void VideoViewController::touchOut() { cancelRecording(); }

void VideoViewController::interrupt() {
    LOG_INFO("中");
    cancelRecording();
}

void VideoViewController::cancelRecording() {
    progressBar_->setLastProgressToStyle(ProgressBar::kNormal);
    // Only a segment under way can be thrown away; a flag left set while idle would
    // throw away the next recording the parent keeps.
    const auto output = recorder_->movieFileOutput();
    if (output && output->isRecording()) touchCancle_ = true;
    // The flag is set before the stop so that the finish report finds it, however soon it arrives.
    recorder_->stopCurrentVideoRecording();
    noticeLabel()->setHidden(true);
    noticeLabel()->setTextColor(gfx::Color::blue());
}

// --- the recorder's reports -------------------------------------------------------------------------

void VideoViewController::videoRecorderDidStartRecordingToOutPutFileAtURL(SBVideoRecorder&,
                                                                          const std::filesystem::path& file) {
    LOG_INFO("正在录制视频: " << file.string());
    // Paired with deleteLastProgress in the finish report, so one recording leaves no segment
    // behind.
    progressBar_->addProgressView();
    progressBar_->stopShining();
}

void VideoViewController::videoRecorderDidRecordingToOutPutFileAtURL(SBVideoRecorder&, const std::filesystem::path&,
                                                                     double duration, double) {
    // The share of the maximum duration becomes the same share of the bar: 2.5 s of a 10 s maximum
    // fills 80 of 320 points.
    progressBar_->setLastProgressToWidth(duration / MAX_VIDEO_DUR_f_ * progressBar_->frame().size.width);
}

void VideoViewController::videoRecorderDidFinishRecordingToOutPutFileAtURL(SBVideoRecorder&,
                                                                           const std::filesystem::path&, double,
                                                                           double totalDur,
                                                                           const std::optional<base::Error>& error) {
    progressBar_->startShining();
    progressBar_->deleteLastProgress();
    // Tested before the error, so a cancelled recording that also failed shows no message. The
    // flag is cleared at once, or the next recording would be thrown away too.
    if (touchCancle_) {
        touchCancle_ = false;
        recorder_->deleteAllVideo();
        return;
    }
    // A failed segment is not listed: exporting "the newest" would hand back an
    // older recording, so the failure is shown and nothing is exported.
    if (error) {
        if (auto o = overlay()) o->showProgressError(kRecordingError);
        return;
    }
    // Uses the recorder's total, not the length of this segment; a total equal to the minimum
    // passes.
    if (totalDur < kMinimumDuration) {
        if (auto o = overlay()) o->showProgressError(kTooShort);
        return;
    }
    // Blocks a new recording during the export; the merge report turns the button on again.
    recordButton_->setUserInteractionEnabled(false);
    exporting_ = true;
    if (auto o = overlay()) o->showProgress(*session_, std::string(kProcessing));
    recorder_->exportMp4Medio();
}

void VideoViewController::videoRecorderDidFinishMergingVideosToOutPutFileAtURL(
    SBVideoRecorder&, const std::filesystem::path& video, const std::optional<base::Error>& error) {
    // Reset before the error is looked at, so that a failed export also frees the button.
    exporting_ = false;
    recordButton_->setUserInteractionEnabled(true);
    if (error) {
        // No movie: the parent stays and may record again.
        if (auto o = overlay()) o->showProgressError(kRecordingError);
        return;
    }
    if (auto o = overlay()) o->showProgressSuccess(kProcessed);
    // Copied first because dismissing may release this controller; after that only the copy and
    // the argument are used. The delegate hears of the movie once dismissal has been requested.
    auto delegate = delegate_;
    dismissViewController(true);
    if (auto d = delegate.lock()) d->videoCaptureFinish(video);
}

void VideoViewController::videoRecorderDidPauseMergingVideosToOutPutFileAtURL(SBVideoRecorder&) {
    // The delegate is not called on this path, so the parent gets no movie.
    recorder_->deleteAllVideo();
    close();
}

void VideoViewController::videoRecorderDidResumeMergingVideosToOutPutFileAtURL(SBVideoRecorder&) {
    recorder_->deleteAllVideo();
    close();
}

// --- closing ------------------------------------------------------------------------------------------

void VideoViewController::close() { dismissViewController(true); }

void VideoViewController::pressCloseButton() {
    // With nothing recorded there is nothing to lose, so the screen closes without asking.
    if (recorder_->getVideoCount() == 0) {
        recorder_->deleteAllVideo();
        return close();
    }
    auto alert = std::make_shared<ui::AlertView>("提醒", "放弃这个视频?",
                                                 std::static_pointer_cast<ui::AlertViewDelegate>(self()),
                                                 std::string("取消"), std::vector<std::string>{"放弃"});
    alert->setTag(kDiscardAlertTag);
    alert->show();
}

void VideoViewController::alertViewClickedButtonAtIndex(ui::AlertView& alert, long index) {
    // Index 0 is the cancel button and index 1 the discard button, the only one that deletes and
    // closes. The tag keeps answers to other alerts out.
    if (alert.tag() != kDiscardAlertTag || index != 1) return;
    recorder_->deleteAllVideo();
    close();
}

// --- focus ----------------------------------------------------------------------------------------------

void VideoViewController::touchesBegan(const ui::TouchSet& touches) {
    // Only the first touch counts, and one outside the preview layer's frame moves neither the
    // focus nor the image.
    if (touches.empty()) return;
    const gfx::Point point = touches.front()->locationInView(view().get());
    auto layer = recorder_->preViewLayer();
    if (!layer || !layer->frame().contains(point)) return;
    showFocusRectAtPoint(point);
    recorder_->focusInPoint(point);
}

void VideoViewController::showFocusRectAtPoint(gfx::Point point) {
    // The animation blocks share this local pointer, so the image view lives until the last one
    // ends, even if the screen closes first.
    auto frame = focusRectView_;
    frame->setAlpha(1);
    frame->setCenter(point);
    // Starts at 135 points and shrinks to 90 in 0.2 s, then blinks for 0.5 s.
    frame->setTransform(gfx::AffineTransform::scale(1.5, 1.5));
    ui::animate(
        0.2, [frame] { frame->setTransform(gfx::AffineTransform::identity()); },
        [frame](bool) {
            auto blink = ui::LayerAnimation::keyframe("opacity", {0.5, 1, 0.5, 1, 0.5, 1});
            blink->duration = 0.5;
            frame->addAnimation(blink, "opacity");
            // The 0.7 s count from the end of the shrinking, so the fade begins 0.2 s after the
            // blink ends. The image is gone about 0.2 + 0.7 + 0.3 = 1.2 s after the touch.
            base::DispatchQueue::main()->asyncAfter(0.7,
                                                    [frame] { ui::animate(0.3, [frame] { frame->setAlpha(0); }); });
        });
}

}  // namespace homework
