// The short-video recorder on the platform clock and the synthetic camera: the tick
// that stops a segment at the limit, the total cleared per segment, refused starts,
// the point of interest for each gravity, focusing, the camera-less pipeline, the
// square export of a quarter-turned capture and a failed export reported as one.
#include "homework/SBVideoRecorder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <mutex>

#include "frame/Session.h"
#include "homework/SBCaptureToolKit.h"
#include "platform/base/AppHome.h"
#include "platform/base/Clock.h"
#include "platform/base/Config.h"
#include "platform/base/Log.h"
#include "platform/base/RunLoop.h"
#include "platform/base/UserDefaults.h"
#include "platform/base/testing/TestDir.h"
#include "platform/media/Microphone.h"
#include "platform/media/SyntheticCamera.h"
#include "platform/media/VideoAsset.h"
#include "platform/media/VideoThumbnail.h"
#include "platform/media/testing/TestVideo.h"

namespace homework {
namespace {

namespace fs = std::filesystem;
using Gravity = media::CapturePreviewView::VideoGravity;

// Collects what the recorder reports so a test can check it after the fact. A finish pushes to
// `finishes` and `finishErrors` in the same call, so index i in one belongs to index i in the
// other. Callbacks without an override here fall through to the empty defaults of the base.
struct Reports : SBVideoRecorderDelegate {
    int starts = 0, ticks = 0;
    std::vector<std::pair<double, double>> finishes;  // duration, total
    std::vector<std::optional<base::Error>> finishErrors;
    // An empty optional marks a finished export, a filled one a failed export. The path is kept in
    // both cases, so a test can also check that a failure left no file behind.
    std::vector<std::pair<fs::path, std::optional<base::Error>>> exports;
    void videoRecorderDidStartRecordingToOutPutFileAtURL(SBVideoRecorder&, const fs::path&) override { ++starts; }
    void videoRecorderDidRecordingToOutPutFileAtURL(SBVideoRecorder&, const fs::path&, double, double) override {
        ++ticks;
    }
    void videoRecorderDidFinishRecordingToOutPutFileAtURL(SBVideoRecorder&, const fs::path&, double duration,
                                                          double total, const std::optional<base::Error>& e) override {
        finishes.emplace_back(duration, total);
        finishErrors.push_back(e);
    }
    void videoRecorderDidFinishMergingVideosToOutPutFileAtURL(SBVideoRecorder&, const fs::path& url,
                                                              const std::optional<base::Error>& e) override {
        exports.emplace_back(url, e);
    }
};

class VideoRecorderTest : public ::testing::Test {
protected:
    // The order matters: the root has to be set before the folder is made, as the video folder
    // lies under the app's documents. The `ASSERT_TRUE` in here keeps the test body from running
    // when the folder cannot be made.
    void SetUp() override {
        base::setClock(clock);
        base::RunLoop::main().reset();
        base::AppHome::setRoot(dir.path());
        media::SyntheticCamera::resetSettings();
        ASSERT_TRUE(SBCaptureToolKit::createVideoFolderIfNotExist());
    }
    // These settings belong to the process, not to the fixture, so a value left behind would reach
    // the next test. The log sinks refer to locals of a test body and must not carry over either.
    // The loop is emptied while the manual clock is still installed.
    void TearDown() override {
        base::Config::shared().set("camera", "");
        media::Microphone::setSource(nullptr);
        base::setLogSink(nullptr);
        media::SyntheticCamera::resetSettings();
        base::RunLoop::main().reset();
        base::setClock(nullptr);
    }
    // A tiny sensor keeps long recordings cheap to write.
    void smallSensor() {
        // Copies the current settings and changes three of them, so anything a test set earlier
        // stays. The transform has to be rebuilt with the size because `quarterTurn` works from
        // the sensor's width and height.
        auto s = media::SyntheticCamera::settings();
        s.width = 64;
        s.height = 48;
        s.transform = media::SyntheticCamera::quarterTurn(64, 48);
        media::SyntheticCamera::setSettings(s);
    }
    // The recorder holds its delegate weakly, so the fixture's `reports` is what keeps it alive. A
    // test that wants another collector must assign `reports` before calling this, or the recorder
    // stays tied to the old one.
    std::shared_ptr<SBVideoRecorder> makeRecorder() {
        auto r = std::make_shared<SBVideoRecorder>(frame::Session::current());
        r->setDelegate(reports);
        return r;
    }
    // Without the step, two segments made in the same second would share a path, and a recording
    // into an existing file fails at once.
    fs::path newSegment() {
        clock->advance(1);  // segment names are by the second
        return SBCaptureToolKit::getVideoSaveFilePathString();
    }
    // The finish comes through the main loop, so the loop has to turn while waiting. The count is
    // of finishes since `reports` was created, failed ones included.
    bool waitForFinishes(size_t n) {
        return base::RunLoop::main().runUntil([&] { return reports->finishes.size() >= n; }, 30);
    }
    // Records a segment of `seconds` on the clock and waits for its finish.
    void record(SBVideoRecorder& r, double seconds) {
        // Counting from the finishes already seen makes the wait end on this segment's finish and
        // not on an earlier one. With one finish behind it, the helper waits for the second.
        const size_t before = reports->finishes.size();
        r.startRecordingToOutputFileURL(newSegment());
        base::RunLoop::main().runUntilIdle();
        // Advancing through the loop lets the 0.05 s ticks fire on the way, and those ticks are
        // what the recorder's length is made of.
        base::RunLoop::main().advance(seconds);
        r.stopCurrentVideoRecording();
        // A failed assertion returns from this helper only; the calling test goes on to its next
        // line.
        ASSERT_TRUE(waitForFinishes(before + 1));
    }

