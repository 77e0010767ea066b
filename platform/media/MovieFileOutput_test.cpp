/*
 * Records movies through MovieFileOutput and checks both the reports it sends and the files it
 * leaves. Pictures come from an FFmpeg test pattern read as a device camera, or from the synthetic
 * camera, and a generated tone stands in for the microphone. The output posts its start and finish
 * reports to the main run loop, so the tests have to run that loop before they look at the
 * delegate's event list. The device tests proceed by counting camera frames in real time, while
 * the synthetic ones move a manual clock forward.
 */
#include "platform/media/MovieFileOutput.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <thread>
#include <vector>

#include "platform/base/Clock.h"
#include "platform/base/RunLoop.h"
#include "platform/base/testing/TestDir.h"
#include "platform/media/CaptureDevice.h"
#include "platform/media/CaptureSession.h"
#include "platform/media/DeviceRecording.h"
#include "platform/media/Microphone.h"
#include "platform/media/MovieDecoder.h"
#include "platform/media/SyntheticCamera.h"
#include "platform/media/VideoAsset.h"
#include "platform/media/VideoExportSession.h"
#include "platform/media/VideoThumbnail.h"

namespace media {
namespace {

namespace fs = std::filesystem;

// Logs each report as text, such as "start clip.mp4", so that one comparison checks kind, file and
// order. The error is that of the latest finish and stays when a test clears the events.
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
        // The manual clock stands at 5000 until a test advances it, which makes the length of a
        // synthetic recording exact.
        base::setClock(clock_);
        base::RunLoop::main().reset();
        SyntheticCamera::resetSettings();
        // A level of -12 dB is an amplitude of 10^(-12/20), about 0.251 of full scale. The root
        // mean square of such a sine is 32767 * 0.251 / 1.414, roughly 5816, which the loudness
        // check expects within 600.
        Microphone::setSource([] { return std::make_unique<ToneSource>(440.0, -12.0); });
    }
    // Clock, run loop, microphone source and camera settings are shared by the whole process, so
    // they are put back for the next test.
    void TearDown() override {
        Microphone::setSource(nullptr);
        SyntheticCamera::resetSettings();
        base::RunLoop::main().reset();
        base::setClock(nullptr);
    }
    // Runs the main loop until the last event begins with "finish"; rfind with position 0 is a
    // prefix test. An old finish would satisfy it at once, so tests clear the events before
    // recording again.
    bool waitForFinish() {
        return base::RunLoop::main().runUntil(
            [&] { return !delegate_->events.empty() && delegate_->events.back().rfind("finish", 0) == 0; }, 60);
    }
    std::shared_ptr<base::ManualClock> clock_ = std::make_shared<base::ManualClock>(5000.0);
    std::shared_ptr<Recorded> delegate_ = std::make_shared<Recorded>();
    std::shared_ptr<MovieFileOutput> output_ = std::make_shared<MovieFileOutput>();
    base::TestDir dir_;
};

// The test source read as a camera, in real time: ten colour-bar pictures a second.
constexpr const char* kTestSource = "lavfi:testsrc=size=320x240:rate=10,realtime";

