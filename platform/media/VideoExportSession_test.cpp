/*
 * Checks the way from a synthetic camera recording to a finished square movie, using real files in
 * a scratch directory. A recording becomes a composition, the composition is exported through a
 * session or directly on the calling thread, and the output is opened again to compare its size,
 * turn, length and picture. The layer geometry is also checked alone, without a file. Failed and
 * cancelled exports are judged by their result and by what is left on disk.
 */
#include "platform/media/VideoExportSession.h"

#include <gtest/gtest.h>

#include <fstream>
#include <future>

#include "platform/base/testing/TestDir.h"
#include "platform/media/SyntheticCamera.h"
#include "platform/media/VideoAsset.h"
#include "platform/media/VideoThumbnail.h"

namespace media {
namespace {

namespace fs = std::filesystem;

class VideoExportTest : public ::testing::Test {
protected:
    // The camera settings are static, so a change outlives the test that made it. Resetting on
    // both sides keeps one test's settings out of the next.
    void SetUp() override { SyntheticCamera::resetSettings(); }
    void TearDown() override { SyntheticCamera::resetSettings(); }
    fs::path record(const std::string& name, double seconds) {
        fs::path p = dir_.path() / name;
        // EXPECT rather than ASSERT, because a fatal assertion needs a function that returns void.
        // The path is returned even when the recording failed.
        EXPECT_TRUE(SyntheticCamera::recordMovie(p, seconds).ok());
        return p;
    }
    base::TestDir dir_;
};

TEST_F(VideoExportTest, ACaptureKeepsItsSizeTransformAndLength) {
    auto asset = VideoAsset::open(record("capture.mp4", 2.0));
    ASSERT_TRUE(asset) << asset.error().message;
    EXPECT_NEAR(asset->duration, 2.0, 0.05);
    // The stored picture stays landscape; only the transform says that it is shown as 480 x 640.
    EXPECT_EQ(asset->naturalSize, (gfx::Size{640, 480}));
    EXPECT_EQ(asset->preferredTransform, SyntheticCamera::quarterTurn(640, 480));
    EXPECT_TRUE(asset->hasAudio);
    EXPECT_NEAR(asset->frameRate, 30, 0.01);
}

TEST_F(VideoExportTest, SquareLayerTransformKeepsTheMiddleOfTheUprightPicture) {
    struct Case {
        const char* name;
        gfx::Size natural;
        gfx::AffineTransform preferred;
        double side;
        gfx::Point source, render;  // a source pixel and where it lands
    };
    // For 640 x 480 the shift upwards is (640 - 480) / 2 = 80. Source pixel (80, 480) turns to
    // upright (0, 80) and lands on (0, 0); (560, 0) turns to (480, 560) and lands on (480, 480).
    const gfx::AffineTransform turn = SyntheticCamera::quarterTurn(640, 480);
    const Case cases[] = {
        // Upright picture 480 wide and 640 high; its rows 80..560 fill the square.
        {"quarter turn, top left of the square", {640, 480}, turn, 480, {80, 480}, {0, 0}},
        {"quarter turn, bottom right", {640, 480}, turn, 480, {560, 0}, {480, 480}},
        {"upright portrait as stored", {480, 640}, {}, 480, {0, 0}, {0, 80}},
        {"landscape without a turn moves up", {640, 480}, {}, 480, {0, 80}, {0, 0}},
        {"scaled to a smaller side", {640, 480}, turn, 240, {80, 480}, {0, -40}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gfx::Point p = VideoComposition::squareLayerTransform(c.natural, c.preferred, c.side).apply(c.source);
        EXPECT_NEAR(p.x, c.render.x, 1e-9);
        EXPECT_NEAR(p.y, c.render.y, 1e-9);
    }
}

TEST_F(VideoExportTest, ARotatedCaptureExportsToAnUprightSquareOfTheSameLength) {
    const fs::path source = record("capture.mp4", 2.0);
    auto composition = VideoComposition::squareOf(source);
    ASSERT_TRUE(composition) << composition.error().message;
    EXPECT_EQ(composition->renderSize, (gfx::Size{480, 480}));
    const fs::path out = dir_.path() / "square.mp4";
    auto session = std::make_shared<VideoExportSession>(*composition, out);
    std::promise<void> done;
    session->exportAsynchronously([&] { done.set_value(); });
    // The completion runs on the global queue and refers to a local promise, so the test has to
    // wait here before it reads the status or leaves the scope.
    done.get_future().wait();
    ASSERT_EQ(session->status(), VideoExportSession::Status::Completed) << session->error().message;

    auto asset = VideoAsset::open(out);
    ASSERT_TRUE(asset) << asset.error().message;
    EXPECT_EQ(asset->naturalSize, (gfx::Size{480, 480}));
    // The turn is now in the pixels themselves. If the output still carried it, a player would
    // turn the picture a second time.
    EXPECT_TRUE(asset->preferredTransform.isIdentity());
    EXPECT_NEAR(asset->duration, 2.0, 0.05);
    EXPECT_TRUE(asset->hasAudio);
    // The scene's dark strip is at its bottom: upright, it stays at the bottom of
    // the square; turned the wrong way it would lie along a side.
    auto frame = VideoThumbnail::frameAtStart(out);
    ASSERT_TRUE(frame) << frame.error;
    // Sums three channels, so 0.6 is an average of 0.2 per channel and 1.2 an average of 0.4.
    auto brightness = [&](int x, int y) {
        gfx::Color c = frame.image->pixel(x, y);
        return c.r() + c.g() + c.b();
    };
    // Both ends of the bottom edge are probed, since a strip along one side would darken only one
    // of them.
    EXPECT_LT(brightness(60, 470), 0.6);
    EXPECT_LT(brightness(420, 470), 0.6);
    EXPECT_GT(brightness(30, 20), 1.2);
    EXPECT_GT(brightness(450, 20), 0.6);
}

TEST_F(VideoExportTest, SegmentsFollowOneAnother) {
    VideoComposition c;
    c.renderSize = {240, 240};
    for (const char* name : {"a.mp4", "b.mp4"}) {
        fs::path p = record(name, 1.0);
        c.segments.push_back(
            {p, VideoComposition::squareLayerTransform({640, 480}, SyntheticCamera::quarterTurn(640, 480), 240)});
    }
    const fs::path out = dir_.path() / "merged.mp4";
    auto s = VideoExportSession::exportNow(c, out);
    ASSERT_TRUE(s) << s.error().message;
    auto asset = VideoAsset::open(out);
    ASSERT_TRUE(asset);
    // Two recordings of one second each add up to 2.0; a dropped segment would leave 1.0.
    EXPECT_NEAR(asset->duration, 2.0, 0.05);
    EXPECT_EQ(asset->naturalSize, (gfx::Size{240, 240}));
}

TEST_F(VideoExportTest, FailuresLeaveNoFile) {
    const fs::path garbage = dir_.path() / "garbage.mp4";
    std::ofstream(garbage, std::ios::binary) << std::string(4000, 'x');
    const fs::path soundOnly = dir_.path() / "empty.mp4";
    std::ofstream(soundOnly, std::ios::binary) << "";
    for (const fs::path& source : {dir_.path() / "missing.mp4", garbage, soundOnly}) {
        SCOPED_TRACE(source.filename().string());
        EXPECT_FALSE(VideoAsset::open(source));
        VideoComposition c;
        c.renderSize = {100, 100};
        c.segments.push_back({source, {}});
        const fs::path out = dir_.path() / "out.mp4";
        EXPECT_FALSE(VideoExportSession::exportNow(c, out));
        EXPECT_FALSE(fs::exists(out));
        // The neighbour with the .part suffix must be gone too, not just the final name.
        EXPECT_FALSE(fs::exists(dir_.path() / "out.mp4.part"));
    }
    // A composition without segments is an error, not an empty movie.
    VideoComposition none;
    none.renderSize = {100, 100};
    EXPECT_FALSE(VideoExportSession::exportNow(none, dir_.path() / "out.mp4"));
}

TEST_F(VideoExportTest, ACancelledExportEndsAsCancelledWithoutAFile) {
    auto composition = VideoComposition::squareOf(record("capture.mp4", 1.0));
    ASSERT_TRUE(composition);
    const fs::path out = dir_.path() / "square.mp4";
    auto session = std::make_shared<VideoExportSession>(*composition, out);
    // Cancelling before the start takes timing out of the test: the flag is already set when the
    // export begins.
    session->cancelExport();
    std::promise<void> done;
    session->exportAsynchronously([&] { done.set_value(); });
    done.get_future().wait();
    EXPECT_EQ(session->status(), VideoExportSession::Status::Cancelled);
    EXPECT_FALSE(fs::exists(out));
}

TEST_F(VideoExportTest, NoCameraRecordsNothing) {
    SyntheticCamera::Settings s;
    s.present = false;
    SyntheticCamera::setSettings(s);
    const fs::path p = dir_.path() / "none.mp4";
    auto st = SyntheticCamera::recordMovie(p, 1.0);
    // ASSERT stops the test here, because error() is only meaningful after a failure.
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error().message, SyntheticCamera::kNoCamera);
    EXPECT_FALSE(fs::exists(p));
}

}  // namespace
}  // namespace media
