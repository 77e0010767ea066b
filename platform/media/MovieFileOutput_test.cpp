#include "platform/media/MovieFileOutput.h"

#include <gtest/gtest.h>

#include <fstream>
#include <vector>

#include "platform/base/Clock.h"
#include "platform/base/RunLoop.h"
#include "platform/base/testing/TestDir.h"
#include "platform/media/CaptureDevice.h"
#include "platform/media/CaptureSession.h"
#include "platform/media/SyntheticCamera.h"
#include "platform/media/VideoAsset.h"
#include "platform/media/VideoExportSession.h"

namespace media {
namespace {

namespace fs = std::filesystem;

struct Recorded : CaptureFileOutputRecordingDelegate {
    std::vector<std::string> events;
    std::optional<base::Error> error;
    void didStartRecording(MovieFileOutput&, const fs::path& f) override {
        events.push_back("start " + f.filename().string());
    }
    void didFinishRecording(MovieFileOutput&, const fs::path& f, const std::optional<base::Error>& e) override {
        events.push_back("finish " + f.filename().string());
        error = e;
    }
    void didPauseRecording(MovieFileOutput&, const fs::path&) override { events.push_back("pause"); }
    void didResumeRecording(MovieFileOutput&, const fs::path&) override { events.push_back("resume"); }
};

class CaptureTest : public ::testing::Test {
protected:
    void SetUp() override {
        base::setClock(clock_);
        base::RunLoop::main().reset();
        SyntheticCamera::resetSettings();
    }
    void TearDown() override {
        SyntheticCamera::resetSettings();
        base::RunLoop::main().reset();
        base::setClock(nullptr);
    }
    bool waitForFinish() {
        return base::RunLoop::main().runUntil(
            [&] { return !delegate_->events.empty() && delegate_->events.back().rfind("finish", 0) == 0; }, 60);
    }
    std::shared_ptr<base::ManualClock> clock_ = std::make_shared<base::ManualClock>(5000.0);
    std::shared_ptr<Recorded> delegate_ = std::make_shared<Recorded>();
    std::shared_ptr<MovieFileOutput> output_ = std::make_shared<MovieFileOutput>();
    base::TestDir dir_;
};

TEST_F(CaptureTest, ARecordingLastsAsLongAsTheClockRanAndExportsToASquare) {
    const fs::path file = dir_.path() / "20260101120000.mp4";
    output_->startRecording(file, delegate_);
    EXPECT_TRUE(output_->isRecording());
    base::RunLoop::main().runUntilIdle();
    EXPECT_EQ(delegate_->events, std::vector<std::string>{"start 20260101120000.mp4"});
    base::RunLoop::main().advance(2.5);
    EXPECT_DOUBLE_EQ(output_->recordedDuration(), 2.5);
    output_->stopRecording();
    EXPECT_FALSE(output_->isRecording());
    ASSERT_TRUE(waitForFinish());
    EXPECT_FALSE(delegate_->error);
    auto asset = VideoAsset::open(file);
    ASSERT_TRUE(asset) << asset.error().message;
    EXPECT_NEAR(asset->duration, 2.5, 0.05);
    EXPECT_EQ(asset->preferredTransform, SyntheticCamera::quarterTurn(640, 480));

    auto square = VideoComposition::squareOf(file);
    ASSERT_TRUE(square);
    const fs::path out = dir_.path() / "20260101120003merge.mp4";
    ASSERT_TRUE(VideoExportSession::exportNow(*square, out));
    auto exported = VideoAsset::open(out);
    ASSERT_TRUE(exported);
    EXPECT_EQ(exported->naturalSize, (gfx::Size{480, 480}));
    EXPECT_NEAR(exported->duration, 2.5, 0.05);
}

TEST_F(CaptureTest, RefusalsAndInjectedEventsReachTheDelegate) {
    const fs::path taken = dir_.path() / "taken.mp4";
    std::ofstream(taken) << "x";
    output_->startRecording(taken, delegate_);
    EXPECT_FALSE(output_->isRecording());
    base::RunLoop::main().runUntilIdle();
    EXPECT_EQ(delegate_->events, std::vector<std::string>{"finish taken.mp4"});
    ASSERT_TRUE(delegate_->error);

    delegate_->events.clear();
    const fs::path file = dir_.path() / "clip.mp4";
    output_->failNextRecording("disk full");
    output_->startRecording(file, delegate_);
    base::RunLoop::main().advance(0.5);
    output_->simulatePause();
    output_->simulateResume();
    output_->stopRecording();
    ASSERT_TRUE(waitForFinish());
    EXPECT_EQ(delegate_->events, (std::vector<std::string>{"start clip.mp4", "pause", "resume", "finish clip.mp4"}));
    ASSERT_TRUE(delegate_->error);
    EXPECT_EQ(delegate_->error->message, "disk full");

    SyntheticCamera::Settings none;
    none.present = false;
    SyntheticCamera::setSettings(none);
    delegate_->events.clear();
    output_->startRecording(dir_.path() / "none.mp4", delegate_);
    base::RunLoop::main().runUntilIdle();
    ASSERT_TRUE(delegate_->error);
    EXPECT_EQ(delegate_->error->message, SyntheticCamera::kNoCamera);
    EXPECT_TRUE(CaptureDevice::videoDevices().empty());
    EXPECT_FALSE(CaptureDevice::defaultVideoDevice());
    CaptureSession session;
    session.addInput(CaptureDevice::defaultAudioDevice());
    session.startRunning();
    EXPECT_FALSE(session.isRunning());
}

TEST_F(CaptureTest, DevicesKeepFocusSettingsOnlyUnderALock) {
    auto devices = CaptureDevice::videoDevices();
    ASSERT_EQ(devices.size(), 2u);
    EXPECT_EQ(devices[0]->position(), CaptureDevice::Position::Back);
    EXPECT_TRUE(devices[0]->hasTorch());
    EXPECT_EQ(devices[1]->position(), CaptureDevice::Position::Front);
    EXPECT_EQ(devices[0]->cleanAperture(), (gfx::Size{640, 480}));

    auto& back = *devices[0];
    back.setFocusPointOfInterest({0.2, 0.3});
    EXPECT_EQ(back.focusPointOfInterest(), (gfx::Point{0.5, 0.5}));
    ASSERT_TRUE(back.lockForConfiguration());
    back.setFocusPointOfInterest({0.2, 0.3});
    back.setFocusMode(CaptureDevice::FocusMode::AutoFocus);
    back.setExposurePointOfInterest({0.2, 0.3});
    back.setSubjectAreaChangeMonitoringEnabled(true);
    back.unlockForConfiguration();
    EXPECT_EQ(back.focusPointOfInterest(), (gfx::Point{0.2, 0.3}));
    EXPECT_EQ(back.focusMode(), CaptureDevice::FocusMode::AutoFocus);
    EXPECT_EQ(back.exposurePointOfInterest(), (gfx::Point{0.2, 0.3}));
    EXPECT_TRUE(back.isSubjectAreaChangeMonitoringEnabled());

    SyntheticCamera::Settings s;
    s.lockFails = true;
    s.front = false;
    SyntheticCamera::setSettings(s);
    devices = CaptureDevice::videoDevices();
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_FALSE(devices[0]->lockForConfiguration());
}

}  // namespace
}  // namespace media