// The loudness (root mean square) of a movie's sound from half a second in, over a
// second or less; -1 without sound.
double loudness(const fs::path& file) {
    auto opened = MovieDecoder::open(file.string());
    if (!opened || (*opened)->sampleRate() == 0) return -1;
    MovieDecoder& decoder = **opened;
    decoder.start([] {});
    // Counted in frames, not samples. At 48000 Hz the skip is 24000 frames and the buffer holds
    // 72000 frames, times the number of channels.
    const size_t channels = static_cast<size_t>(decoder.channels()), skip = decoder.sampleRate() / 2;
    std::vector<int16_t> sound(static_cast<size_t>(decoder.sampleRate()) * 3 / 2 * channels);
    size_t got = 0;
    // Measured on the real clock, since the platform clock stands still here and would never reach
    // a deadline.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (got * channels < sound.size() && !decoder.soundEnded() && std::chrono::steady_clock::now() < deadline) {
        decoder.pictureAt(1e9);  // the pictures are not wanted: they must not hold the sound up
        // takeSound() counts frames while the buffer is indexed by samples, hence the factor of
        // channels in the offset and the division in the room left.
        const size_t n = decoder.takeSound(sound.data() + got * channels, sound.size() / channels - got);
        if (n == 0) std::this_thread::yield();
        got += n;
    }
    // Also keeps the division below from having a zero count, and the unsigned subtraction from
    // wrapping when less than half a second arrived.
    if (got <= skip) return 0;
    double sum = 0;
    for (size_t i = skip * channels; i < got * channels; ++i) sum += static_cast<double>(sound[i]) * sound[i];
    return std::sqrt(sum / static_cast<double>((got - skip) * channels));
}

TEST_F(CaptureTest, ADeviceCameraIsRecordedPictureByPictureForAsLongAsItRan) {
    CaptureSession session;
    session.addInput(CaptureDevice::deviceCamera(kTestSource));
    session.addInput(CaptureDevice::defaultAudioDevice());
    session.addOutput(output_);
    session.startRunning();
    ASSERT_TRUE(session.isRunning());
    DeviceCamera* camera = session.deviceCamera();
    ASSERT_TRUE(camera && camera->waitForFrame(20));
    const fs::path file = dir_.path() / "answer.mp4";
    output_->startRecording(file, delegate_);
    ASSERT_TRUE(output_->isRecording());
    // The two frame counts bracket the recording. Fifteen more pictures at ten a second make about
    // 1.5 seconds, and the tolerance of 0.2 allows for two pictures at the edges.
    const long from = camera->frames();
    ASSERT_TRUE(camera->waitForFrames(from + 15, 30));
    output_->stopRecording();
    const long to = camera->frames();
    ASSERT_TRUE(waitForFinish());
    EXPECT_EQ(delegate_->events, (std::vector<std::string>{"start answer.mp4", "finish answer.mp4"}));
    ASSERT_FALSE(delegate_->error) << delegate_->error->message;

    auto asset = VideoAsset::open(file);
    ASSERT_TRUE(asset) << asset.error().message;
    EXPECT_EQ(asset->naturalSize, (gfx::Size{320, 240}));
    EXPECT_EQ(asset->preferredTransform, gfx::AffineTransform{});
    EXPECT_TRUE(asset->hasAudio);
    // Every picture the camera sent while recording, each a tenth of a second long.
    EXPECT_NEAR(asset->duration, static_cast<double>(to - from) / 10, 0.2);
    auto first = VideoThumbnail::frameAtStart(file);
    ASSERT_TRUE(first) << first.error;
    cairo_surface_t* surface = first.image->surface();
    const auto* pixels = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(surface));
    // Cairo gives the stride in bytes; divided by 4 it counts 32-bit pixels. The check compares
    // two points near the left and right edges of the middle row, and the mask leaves out the top
    // byte, which is not colour.
    const int stride = cairo_image_surface_get_stride(surface) / 4;
    EXPECT_NE(pixels[120 * stride + 20] & 0xffffff, pixels[120 * stride + 300] & 0xffffff);  // the bars
    // The microphone's tone, at a quarter of full scale.
    EXPECT_NEAR(loudness(file), 32767 * 0.251 / std::sqrt(2.0), 600);
}