    // Starts on a whole second, which the naming test relies on: 0.9 s later is still the same
    // second, and 0.1 s more is the next.
    std::shared_ptr<base::ManualClock> clock = std::make_shared<base::ManualClock>(1765300000.0);
    std::shared_ptr<Reports> reports = std::make_shared<Reports>();
    base::TestDir dir;
};

TEST_F(VideoRecorderTest, ASegmentStopsAtTheTickThatReachesTheLimitAndTheTotalStartsAgain) {
    smallSensor();
    struct Case {
        std::optional<std::string> setting;
        int lastTick;
    };
    // 30 / 0.05 is 600 and the limit is met at that tick, but for the default 60 the expected tick
    // is 1201, not 1200. 0.05 has no exact binary form, so a length added up from ticks can end a
    // hair below the limit and need one more. A change to the step or a limit means working these
    // numbers out again.
    for (const Case& c : {Case{std::nullopt, 1201}, Case{"30", 600}}) {
        SCOPED_TRACE(c.lastTick);
        // The case without a setting has to come first, as the value written here is not cleared
        // between the cases.
        if (c.setting) base::UserDefaults::standard().set(SBVideoRecorder::kMaxDurationKey, *c.setting);
        // A new collector for each case, so the tick count and the index 0 below refer to this
        // recorder alone.
        reports = std::make_shared<Reports>();
        auto r = makeRecorder();
        r->startRecordingToOutputFileURL(newSegment());
        base::RunLoop::main().runUntilIdle();
        // The extra 0.001 s puts the clock clear of a tick's edge. For the 30 s limit it stands at
        // 29.951 with 599 ticks done and the segment still running; the next step takes it to
        // 30.001, past tick 600.
        base::RunLoop::main().advance(0.05 * (c.lastTick - 1) + 0.001);
        EXPECT_TRUE(r->movieFileOutput()->isRecording());
        base::RunLoop::main().advance(0.05);
        EXPECT_FALSE(r->movieFileOutput()->isRecording());  // stopped by the recorder itself
        ASSERT_TRUE(waitForFinishes(1));
        EXPECT_EQ(reports->ticks, c.lastTick);
        EXPECT_FALSE(reports->finishErrors[0]);
        EXPECT_NEAR(reports->finishes[0].first, 0.05 * c.lastTick, 1e-9);
        // Exact equality holds because the total starts from nothing for each segment, so both
        // numbers come from the same ticks.
        EXPECT_EQ(reports->finishes[0].first, reports->finishes[0].second);
        EXPECT_EQ(r->getTotalVideoDuration(), 0);

        // The next segment is measured by itself.
        record(*r, 2.0);
        EXPECT_NEAR(reports->finishes[1].first, 2.0, 1e-9);
        EXPECT_EQ(reports->finishes[1].second, reports->finishes[1].first);
        EXPECT_EQ(r->getVideoCount(), 2u);
    }
}

// A segment recorded in a session ends with it: the duration tick stops with the
// session's other timers and the segment finishes as the limit would finish it, so
// nothing of hers goes on recording or counting under the next parent.
TEST_F(VideoRecorderTest, TheSegmentAndItsTickEndWithTheSessionTheyWereStartedIn) {
    smallSensor();
    auto r = makeRecorder();
    r->startRecordingToOutputFileURL(newSegment());
    base::RunLoop::main().runUntilIdle();
    base::RunLoop::main().advance(0.5);
    ASSERT_TRUE(r->movieFileOutput()->isRecording());
    const int ticks = reports->ticks;
    // Half a second is ten tick periods with the tenth right on the edge, so the test asks only
    // for more than none.
    EXPECT_GT(ticks, 0);
    frame::Session::signOut();
    EXPECT_FALSE(r->movieFileOutput()->isRecording());
    ASSERT_TRUE(waitForFinishes(1));
    // Two seconds would bring 40 more ticks if the timer had outlived the session.
    base::RunLoop::main().advance(2.0);
    EXPECT_EQ(reports->ticks, ticks);
    EXPECT_FALSE(reports->finishErrors[0]);
}

// A start is refused once the running total has reached the maximum. With a total of 0 that holds
// at once for a maximum of 0 or -5, and text that is no number behaves the same way: it does not
// fall back to the 60 s used when the setting is absent.
TEST_F(VideoRecorderTest, ALimitThatReadsAsNothingRefusesEveryStart) {
    std::vector<std::string> lines;
    std::mutex mutex;
    // Log lines can come from tasks on the global queue, hence the lock around the list.
    base::setLogSink([&](base::LogLevel, const std::string& line) {
        std::lock_guard lock(mutex);
        lines.push_back(line);
    });
    for (const char* setting : {"0", "-5", "abc"}) {
        SCOPED_TRACE(setting);
        base::UserDefaults::standard().set(SBVideoRecorder::kMaxDurationKey, setting);
        // The maximum is read once per recorder, so each setting needs a new one, made after the
        // setting is written.
        auto r = makeRecorder();
        lines.clear();
        r->startRecordingToOutputFileURL(newSegment());
        base::RunLoop::main().advance(1);
        EXPECT_FALSE(r->movieFileOutput()->isRecording());
        EXPECT_EQ(reports->starts, 0);
        // The log line ties the refusal to the limit; a missing start alone could have other
        // causes.
        EXPECT_NE(std::find(lines.begin(), lines.end(), SBVideoRecorder::kMaxReachedLog), lines.end());
    }
}

TEST_F(VideoRecorderTest, ARefusedStartReportsNoLengthAndListsNothing) {
    smallSensor();
    auto r = makeRecorder();
    record(*r, 3.0);
    // Recording into a file that exists fails at once; its finish must not carry
    // the length of the segment before.
    r->startRecordingToOutputFileURL(r->videoFileDataArray().back().fileURL);
    ASSERT_TRUE(waitForFinishes(2));
    EXPECT_TRUE(reports->finishErrors[1]);
    // The first segment counted 3.0 s, so a length not cleared before the refused start would show
    // up here as 3.
    EXPECT_EQ(reports->finishes[1].first, 0);
    EXPECT_EQ(r->getVideoCount(), 1u);
}

// The point of interest lies in the sensor's landscape axes while the view is upright, so the axes
// swap and one is reversed: x comes from y / height and y from 1 - x / width. For the resize case,
// (80, 160) in 320 x 320 gives 160 / 320 = 0.5 and 1 - 80 / 320 = 0.75.
TEST_F(VideoRecorderTest, PointOfInterestForEachGravity) {
    const gfx::Size aperture{640, 480};
    struct Case {
        const char* name;
        Gravity gravity;
        gfx::Size view;
        gfx::Point tap, expected;
        bool withAperture = true;
    };
    // Upright, the 640 x 480 aperture is 480 wide and 640 high. Fitted into 320 x 320 it is 240
    // wide with bars of 40, so x = 160 gives 1 - (160 - 40) / 240 = 0.5, while x = 20 is on a bar
    // and yields the centre. Filling the same view makes it about 426.7 high with 53.3 cut off at
    // top and bottom, so the corner's y = 0 gives 53.3 / 426.7 = 0.125. Without an aperture the
    // answer is the centre.
    const Case cases[] = {
        {"resize", Gravity::Resize, {320, 320}, {80, 160}, {0.5, 0.75}},
        {"fit, wide view, in the picture", Gravity::ResizeAspect, {320, 320}, {160, 80}, {0.25, 0.5}},
        {"fit, wide view, on the bar", Gravity::ResizeAspect, {320, 320}, {20, 80}, {0.5, 0.5}},
        {"fit, tall view, in the picture", Gravity::ResizeAspect, {320, 640}, {80, 320}, {0.5, 0.75}},
        {"fit, tall view, on the bar", Gravity::ResizeAspect, {320, 640}, {80, 50}, {0.5, 0.5}},
        {"fill, wide view", Gravity::ResizeAspectFill, {320, 320}, {80, 160}, {0.5, 0.75}},
        {"fill, wide view, a corner", Gravity::ResizeAspectFill, {320, 320}, {0, 0}, {0.125, 1}},
        {"fill, tall view", Gravity::ResizeAspectFill, {320, 640}, {160, 320}, {0.5, 0.5}},
        {"no video port", Gravity::ResizeAspectFill, {320, 320}, {10, 10}, {0.5, 0.5}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const gfx::Point p = SBVideoRecorder::convertToPointOfInterest(
            c.tap, c.view, c.gravity, c.withAperture ? std::optional(aperture) : std::nullopt);
        EXPECT_NEAR(p.x, c.expected.x, 1e-9);
        EXPECT_NEAR(p.y, c.expected.y, 1e-9);
    }
}

TEST_F(VideoRecorderTest, FocusGoesToTheConvertedPointUnlessTheLockIsRefused) {
    std::vector<std::string> lines;
    std::mutex mutex;
    base::setLogSink([&](base::LogLevel, const std::string& line) {
        std::lock_guard lock(mutex);
        lines.push_back(line);
    });
    for (bool refused : {false, true}) {
        SCOPED_TRACE(refused);
        auto s = media::SyntheticCamera::settings();
        s.lockFails = refused;
        media::SyntheticCamera::setSettings(s);
        auto r = makeRecorder();
        // In a 320 x 320 preview the tap at (80, 160) converts to (0.5, 0.75) under both Resize
        // and ResizeAspectFill, as in the table of the test above.
        r->preViewLayer()->setFrame({0, 0, 320, 320});
        auto device = r->videoDeviceInput();
        r->focusInPoint({80, 160});
        if (!refused) {
            // Focusing runs as a task on the global queue, so its effect has to be waited for.
            ASSERT_TRUE(base::RunLoop::main().runUntil(
                [&] { return device->focusMode() == media::CaptureDevice::FocusMode::AutoFocus; }, 5));
            EXPECT_NEAR(device->focusPointOfInterest().x, 0.5, 1e-9);
            EXPECT_NEAR(device->focusPointOfInterest().y, 0.75, 1e-9);
            EXPECT_EQ(device->exposurePointOfInterest(), device->focusPointOfInterest());
            EXPECT_TRUE(device->isSubjectAreaChangeMonitoringEnabled());
        } else {
            // A refused lock shows only in the log. Waiting for that line proves the task has run;
            // checking the unchanged focus mode earlier would prove nothing.
            ASSERT_TRUE(base::RunLoop::main().runUntil(
                [&] {
                    std::lock_guard lock(mutex);
                    return !lines.empty() && lines.back().rfind("对焦错误:", 0) == 0;
                },
                5));
            EXPECT_EQ(device->focusMode(), media::CaptureDevice::FocusMode::ContinuousAutoFocus);
        }
    }
}

TEST_F(VideoRecorderTest, WithoutACameraThePipelineStaysEmpty) {
    auto s = media::SyntheticCamera::settings();
    // Has to be set before the recorder is made, since the pipeline is built in its constructor.
    s.present = false;
    media::SyntheticCamera::setSettings(s);
    auto r = makeRecorder();
    EXPECT_FALSE(r->isCameraSupported());
    EXPECT_TRUE(r->captureSession()->inputs().empty());
    EXPECT_TRUE(r->captureSession()->outputs().empty());
    EXPECT_FALSE(r->preViewLayer());
    EXPECT_FALSE(r->captureSession()->isRunning());
    r->startRecordingToOutputFileURL(newSegment());
    base::RunLoop::main().advance(1);
    EXPECT_EQ(reports->starts + reports->finishes.size(), 0u);
}

TEST_F(VideoRecorderTest, AQuarterTurnedCaptureExportsToAnUprightSquare) {
    auto r = makeRecorder();
    EXPECT_TRUE(r->isCameraSupported() && r->isFrontCameraSupported() && r->isTorchSupported());
    // Comes before the first recording so that a stray report would be the first in `exports`, the
    // one examined below.
    r->exportMp4Medio();  // nothing recorded: no export, no report
    record(*r, 2.0);
    r->exportMp4Medio();
    ASSERT_TRUE(base::RunLoop::main().runUntil([&] { return !reports->exports.empty(); }, 30));
    const auto& [out, error] = reports->exports.front();
    ASSERT_FALSE(error) << error->message;
    EXPECT_EQ(out.parent_path(), fs::path(SBCaptureToolKit::getVideoSaveFolderPathString()));
    EXPECT_EQ(out.filename().string().size(), std::string("yyyyMMddHHmmssmerge.mp4").size());
    auto asset = media::VideoAsset::open(out);
    ASSERT_TRUE(asset) << asset.error().message;
    EXPECT_EQ(asset->naturalSize, (gfx::Size{480, 480}));
    // The quarter turn is worked into the pixels, so a player has nothing left to rotate.
    EXPECT_TRUE(asset->preferredTransform.isIdentity());
    EXPECT_NEAR(asset->duration, 2.0, 0.05);
    // The scene's dark strip lies along the bottom of the upright picture.
    auto frame = media::VideoThumbnail::frameAtStart(out);
    ASSERT_TRUE(frame) << frame.error;
    auto brightness = [&](int x, int y) { return media::testing::brightness(*frame.image, x, y); };
    // Sampled near both ends of the bottom edge: had the turn been lost, the strip would lie along
    // another side and at least one of these points would be bright.
    EXPECT_LT(brightness(60, 470), 0.6);
    EXPECT_LT(brightness(420, 470), 0.6);
    EXPECT_GT(brightness(30, 20), 1.2);

    // Deleting the files keeps the list.
    const fs::path segment = r->videoFileDataArray().back().fileURL;
    r->deleteAllVideo();
    ASSERT_TRUE(base::RunLoop::main().runUntil([&] { return !fs::exists(segment); }, 5));
    EXPECT_EQ(r->getVideoCount(), 1u);
}

// With a camera read through the device input (the test source: colour bars, ten a
// second), a segment holds the camera's own pictures for as long as it ran.
TEST_F(VideoRecorderTest, ASegmentFromADeviceCameraHoldsItsPictures) {
    // The camera is chosen when the pipeline is built, so this and the microphone source come
    // before the recorder. The generated tone stands in for a real microphone.
    base::Config::shared().set("camera", "lavfi:testsrc=size=320x240:rate=10,realtime");
    media::Microphone::setSource([] { return std::make_unique<media::ToneSource>(440.0, -12.0); });
    auto r = makeRecorder();
    ASSERT_TRUE(r->isCameraSupported());
    media::DeviceCamera* camera = r->captureSession()->deviceCamera();
    ASSERT_TRUE(camera && camera->waitForFrame(20));
    r->startRecordingToOutputFileURL(newSegment());
    base::RunLoop::main().runUntilIdle();
    const long from = camera->frames();
    // These pictures come in real time and not by the manual clock, so the segment is timed by
    // counting them: ten at ten a second is about one second.
    ASSERT_TRUE(camera->waitForFrames(from + 10, 30));
    r->stopCurrentVideoRecording();
    const long to = camera->frames();
    ASSERT_TRUE(waitForFinishes(1));
    ASSERT_FALSE(reports->finishErrors[0]) << reports->finishErrors[0]->message;
    ASSERT_EQ(r->getVideoCount(), 1u);
    const fs::path segment = r->videoFileDataArray().back().fileURL;
    auto asset = media::VideoAsset::open(segment);
    ASSERT_TRUE(asset) << asset.error().message;
    EXPECT_EQ(asset->naturalSize, (gfx::Size{320, 240}));
    // Pictures over rate gives seconds: 11 pictures make 1.1 s. The tolerance of 0.2 s allows for
    // two pictures arriving around the start or the stop.
    EXPECT_NEAR(asset->duration, static_cast<double>(to - from) / 10, 0.2);
    auto frame = media::VideoThumbnail::frameAtStart(segment);
    ASSERT_TRUE(frame) << frame.error;
    auto brightness = [&](int x, int y) { return media::testing::brightness(*frame.image, x, y); };
    EXPECT_NE(brightness(20, 120), brightness(300, 120));  // the bars
}

TEST_F(VideoRecorderTest, SegmentsOfDifferentSizesMergeIntoOneSquareAndTheNewestCanBeRemoved) {
    struct Removed : Reports {
        std::vector<double> totals;
        void videoRecorderDidRemoveVideoFileAtURL(SBVideoRecorder&, const fs::path&, double total,
                                                  const std::optional<base::Error>&) override {
            totals.push_back(total);
        }
    };
    // Kept under its own type because `reports` gives no access to `totals`; both point to the
    // same object.
    auto removed = std::make_shared<Removed>();
    reports = removed;
    auto sensor = [](int w, int h) {
        auto s = media::SyntheticCamera::settings();
        s.width = w;
        s.height = h;
        s.transform = media::SyntheticCamera::quarterTurn(w, h);
        media::SyntheticCamera::setSettings(s);
    };
    auto r = makeRecorder();
    // The size is changed with the recorder already made, and each segment takes the one in force
    // when it is recorded.
    sensor(128, 96);
    record(*r, 1.0);
    sensor(64, 48);
    record(*r, 1.0);  // scaled up to the common side
    r->mergeVideoFiles();
    ASSERT_TRUE(base::RunLoop::main().runUntil([&] { return !reports->exports.empty(); }, 30));
    ASSERT_FALSE(reports->exports[0].second);
    auto merged = media::VideoAsset::open(reports->exports[0].first);
    ASSERT_TRUE(merged);
    // The upright squares have sides of 96 and 48, the shorter side of each sensor; the larger one
    // wins and the second segment is doubled to match.
    EXPECT_EQ(merged->naturalSize, (gfx::Size{96, 96}));
    EXPECT_NEAR(merged->duration, 2.0, 0.1);

    // Copied first, because the entry leaves the list during the call below.
    const fs::path newest = r->videoFileDataArray().back().fileURL;
    r->deleteLastVideo();
    // The list shrinks at once, while the file is deleted by a task; the report that follows is
    // the sign that the file is gone.
    EXPECT_EQ(r->getVideoCount(), 1u);
    ASSERT_TRUE(base::RunLoop::main().runUntil([&] { return !removed->totals.empty(); }, 5));
    EXPECT_FALSE(fs::exists(newest));
}

TEST_F(VideoRecorderTest, AFailedExportIsReportedAsAFailure) {
    auto r = makeRecorder();
    const fs::path garbage = dir.path() / "garbage.mp4";
    // The temporary stream closes at the end of this statement, so the whole file is on disk
    // before the export opens it.
    std::ofstream(garbage) << std::string(3000, 'x');
    r->exportMedio(garbage);
    ASSERT_TRUE(base::RunLoop::main().runUntil([&] { return !reports->exports.empty(); }, 10));
    EXPECT_TRUE(reports->exports.back().second);
    EXPECT_FALSE(fs::exists(reports->exports.back().first));

    // A readable segment whose export cannot be written.
    smallSensor();
    record(*r, 1.0);
    // Puts a non-empty directory where the movie should go. The clock does not move between here
    // and the export, so the export arrives at the same name and finds it taken.
    ASSERT_TRUE(fs::create_directories(SBCaptureToolKit::getVideoMergeFilePathString() + "/in-the-way"));
    r->exportMp4Medio();
    ASSERT_TRUE(base::RunLoop::main().runUntil([&] { return reports->exports.size() == 2; }, 10));
    EXPECT_TRUE(reports->exports.back().second);
}

TEST_F(VideoRecorderTest, NamesWithinOneSecondAreTheSame) {
    const std::string segment = SBCaptureToolKit::getVideoSaveFilePathString();
    clock->advance(0.9);
    EXPECT_EQ(SBCaptureToolKit::getVideoSaveFilePathString(), segment);
    // Dropping the four characters of ".mp4" leaves the time stamp, which both names share within
    // a second.
    EXPECT_EQ(SBCaptureToolKit::getVideoMergeFilePathString(), segment.substr(0, segment.size() - 4) + "merge.mp4");
    clock->advance(0.1);
    EXPECT_NE(SBCaptureToolKit::getVideoSaveFilePathString(), segment);
    EXPECT_EQ(fs::path(segment).parent_path(), base::AppHome::documents() / "videos");
}

}  // namespace
}  // namespace homework
