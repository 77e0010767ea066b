/*
 * Runs the player on movies recorded by SyntheticCamera, under a manual clock that starts at 100,
 * so playing time passes when a test calls advance(). Loading still happens on another thread,
 * which is why the tests wait with waitUntil() before they look at the result. Finish reports are
 * gathered as numbers in reasons_, and comparing the whole vector also catches a second report.
 * The last test needs no player and checks the time text alone.
 */
#include "platform/media/MoviePlayerController.h"

#include <gtest/gtest.h>

#include <tuple>
#include <httplib.h>

#include <thread>

#include "platform/base/Clock.h"
#include "platform/base/NotificationCenter.h"
#include "platform/base/RunLoop.h"
#include "platform/base/testing/TestDir.h"
#include "platform/media/MoviePlayerViewController.h"
#include "platform/media/SyntheticCamera.h"
#include "platform/ui/TestDriver.h"
#include "platform/ui/Window.h"

namespace media {
namespace {

class MoviePlayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The clock, the main loop and the camera settings are shared by the whole process, so a
        // test starts from known ones and TearDown() puts the clock back.
        base::setClock(std::make_shared<base::ManualClock>(100.0));
        base::RunLoop::main().reset();
        SyntheticCamera::resetSettings();
    }
    void TearDown() override {
        base::RunLoop::main().reset();
        base::setClock(nullptr);
    }
    // Plays `url` and returns the finish reasons seen, after `run` drove the clock.
    std::shared_ptr<MoviePlayerController> player(const std::string& url) {
        auto p = MoviePlayerController::withContentURL(url);
        // Returns the player itself; the reasons gather in reasons_. Just this player is observed,
        // and a further call replaces token_, so the latest player is the one followed.
        token_ = base::NotificationCenter::shared().observe(
            MoviePlayerController::kPlaybackDidFinishNotification, p.get(), [this](const base::Notification& n) {
                reasons_.push_back(n.userInfo[MoviePlayerController::kFinishReasonKey].get<int>());
            });
        return p;
    }
    bool waitUntil(const std::function<bool()>& f) { return base::RunLoop::main().runUntil(f, 30); }
    base::NotificationCenter::Token token_;
    std::vector<int> reasons_;
    base::TestDir dir_;
};

TEST_F(MoviePlayerTest, PlaysOnTheClockAndShowsTheFirstPictureUpright) {
    const auto file = dir_.path() / "clip.mp4";
    ASSERT_TRUE(SyntheticCamera::recordMovie(file, 1.0));
    auto p = player("file://" + file.string());
    p->prepareToPlay();
    // Called while the movie is still loading: loaded() starts the playing itself, so the state is
    // already Playing when the wait ends.
    p->play();
    ASSERT_TRUE(waitUntil([&] { return p->isPreparedToPlay(); }));
    EXPECT_EQ(p->playbackState(), MoviePlaybackState::Playing);
    EXPECT_NEAR(p->duration(), 1.0, 0.05);
    ASSERT_TRUE(p->firstFrame());
    EXPECT_EQ(p->firstFrame()->size(), (gfx::Size{480, 640}));
    base::RunLoop::main().advance(0.5);
    p->pause();
    // Much longer than the movie, so an end timer that outlived pause() would fire here.
    base::RunLoop::main().advance(5);
    EXPECT_TRUE(reasons_.empty());
    EXPECT_NEAR(p->currentPlaybackTime(), 0.5, 1e-9);
    p->play();
    // Half a second was played before the pause, so this stops 0.01 s short of the end and the
    // next 0.02 s goes 0.01 s past it.
    base::RunLoop::main().advance(p->duration() - 0.5 - 0.01);
    EXPECT_TRUE(reasons_.empty());
    base::RunLoop::main().advance(0.02);
    EXPECT_EQ(reasons_, std::vector<int>{static_cast<int>(MovieFinishReason::PlaybackEnded)});
    EXPECT_EQ(p->playbackState(), MoviePlaybackState::Stopped);
}

TEST_F(MoviePlayerTest, AFileAddressWithEscapedCharactersOpensItsFile) {
    const auto folder = dir_.path() / "张小明 家";
    std::filesystem::create_directories(folder);
    ASSERT_TRUE(SyntheticCamera::recordMovie(folder / "clip.mp4", 1.0));
    // The folder's name in percent form: three escaped bytes for each Chinese character, as in
    // UTF-8, and %20 for the space.
    std::string escaped = "file://" + dir_.path().string() + "/%E5%BC%A0%E5%B0%8F%E6%98%8E%20%E5%AE%B6/clip.mp4";
    auto p = player(escaped);
    p->prepareToPlay();
    // Waiting for an error too lets a failed load show at once instead of using up the wait.
    ASSERT_TRUE(waitUntil([&] { return p->isPreparedToPlay() || p->error(); }));
    EXPECT_FALSE(p->error());
    EXPECT_NEAR(p->duration(), 1.0, 0.05);
}