TEST_F(CaptureTest, ADeviceRecordingEndsWithTheSessionAndFailsWithoutPictures) {
    CaptureSession session;
    session.addInput(CaptureDevice::deviceCamera(kTestSource));
    session.addOutput(output_);
    session.startRunning();
    ASSERT_TRUE(session.deviceCamera() && session.deviceCamera()->waitForFrame(20));
    const fs::path cut = dir_.path() / "cut.mp4";
    output_->startRecording(cut, delegate_);
    const long from = session.deviceCamera()->frames();
    ASSERT_TRUE(session.deviceCamera()->waitForFrames(from + 3, 30));
    session.stopRunning();
    // Stopping the session ends the recording state at once, before the finish report has been
    // delivered.
    EXPECT_FALSE(output_->isRecording());
    ASSERT_TRUE(waitForFinish());
    EXPECT_FALSE(delegate_->error);
    EXPECT_TRUE(VideoAsset::open(cut));

    // A stopped session has no camera to record.
    delegate_->events.clear();
    output_->startRecording(dir_.path() / "stopped.mp4", delegate_);
    ASSERT_TRUE(waitForFinish());
    ASSERT_TRUE(delegate_->error);
    EXPECT_EQ(delegate_->error->message, SyntheticCamera::kNoCamera);

    // A camera that sent its only picture before the recording: the end does not wait
    // for one, and no movie is left.
    CaptureSession ended;
    // A tenth of a second at ten pictures a second is exactly one picture, which waitForFrame()
    // has seen before the recording starts.
    ended.addInput(CaptureDevice::deviceCamera("lavfi:testsrc=size=320x240:rate=10:duration=0.1"));
    ended.addOutput(output_);
    ended.startRunning();
    ASSERT_TRUE(ended.deviceCamera() && ended.deviceCamera()->waitForFrame(20));
    delegate_->events.clear();
    const fs::path empty = dir_.path() / "empty.mp4";
    output_->startRecording(empty, delegate_);
    output_->stopRecording();
    ASSERT_TRUE(waitForFinish());
    ASSERT_TRUE(delegate_->error);
    EXPECT_EQ(delegate_->error->message, DeviceRecording::kNoPicture);
    EXPECT_FALSE(fs::exists(empty));
}

TEST_F(CaptureTest, ARecordingLastsAsLongAsTheClockRanAndExportsToASquare) {
    const fs::path file = dir_.path() / "20260101120000.mp4";
    output_->startRecording(file, delegate_);
    EXPECT_TRUE(output_->isRecording());
    // Delivers the posted start report; until the loop runs, the event list is still empty.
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
    // The synthetic movie is stored as 640 by 480 with a quarter turn in its transform. The square
    // export below takes the shorter side, hence 480 by 480.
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
    // One byte is enough, because the refusal depends on the file's existence and not on its
    // content.
    std::ofstream(taken) << "x";
    output_->startRecording(taken, delegate_);
    EXPECT_FALSE(output_->isRecording());
    base::RunLoop::main().runUntilIdle();
    // A refused recording reports a finish with no start before it.
    EXPECT_EQ(delegate_->events, std::vector<std::string>{"finish taken.mp4"});
    ASSERT_TRUE(delegate_->error);

    delegate_->events.clear();
    const fs::path file = dir_.path() / "clip.mp4";
    // Set before the start but consumed by stopRecording(), so it applies to the recording that is
    // stopped next.
    output_->failNextRecording("disk full");
    output_->startRecording(file, delegate_);
    // Besides moving the clock, this lets the start report out. Pause and resume call the delegate
    // directly and would otherwise be logged ahead of it.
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
    // The error from the "disk full" recording is still stored until a new finish replaces it, so
    // the message is what proves this refusal.
    EXPECT_EQ(delegate_->error->message, SyntheticCamera::kNoCamera);
    EXPECT_TRUE(CaptureDevice::videoDevices().empty());
    EXPECT_FALSE(CaptureDevice::defaultVideoDevice());
    CaptureSession session;
    session.addInput(CaptureDevice::defaultAudioDevice());
    session.startRunning();
    // With no camera present, a session given only the microphone does not count as running.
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
    // Set without the lock, the point is ignored and stays at the centre. The same call between
    // lock and unlock takes effect below.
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
    // The devices are listed again after the settings change: without the front camera one
    // remains, and its lock is made to fail.
    devices = CaptureDevice::videoDevices();
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_FALSE(devices[0]->lockForConfiguration());
}

}  // namespace
}  // namespace media
