/*
 * Runs the camera pipeline, records segments to files and exports them as one square video. A
 * start request goes to the movie output, which calls back didStartRecording(); that starts a
 * repeating timer whose ticks reach countDur(), and countDur() stops the segment at the limit.
 * didFinishRecording() then lists the segment in videoFileDataArray_, which the merge and delete
 * calls read. Results go to a weakly held delegate. File removal and the focus and torch settings
 * are dispatched through the session, with copies or weak pointers in place of the recorder
 * itself.
 */
#include "homework/SBVideoRecorder.h"

#include <algorithm>

#include "homework/SBCaptureToolKit.h"
#include "platform/base/DispatchQueue.h"
#include "platform/base/Files.h"
#include "platform/base/Log.h"
#include "platform/base/UserDefaults.h"
#include "platform/media/VideoAsset.h"

namespace homework {

namespace fs = std::filesystem;
using Gravity = media::CapturePreviewView::VideoGravity;

double SBVideoRecorder::maxDurationSetting() {
    auto& defaults = base::UserDefaults::standard();
    if (!defaults.contains(kMaxDurationKey)) return kDefaultMaxDuration;
    // Read in single precision, as the setting always was.
    return static_cast<float>(defaults.number(kMaxDurationKey));
}

SBVideoRecorder::SBVideoRecorder(frame::Session& session) : session_(session), MAX_VIDEO_DUR_f_(maxDurationSetting()) {
    // weak_from_this() is still empty during construction, so nothing in initCapture() may hand
    // out a pointer to the recorder.
    initCapture();
}

SBVideoRecorder::~SBVideoRecorder() {
    // The timer is scheduled through the session and can outlive the recorder. Its callback holds
    // a weak pointer, so a late tick would do nothing, but the timer would go on repeating.
    if (countDurTimer_) countDurTimer_->invalidate();
}

void SBVideoRecorder::initCapture() {
    captureSession_ = std::make_shared<media::CaptureSession>();
    std::shared_ptr<media::CaptureDevice> back, front;
    // A device that is not a front camera counts as back, and the last one listed on each side is
    // kept.
    for (const auto& device : media::CaptureDevice::videoDevices())
        (device->position() == media::CaptureDevice::Position::Front ? front : back) = device;
    // Returning here leaves the movie output, the preview and the device input null, which is why
    // other methods test them before use.
    if (!back) {
        isCameraSupported_ = false;
        return;
    }
    isCameraSupported_ = true;
    isTorchSupported_ = back->hasTorch();
    isFrontCameraSupported_ = front != nullptr;
    if (back->lockForConfiguration()) {
        if (back->isExposureModeSupported(media::CaptureDevice::ExposureMode::ContinuousAutoExposure))
            back->setExposureMode(media::CaptureDevice::ExposureMode::ContinuousAutoExposure);
        back->unlockForConfiguration();
    }
    videoDeviceInput_ = back;
    captureSession_->addInput(back);
    captureSession_->addInput(media::CaptureDevice::defaultAudioDevice());
    movieFileOutput_ = std::make_shared<media::MovieFileOutput>();
    captureSession_->addOutput(movieFileOutput_);
    captureSession_->setSessionPreset(media::CaptureSession::kPresetMedium);
    preViewLayer_ = std::make_shared<media::CapturePreviewView>(captureSession_);
    preViewLayer_->setVideoGravity(Gravity::ResizeAspectFill);
    // Started last, once the inputs, the output, the preset and the preview are in place.
    captureSession_->startRunning();
}

// --- segments ---------------------------------------------------------------------------------------

void SBVideoRecorder::startRecordingToOutputFileURL(const fs::path& file) {
    // At the limit the request ends with a log entry: the output is not touched and the delegate
    // hears nothing.
    if (totalVideoDur_ >= MAX_VIDEO_DUR_f_) {
        LOG_INFO(kMaxReachedLog);
        return;
    }
    if (!movieFileOutput_) return;  // no camera: the pipeline is empty
    // A start the output refuses finishes at once; it must not report the length of
    // the segment before it.
    currentVideoDur_ = 0;
    // The output gets a weak pointer for its callbacks, so the recorder must be owned by a
    // shared_ptr for them to arrive.
    movieFileOutput_->startRecording(file, weak_from_this());
}

void SBVideoRecorder::stopCurrentVideoRecording() {
    // The count stops before the output does, so no tick can lengthen currentVideoDur_ while the
    // file is being finished; didFinishRecording() takes that value as the segment's length. With
    // no timer or output left, a repeated call passes over them.
    if (countDurTimer_) countDurTimer_->invalidate();
    countDurTimer_.reset();
    recording_.release();
    if (movieFileOutput_) movieFileOutput_->stopRecording();
}

void SBVideoRecorder::didStartRecording(media::MovieFileOutput&, const fs::path& file) {
    currentFileURL_ = file;
    currentVideoDur_ = 0;
    // A timer left running from an earlier segment would count alongside the new one and make the
    // length grow too fast.
    if (countDurTimer_) countDurTimer_->invalidate();
    std::weak_ptr<SBVideoRecorder> weak = weak_from_this();
    // The tick and the segment are the session's: its end stops the count with the
    // rest of its work, and the segment as the limit would.
    countDurTimer_ = session_->schedule(kTick, true, [weak](base::Timer&) {
        if (auto self = weak.lock()) self->countDur();
    });
    recording_ = session_->show([weak] {
        if (auto self = weak.lock()) self->stopCurrentVideoRecording();
    });
    if (auto d = delegate_.lock()) d->videoRecorderDidStartRecordingToOutPutFileAtURL(*this, file);
}

void SBVideoRecorder::countDur() {
    // The length is a sum of ticks, not a clock reading, so its precision is one kTick.
    currentVideoDur_ += kTick;
    if (!currentFileURL_.empty())
        if (auto d = delegate_.lock())
            d->videoRecorderDidRecordingToOutPutFileAtURL(*this, currentFileURL_, currentVideoDur_, totalVideoDur_);
    // Tested after the delegate call, so the tick that reaches the limit is reported too. With a
    // limit of 10 and a total of 4, the segment stops once it reaches 6.
    if (totalVideoDur_ + currentVideoDur_ >= MAX_VIDEO_DUR_f_) stopCurrentVideoRecording();
}

void SBVideoRecorder::didFinishRecording(media::MovieFileOutput&, const fs::path& file,
                                         const std::optional<base::Error>& error) {
    totalVideoDur_ += currentVideoDur_;
    // A failed segment is not listed, so merging and deleting never see it; the delegate still
    // gets its file and the error.
    if (!error) videoFileDataArray_.push_back({file, currentVideoDur_});
    if (auto d = delegate_.lock())
        d->videoRecorderDidFinishRecordingToOutPutFileAtURL(*this, file, currentVideoDur_, currentVideoDur_, error);
    totalVideoDur_ = 0;
}

void SBVideoRecorder::didPauseRecording(media::MovieFileOutput&, const fs::path&) {
    if (auto d = delegate_.lock()) d->videoRecorderDidPauseMergingVideosToOutPutFileAtURL(*this);
}

void SBVideoRecorder::didResumeRecording(media::MovieFileOutput&, const fs::path&) {
    if (auto d = delegate_.lock()) d->videoRecorderDidResumeMergingVideosToOutPutFileAtURL(*this);
}

void SBVideoRecorder::deleteAllVideo() {
    for (const auto& segment : videoFileDataArray_) {
        const fs::path file = segment.fileURL;
        // Each file has its own job holding a copy of the path, so one failed removal does not
        // keep the others from being tried. Failures are logged, not reported to the delegate.
        session_->dispatch([file] {
            std::error_code ec;
            if (fs::exists(file, ec) && !fs::remove(file, ec))
                LOG_WARN("deleteAllVideo删除视频文件出错:" << ec.message());
            return frame::Session::Outcome{};
        });
    }
}

// The entry leaves the list at once and the file is removed by a dispatched job. If that removal
// fails, the delegate gets the error but the entry does not come back.
void SBVideoRecorder::deleteLastVideo() {
    if (videoFileDataArray_.empty()) return;
    const SBVideoData last = videoFileDataArray_.back();
    videoFileDataArray_.pop_back();
    totalVideoDur_ -= last.duration;
    const double total = totalVideoDur_;
    std::weak_ptr<SBVideoRecorder> weak = weak_from_this();
    session_->dispatch([weak, last, total] {
        std::error_code ec;
        // A file that is already gone ends the job without a delegate call.
        if (!fs::exists(last.fileURL, ec)) return frame::Session::Outcome{};
        std::optional<base::Error> error;
        if (!fs::remove(last.fileURL, ec)) error = base::fail(ec.message());
        return frame::Session::Outcome{.then = [weak, last, total, error] {
            auto self = weak.lock();
            if (!self) return;
            if (auto d = self->delegate_.lock())
                d->videoRecorderDidRemoveVideoFileAtURL(*self, last.fileURL, total, error);
        }};
    });
}

// --- export -----------------------------------------------------------------------------------------

void SBVideoRecorder::exportMp4Medio() {
    if (videoFileDataArray_.empty()) return;
    exportMedio(videoFileDataArray_.back().fileURL);
}

// A single file takes the same route as a merge, so it is cropped to a square as well.
void SBVideoRecorder::exportMedio(const fs::path& file) { mergeAndExportVideosAtFileURLs({file}); }

void SBVideoRecorder::mergeVideoFiles() {
    std::vector<fs::path> files;
    // The list is in recording order, and the merged video keeps it.
    for (const auto& segment : videoFileDataArray_) files.push_back(segment.fileURL);
    mergeAndExportVideosAtFileURLs(files);
}

void SBVideoRecorder::mergeAndExportVideosAtFileURLs(const std::vector<fs::path>& files) {
    // An empty list returns silently, unlike a list of unreadable files, which is reported as a
    // failed export.
    if (files.empty()) return;
    // The side is the shorter of the largest width and the largest height; each
    // segment is scaled to it and cut from the middle of its upright picture.
    std::vector<std::pair<fs::path, media::VideoAsset>> assets;
    double maxW = 0, maxH = 0;
    for (const auto& file : files) {
        auto asset = media::VideoAsset::open(file);
        // Unreadable files and files without a picture are left out, and the rest are still
        // merged.
        if (!asset || !asset->hasVideo) continue;
        maxW = std::max(maxW, asset->naturalSize.width);
        maxH = std::max(maxH, asset->naturalSize.height);
        assets.emplace_back(file, *asset);
    }
    media::VideoComposition composition;
    // The two maxima may come from different segments: 640x480 and 480x640 give 640 and 640, so
    // the side is 640, while a single 640x480 segment gives 480.
    const double side = std::min(maxH, maxW);
    composition.renderSize = {side, side};
    // A second pass, because each transform needs the side, which is known only after all the
    // sizes have been read.
    for (const auto& [file, asset] : assets)
        composition.segments.push_back(
            {file, media::VideoComposition::squareLayerTransform(asset.naturalSize, asset.preferredTransform, side)});
    exportComposition(std::move(composition));
}

void SBVideoRecorder::exportComposition(media::VideoComposition composition) {
    // Taken once, so the export and the report name the same file even if the second changes in
    // between.
    const fs::path out = SBCaptureToolKit::getVideoMergeFilePathString();
    std::weak_ptr<SBVideoRecorder> weak = weak_from_this();
    auto report = [weak, out](std::optional<base::Error> error) {
        // The delegate is called from the main queue, after this method's caller has had its turn
        // there. A recorder that is gone, or whose session has closed, reports nothing.
        base::DispatchQueue::main()->async([weak, out, error] {
            auto self = weak.lock();
            if (!self || !self->session_->isOpen()) return;
            if (error) LOG_WARN("the video export failed: " << error->message);
            if (auto d = self->delegate_.lock())
                d->videoRecorderDidFinishMergingVideosToOutPutFileAtURL(*self, out, error);
        });
    };
    // Nothing readable to export is a failed export, reported like one.
    if (composition.segments.empty()) return report(base::fail("the recording could not be read"));
    auto session = std::make_shared<media::VideoExportSession>(std::move(composition), out);
    // The callback holds the export session, which has no other owner here once this method
    // returns.
    session->exportAsynchronously([session, report] {
        if (session->status() == media::VideoExportSession::Status::Completed) return report(std::nullopt);
        base::Error why = session->error();
        // An export that did not complete and left no message gets one here, so the delegate never
        // takes it for a success without details.
        if (why.message.empty()) why = base::fail("the export was cancelled");
        report(why);
    });
}

// --- focus and camera ----------------------------------------------------------------------------------

void SBVideoRecorder::focusInPoint(gfx::Point point) {
    focusWithMode(media::CaptureDevice::FocusMode::AutoFocus,
                  media::CaptureDevice::ExposureMode::ContinuousAutoExposure,
                  convertToPointOfInterestFromViewCoordinates(point), true);
}

gfx::Point SBVideoRecorder::convertToPointOfInterestFromViewCoordinates(gfx::Point point) const {
    // Without a preview there is nothing to map against, so the middle of the picture is used.
    if (!preViewLayer_) return {0.5, 0.5};
    std::optional<gfx::Size> aperture;
    if (videoDeviceInput_ && videoDeviceInput_->mediaType() == media::CaptureDevice::MediaType::Video)
        aperture = videoDeviceInput_->cleanAperture();
    return convertToPointOfInterest(point, preViewLayer_->bounds().size, preViewLayer_->videoGravity(), aperture);
}

// Maps a point in the view to camera coordinates from 0 to 1. The axes are swapped: the first
// result runs down the view's height, the second from right to left across its width. In a
// stretched 320x480 view, (80, 120) gives (0.25, 0.75).
gfx::Point SBVideoRecorder::convertToPointOfInterest(gfx::Point p, gfx::Size size, Gravity gravity,
                                                     std::optional<gfx::Size> aperture) {
    const gfx::Point none{0.5, 0.5};
    const double W = size.width, H = size.height, x = p.x, y = p.y;
    if (gravity == Gravity::Resize) return {y / H, 1 - x / W};
    // Stretching needs no picture size and is answered above; the other modes cannot be worked out
    // without one, so they fall back to the middle.
    if (!aperture) return none;
    const double apW = aperture->width, apH = aperture->height;
    const double apRatio = apH / apW, viewRatio = W / H;
    if (gravity == Gravity::ResizeAspect) {
        if (viewRatio > apRatio) {
            // The view is wider than the picture, leaving bars at the sides. For a 1280x720
            // aperture in a 320x480 view, x2 is 270 and each bar 25: x = 25 is the picture's edge
            // and gives 1, while x = 10 lies in a bar and gives the middle.
            const double x2 = H * apRatio, bar = (W - x2) / 2;
            if (bar <= x && x <= bar + x2) return {y / H, 1 - (x - bar) / x2};
            return none;
        }
        // Here the bars are above and below. With the same aperture in a 360x800 view, y2 is 640
        // and each bar 80, so (90, 240) gives (0.25, 0.75).
        const double y2 = W / apRatio, bar = (H - y2) / 2;
        if (bar <= y && y <= bar + y2) return {(y - bar) / y2, 1 - x / W};
        return none;
    }
    if (viewRatio > apRatio) {
        // Filling crops instead of leaving bars, so every point in the view lies on the picture. A
        // 360x480 view shows a 1280x720 aperture 640 high with 80 cut off at each end; (90, 0)
        // gives (0.125, 0.75).
        const double y2 = apW * (W / apH);
        return {(y + (y2 - H) / 2) / y2, (W - x) / W};
    }
    // The sides are cut instead: in a 360x800 view the picture is 450 wide and loses 45 on each
    // side, so (0, 400) gives (0.5, 0.9).
    const double x2 = apH * (H / apW);
    return {y / H, 1 - (x + (x2 - W) / 2) / x2};
}

void SBVideoRecorder::focusWithMode(media::CaptureDevice::FocusMode focusMode,
                                    media::CaptureDevice::ExposureMode exposureMode, gfx::Point point,
                                    bool monitorSubjectAreaChange) {
    // The job keeps its own pointer to the device, so a camera switch before it runs does not
    // change which camera is set.
    auto device = videoDeviceInput_;
    if (!device) return;
    session_->dispatch([device, focusMode, exposureMode, point, monitorSubjectAreaChange] {
        base::Status locked = device->lockForConfiguration();
        if (!locked) {
            LOG_WARN("对焦错误:" << locked.error().message);
            return frame::Session::Outcome{};
        }
        // The point goes in before the mode, so the mode is set with the new point in place. Each
        // setting has its own support test, so a camera without a focus point can still take the
        // exposure.
        if (device->isFocusPointOfInterestSupported()) device->setFocusPointOfInterest(point);
        if (device->isFocusModeSupported(focusMode)) device->setFocusMode(focusMode);
        if (device->isExposurePointOfInterestSupported()) device->setExposurePointOfInterest(point);
        if (device->isExposureModeSupported(exposureMode)) device->setExposureMode(exposureMode);
        device->setSubjectAreaChangeMonitoringEnabled(monitorSubjectAreaChange);
        device->unlockForConfiguration();
        return frame::Session::Outcome{};
    });
}

std::shared_ptr<media::CaptureDevice> SBVideoRecorder::getCameraDevice(bool front) const {
    std::shared_ptr<media::CaptureDevice> back, frontCamera;
    // Here a device that is not a back camera counts as front. The result is null when that side
    // has no camera.
    for (const auto& device : media::CaptureDevice::videoDevices())
        (device->position() == media::CaptureDevice::Position::Back ? back : frontCamera) = device;
    return front ? frontCamera : back;
}

void SBVideoRecorder::switchCamera() {
    if (!isCameraSupported_ || !isFrontCameraSupported_ || !videoDeviceInput_) return;
    if (isTorchOn_) openTorch(false);
    auto camera = getCameraDevice(!isUsingFrontCamera_);
    if (!camera) return;
    // Removing and adding are grouped so that the session takes both as one change. The old input
    // has to go first, since canAddInput() is asked about a session without it.
    captureSession_->beginConfiguration();
    captureSession_->removeInput(videoDeviceInput_);
    if (captureSession_->canAddInput(camera)) {
        captureSession_->addInput(camera);
        videoDeviceInput_ = camera;
    } else {
        // If the new camera is refused, the old input goes back, so the session is not left
        // without a picture.
        captureSession_->addInput(videoDeviceInput_);
    }
    captureSession_->commitConfiguration();
    isUsingFrontCamera_ = !isUsingFrontCamera_;
    if (camera->lockForConfiguration()) {
        camera->setExposureMode(media::CaptureDevice::ExposureMode::ContinuousAutoExposure);
        camera->unlockForConfiguration();
    }
}

void SBVideoRecorder::openTorch(bool on) {
    isTorchOn_ = on;
    if (!isTorchSupported_) return;
    auto device = media::CaptureDevice::defaultVideoDevice();
    if (!device) return;
    // The job captures the device and the wanted state by value and needs nothing from the
    // recorder. If the device cannot be locked, its torch is left as it was.
    session_->dispatch([device, on] {
        if (!device->lockForConfiguration()) return frame::Session::Outcome{};
        device->setTorchMode(on ? media::CaptureDevice::TorchMode::On : media::CaptureDevice::TorchMode::Off);
        device->unlockForConfiguration();
        return frame::Session::Outcome{};
    });
}

}  // namespace homework