TEST_F(MoviePlayerTest, PlaysAMovieServedOverLoopbackHttp) {
    const auto file = dir_.path() / "cam.mp4";
    ASSERT_TRUE(SyntheticCamera::recordMovie(file, 1.0));
    httplib::Server server;
    ASSERT_TRUE(server.set_mount_point("/cameras", dir_.path().string()));
    // The system picks a free port, so the test does not depend on a fixed one.
    const int port = server.bind_to_any_port("127.0.0.1");
    std::thread serving([&] { server.listen_after_bind(); });
    while (!server.is_running()) std::this_thread::yield();
    auto p = player("http://127.0.0.1:" + std::to_string(port) + "/cameras/cam.mp4");
    p->play();
    const bool prepared = waitUntil([&] { return p->isPreparedToPlay() || !reasons_.empty(); });
    // Stopped and joined before the next ASSERT, which returns from the test on failure:
    // destroying a thread that is still joinable would end the whole process.
    server.stop();
    serving.join();
    ASSERT_TRUE(prepared);
    ASSERT_TRUE(reasons_.empty()) << p->error().value_or("");
    EXPECT_NEAR(p->duration(), 1.0, 0.05);
    ASSERT_TRUE(p->firstFrame());  // the picture is shown upright, as for a file
    EXPECT_EQ(p->firstFrame()->size(), (gfx::Size{480, 640}));
    // Past the longest duration accepted above, 1.05 s.
    base::RunLoop::main().advance(1.1);
    EXPECT_EQ(reasons_, std::vector<int>{static_cast<int>(MovieFinishReason::PlaybackEnded)});
}

TEST_F(MoviePlayerTest, UnplayableAddressesFinishAtOnceWithAnError) {
    for (std::string url :
         {(dir_.path() / "missing.mp4").string(), std::string("http://example.com/cam.mp4"), std::string()}) {
        SCOPED_TRACE(url);
        // Shared by the turns of the loop: a reason left from the last address would end the next
        // wait at once.
        reasons_.clear();
        auto p = player(url);
        p->play();
        ASSERT_TRUE(waitUntil([&] { return !reasons_.empty(); }));
        EXPECT_EQ(reasons_, std::vector<int>{static_cast<int>(MovieFinishReason::PlaybackError)});
        EXPECT_TRUE(p->error());
    }
}

TEST_F(MoviePlayerTest, TheScreenPlaysWhenShownAndItsDoneButtonLeavesOnce) {
    const auto file = dir_.path() / "clip.mp4";
    ASSERT_TRUE(SyntheticCamera::recordMovie(file, 1.0));
    auto screen = std::make_shared<MoviePlayerViewController>(file.string());
    auto p = screen->moviePlayer();
    // The screen makes its own player, so player() cannot be used and the observer is set up here.
    // Nothing below calls play(); the screen does when it appears.
    token_ = base::NotificationCenter::shared().observe(
        MoviePlayerController::kPlaybackDidFinishNotification, p.get(), [this](const base::Notification& n) {
            reasons_.push_back(n.userInfo[MoviePlayerController::kFinishReasonKey].get<int>());
        });
    auto window = std::make_shared<ui::Window>(gfx::Rect{0, 0, 320, 568});
    window->makeKeyAndVisible();
    window->setRootViewController(screen);
    base::RunLoop::main().runUntilIdle();
    ASSERT_TRUE(waitUntil([&] { return p->playbackState() == MoviePlaybackState::Playing; }));
    ui::TestDriver driver;
    ASSERT_TRUE(driver.tapText("完成"));
    // The second tap finds the player already finished and must add no report.
    ASSERT_TRUE(driver.tapText("完成"));
    // Goes past the movie's length, so an end timer still running would add PlaybackEnded to the
    // reasons.
    base::RunLoop::main().advance(2);
    EXPECT_EQ(reasons_, std::vector<int>{static_cast<int>(MovieFinishReason::UserExited)});
}

TEST(MoviePlayerScreen, TheTimeReadsPlayedOfTheLength) {
    // A length of 0 stands for unknown and is left out, and 250 of 200 is held at the length.
    const std::tuple<double, double, const char*> cases[] = {
        {0, 0, "00:00"},
        {3.4, 0, "00:03"},
        {65, 200, "01:05 / 03:20"},
        {250, 200, "03:20 / 03:20"},
        {3725, 7200, "1:02:05 / 2:00:00"},
    };
    for (auto [played, length, want] : cases)
        EXPECT_EQ(MoviePlayerViewController::timeText(played, length), want) << played << " of " << length;
}

}  // namespace
}  // namespace media
