// SBVideoRecorder: records short videos from the camera and the microphone. It
// builds the capture pipeline once (with no back camera it stays empty), records
// each run from a start request to a stop as one segment file, counts the
// segment's length with its own 0.05 s timer against the maximum length (read once
// from "__videoTimekey", 60 s when absent), keeps the finished segments, and
// exports a segment as a square MP4 cut from the middle of the upright picture.
// The running total is cleared after every segment, so each segment is measured
// against the maximum by itself.
//
// Everything reaches the one delegate (held weakly) on the main thread: the movie
// output's reports arrive there, the export's completion is moved there. An export
// that failed is reported as a failure with its error and never as a finished
// movie. Focus, torch and file deletions run as tasks on the global queue and touch
// only the capture device and the segment files.
//
// Made with std::make_shared by the video recording screen, which owns it. Main
// thread only.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "frame/AppNames.h"
#include "platform/base/Result.h"
#include "platform/base/Timer.h"
#include "platform/graphics/Geometry.h"
#include "platform/media/CaptureDevice.h"
#include "platform/media/CapturePreviewView.h"
#include "platform/media/CaptureSession.h"
#include "platform/media/MovieFileOutput.h"
#include "platform/media/VideoExportSession.h"
#include "frame/Session.h"

namespace homework {

class SBVideoRecorder;

// One finished segment; its length is the recorder's count, not the file's.
struct SBVideoData {
    std::filesystem::path fileURL;
    double duration = 0;
};

class SBVideoRecorderDelegate {
public:
    virtual ~SBVideoRecorderDelegate() = default;
    virtual void videoRecorderDidStartRecordingToOutPutFileAtURL(SBVideoRecorder&, const std::filesystem::path&) {}
    // Every 0.05 s while a segment records.
    virtual void videoRecorderDidRecordingToOutPutFileAtURL(SBVideoRecorder&, const std::filesystem::path&,
                                                            double /*duration*/, double /*recordedVideosTotalDur*/) {}
    // `totalDur` is the segment's own length, as the total is cleared per segment.
    virtual void videoRecorderDidFinishRecordingToOutPutFileAtURL(SBVideoRecorder&, const std::filesystem::path&,
                                                                  double /*duration*/, double /*totalDur*/,
                                                                  const std::optional<base::Error>&) {}
    virtual void videoRecorderDidRemoveVideoFileAtURL(SBVideoRecorder&, const std::filesystem::path&,
                                                      double /*totalDur*/, const std::optional<base::Error>&) {}
    // The export ended: with no error the square movie is at the address; with an
    // error there is no movie to use.
    virtual void videoRecorderDidFinishMergingVideosToOutPutFileAtURL(SBVideoRecorder&, const std::filesystem::path&,
                                                                      const std::optional<base::Error>&) {}
    // The movie output paused or resumed a recording (no address).
    virtual void videoRecorderDidPauseMergingVideosToOutPutFileAtURL(SBVideoRecorder&) {}
    virtual void videoRecorderDidResumeMergingVideosToOutPutFileAtURL(SBVideoRecorder&) {}
};

class SBVideoRecorder : public media::CaptureFileOutputRecordingDelegate,
                        public std::enable_shared_from_this<SBVideoRecorder> {
public:
    static constexpr double kTick = 0.05;
    static constexpr double kDefaultMaxDuration = 60.0;
    static constexpr const char* kMaxDurationKey = frame::defaultsKey::kVideoTime;
    static constexpr const char* kMaxReachedLog = "视频总长达到最大";

    // Builds and starts the capture pipeline; `session` is the session of the screen that
    // made it.
    explicit SBVideoRecorder(frame::Session& session);
    ~SBVideoRecorder() override;

    void setDelegate(std::weak_ptr<SBVideoRecorderDelegate> delegate) { delegate_ = std::move(delegate); }

    // Starts a segment into `file` unless the running total has reached the maximum.
    void startRecordingToOutputFileURL(const std::filesystem::path& file);
    void stopCurrentVideoRecording();
    size_t getVideoCount() const { return videoFileDataArray_.size(); }
    double getTotalVideoDuration() const { return totalVideoDur_; }
    // Deletes every listed segment's file; the list stays as it is.
    void deleteAllVideo();
    // Removes the newest segment and its file.
    void deleteLastVideo();
    // Exports the newest segment; nothing without one.
    void exportMp4Medio();
    void exportMedio(const std::filesystem::path& file);
    // All listed segments, oldest first, into one square movie.
    void mergeVideoFiles();
    void mergeAndExportVideosAtFileURLs(const std::vector<std::filesystem::path>& files);

    void focusInPoint(gfx::Point point);
    gfx::Point convertToPointOfInterestFromViewCoordinates(gfx::Point point) const;
    // The conversion for a preview of `size` with `gravity`, over a camera whose clean
    // aperture is `aperture` (none: no video port).
    static gfx::Point convertToPointOfInterest(gfx::Point point, gfx::Size size,
                                               media::CapturePreviewView::VideoGravity gravity,
                                               std::optional<gfx::Size> aperture);
    void focusWithMode(media::CaptureDevice::FocusMode focusMode, media::CaptureDevice::ExposureMode exposureMode,
                       gfx::Point point, bool monitorSubjectAreaChange);
    std::shared_ptr<media::CaptureDevice> getCameraDevice(bool front) const;
    void switchCamera();
    void openTorch(bool on);

    bool isCameraSupported() const { return isCameraSupported_; }
    bool isFrontCameraSupported() const { return isFrontCameraSupported_; }
    bool isTorchSupported() const { return isTorchSupported_; }
    bool isTorchOn() const { return isTorchOn_; }
    bool isUsingFrontCamera() const { return isUsingFrontCamera_; }

    const std::shared_ptr<media::CaptureSession>& captureSession() const { return captureSession_; }
    const std::shared_ptr<media::CaptureDevice>& videoDeviceInput() const { return videoDeviceInput_; }
    const std::shared_ptr<media::MovieFileOutput>& movieFileOutput() const { return movieFileOutput_; }
    // The live preview; null without a camera.
    const std::shared_ptr<media::CapturePreviewView>& preViewLayer() const { return preViewLayer_; }
    const std::vector<SBVideoData>& videoFileDataArray() const { return videoFileDataArray_; }
    double currentVideoDur() const { return currentVideoDur_; }
    double maxVideoDuration() const { return MAX_VIDEO_DUR_f_; }
    // The maximum as the settings give it: "__videoTimekey" read as a number, else 60.
    static double maxDurationSetting();

    // The movie output's reports.
    void didStartRecording(media::MovieFileOutput&, const std::filesystem::path& file) override;
    void didFinishRecording(media::MovieFileOutput&, const std::filesystem::path& file,
                            const std::optional<base::Error>& error) override;
    void didPauseRecording(media::MovieFileOutput&, const std::filesystem::path&) override;
    void didResumeRecording(media::MovieFileOutput&, const std::filesystem::path&) override;

private:
    void initCapture();
    void countDur();
    void exportComposition(media::VideoComposition composition);

    std::weak_ptr<SBVideoRecorderDelegate> delegate_;
    std::shared_ptr<media::CaptureSession> captureSession_;
    std::shared_ptr<media::CaptureDevice> videoDeviceInput_;
    std::shared_ptr<media::MovieFileOutput> movieFileOutput_;
    std::shared_ptr<media::CapturePreviewView> preViewLayer_;
    frame::HeldSession session_;  // the session it was made in: its tick and results go there
    std::shared_ptr<base::Timer> countDurTimer_;
    frame::Session::Shown recording_;  // the segment being recorded, while it is
    double currentVideoDur_ = 0;
    std::filesystem::path currentFileURL_;
    double totalVideoDur_ = 0;
    std::vector<SBVideoData> videoFileDataArray_;
    bool isCameraSupported_ = false;
    bool isFrontCameraSupported_ = false;
    bool isTorchSupported_ = false;
    bool isTorchOn_ = false;
    bool isUsingFrontCamera_ = false;
    double MAX_VIDEO_DUR_f_ = kDefaultMaxDuration;
};

}  // namespace homework
