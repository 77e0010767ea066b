// The video recording screen on the platform clock: a release under 1 s refused and
// one of 20 ticks exported and handed back, sliding out and back, cancelling by
// sliding out, by "Interrupt" and by a reported pause, closing with its question,
// failed recordings and exports shown and never handed back, and tap to focus.
#include "homework/VideoViewController.h"

#include <gtest/gtest.h>

#include "frame/FrameAlerts.h"
#include "homework/SBCaptureToolKit.h"
#include "platform/base/AppHome.h"
#include "platform/base/Clock.h"
#include "platform/base/NotificationCenter.h"
#include "platform/base/RunLoop.h"
#include "platform/base/testing/TestDir.h"
#include "platform/media/SyntheticCamera.h"
#include "platform/media/VideoAsset.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TestDriver.h"
#include "platform/ui/Window.h"

namespace homework {
namespace {

namespace fs = std::filesystem;

struct VideoShown : frame::FrameAlerts {
    std::vector<std::string> overlay;
    void showProgress(frame::Session&, const std::optional<std::string>& status) override {
        overlay.push_back(status.value_or(""));
    }
    void showProgressSuccess(const std::string& text) override { overlay.push_back("ok " + text); }
    void showProgressError(const std::string& text) override { overlay.push_back("error " + text); }
};

struct Taker : VideoCaptureFinish {
    std::vector<fs::path> videos;
    void videoCaptureFinish(const fs::path& video) override { videos.push_back(video); }
};

class VideoScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        base::setClock(clock);
        base::RunLoop::main().reset();
        base::AppHome::setRoot(dir.path());
        ui::Screen::main().reset();
        media::SyntheticCamera::resetSettings();
        auto s = media::SyntheticCamera::settings();
        // The quarter turn makes the 64 by 48 picture stand upright as 48 by 64. The square cut
        // from that is 48 by 48, the size expected of the exported movie.
        s.width = 64;  // small pictures keep the writing cheap
        s.height = 48;
        s.transform = media::SyntheticCamera::quarterTurn(64, 48);
        media::SyntheticCamera::setSettings(s);
        // Set before the screen opens, so that whatever it shows from its first moment lands in
        // the recorded list.
        frame::FrameAlerts::setCurrent(shown);
        window = std::make_shared<ui::Window>(ui::Screen::main().bounds());
        window->makeKeyAndVisible();
        window->setRootViewController(presenter);
        open();
    }
    void TearDown() override {
        // An alert still up would outlive its test and be found by the next one's topAlert(). The
        // clock goes last, after the screen is released and the run loop has dropped its pending
        // work.
        ui::AlertView::dismissAll();
        screen.reset();
        window.reset();
        frame::FrameAlerts::setCurrent(nullptr);
        media::SyntheticCamera::resetSettings();
        base::RunLoop::main().reset();
        base::setClock(nullptr);
    }
    void open() {
        // A second call in a test makes a fresh screen, while the taker and the overlay list carry
        // on from the first.
        screen = std::make_shared<VideoViewController>();
        screen->setDelegate(taker);
        presenter->presentViewController(screen, false);
        base::RunLoop::main().runUntilIdle();
    }
    // Compares with the very screen the fixture holds, so another one presented in its place would
    // not count as open.
    bool isOpen() const { return presenter->presentedViewController() == screen; }
    // Sends the event straight to the control, without a touch or a hit test. Tests that care
    // where a tap lands use ui::TestDriver instead.
    void button(unsigned event) { screen->recordButton()->sendActionsForControlEvents(event); }
    // Presses, holds for `seconds` on the clock, and lets `release` end it.
    void hold(double seconds, unsigned release = ui::ControlEventTouchUpInside) {
        clock->advance(1);  // a new second, so a new segment name
        button(ui::ControlEventTouchDown);
        // Lets the start be handled before the holding time is counted, which matters to a hold of
        // exactly 1.0 s.
        base::RunLoop::main().runUntilIdle();
        base::RunLoop::main().advance(seconds);
        // Returns at once after the release. The segment finishes later on the run loop, so
        // callers wait with settled() or for the taker.
        button(release);
    }
    // Waits until the screen has handled the segment's finish.
    bool settled() {
        // Both parts are needed: the output may stop before the screen has heard of it, whereas
        // the bar shines again only when the screen is done with the segment. False means this did
        // not happen within the limit.
        return base::RunLoop::main().runUntil(
            [&] { return !screen->recorder()->movieFileOutput()->isRecording() && screen->progressBar()->isShining(); },
            10);
    }
    size_t segmentFiles() const {
        size_t n = 0;
        // The iterator throws if the folder does not exist, so ask only after a recording has been
        // started. Names containing "merge" are exports and are left out of the count.
        for (const auto& e : fs::directory_iterator(SBCaptureToolKit::getVideoSaveFolderPathString()))
            if (e.path().filename().string().find("merge") == std::string::npos) ++n;
        return n;
    }

    // A fixed start makes each run see the same times. Nothing moves unless a test advances the
    // clock or runs the loop.
    std::shared_ptr<base::ManualClock> clock = std::make_shared<base::ManualClock>(1765300000.0);
    std::shared_ptr<VideoShown> shown = std::make_shared<VideoShown>();
    // The screen holds its delegate weakly, so the fixture has to keep this alive for the movie to
    // be delivered.
    std::shared_ptr<Taker> taker = std::make_shared<Taker>();
    std::shared_ptr<ui::ViewController> presenter = std::make_shared<ui::ViewController>();
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<VideoViewController> screen;
    base::TestDir dir;
};

TEST_F(VideoScreenTest, TheLayoutFollowsTheScreenWidth) {
    // On a 320 point wide screen the preview is a 320 square starting at y 20. The bar is at y 320
    // and 22 high, and the button follows 10 below it: 320 + 22 + 10 = 352. Its x centres it: (320
    // - 80) / 2 = 120.
    EXPECT_EQ(screen->preview()->frame(), (gfx::Rect{0, 20, 320, 320}));
    // The layer's frame is relative to the preview, hence the zero origin where the preview itself
    // has y 20.
    EXPECT_EQ(screen->recorder()->preViewLayer()->frame(), (gfx::Rect{0, 0, 320, 320}));
    EXPECT_EQ(screen->progressBar()->frame(), (gfx::Rect{0, 320, 320, 22}));
    EXPECT_EQ(screen->recordButton()->frame(), (gfx::Rect{120, 352, 80, 80}));
    EXPECT_EQ(screen->closeButton()->frame(), (gfx::Rect{10, 25, 35, 35}));
    EXPECT_TRUE(screen->progressBar()->isShining());
    EXPECT_TRUE(screen->noticeLabel()->isHidden());
    EXPECT_EQ(screen->maxVideoDuration(), 60);
}

TEST_F(VideoScreenTest, UnderASecondIsRefusedAndTwentyTicksAreExportedAndHandedBack) {
    clock->advance(1);
    button(ui::ControlEventTouchDown);
    base::RunLoop::main().runUntilIdle();
    EXPECT_EQ(screen->noticeLabel()->text(), VideoViewController::kMoveUpToCancel);
    EXPECT_FALSE(screen->noticeLabel()->isHidden());
    EXPECT_FALSE(screen->progressBar()->isShining());
    base::RunLoop::main().advance(0.9);
    // The segment has grown to 0.9 of the 60 s over the bar's 320 points.
    ASSERT_EQ(screen->progressBar()->progressViewArray().size(), 1u);
    // 0.9 / 60 * 320 gives 4.8 points.
    EXPECT_NEAR(screen->progressBar()->progressViewArray()[0]->frame().size.width, 0.9 / 60 * 320, 1e-6);
    button(ui::ControlEventTouchUpInside);
    EXPECT_TRUE(screen->noticeLabel()->isHidden());
    ASSERT_TRUE(settled());
    EXPECT_EQ(shown->overlay, std::vector<std::string>{"error 录制时间不能低于1秒！"});
    EXPECT_TRUE(isOpen());
    // A refused segment loses its piece of the bar, so the next recording starts from an empty
    // one.
    EXPECT_TRUE(screen->progressBar()->progressViewArray().empty());

    // The limit refuses only what is shorter than 1 s, so a hold of exactly 1.0 s must pass.
    hold(1.0);  // exactly 20 ticks
    ASSERT_TRUE(base::RunLoop::main().runUntil([&] { return !taker->videos.empty(); }, 20));
    // The list spans both recordings: the refusal adds one entry and no "处理中...", which shows that
    // no export was begun for it.
    EXPECT_EQ(shown->overlay, (std::vector<std::string>{"error 录制时间不能低于1秒！", "处理中...", "ok 处理完成"}));
    // The movie is handed back before the closing is over, so the screen gets time to go.
    base::RunLoop::main().advance(1);
    EXPECT_FALSE(presenter->presentedViewController());
    auto video = media::VideoAsset::open(taker->videos[0]);
    ASSERT_TRUE(video) << video.error().message;
    EXPECT_EQ(video->naturalSize, (gfx::Size{48, 48}));
    // Had the refused 0.9 s been merged in, this would be about 1.9. The tolerance is one tick, 1
    // s / 20.
    EXPECT_NEAR(video->duration, 1.0, 0.05);
}

TEST_F(VideoScreenTest, SlidingOutWarnsAndBackInKeeps) {
    clock->advance(1);
    button(ui::ControlEventTouchDown);
    // 1.5 s is well over the minimum, so only the sliding decides whether this recording is kept.
    base::RunLoop::main().advance(1.5);
    button(ui::ControlEventTouchDragExit);
    EXPECT_EQ(screen->noticeLabel()->text(), VideoViewController::kReleaseToCancel);
    EXPECT_EQ(screen->noticeLabel()->textColor(), gfx::Color::red());
    EXPECT_EQ(screen->progressBar()->progressViewArray()[0]->backgroundColor(), ProgressBar::warningColor());
    button(ui::ControlEventTouchDragEnter);
    EXPECT_EQ(screen->noticeLabel()->text(), VideoViewController::kMoveUpToCancel);
    EXPECT_EQ(screen->progressBar()->progressViewArray()[0]->backgroundColor(), ProgressBar::normalColor());
    button(ui::ControlEventTouchUpInside);
    // Sliding back in must undo the pending cancel, not just the warning colours. If it stayed
    // set, this release would throw the recording away and no movie would arrive.
    ASSERT_TRUE(base::RunLoop::main().runUntil([&] { return !taker->videos.empty(); }, 20));
}

TEST_F(VideoScreenTest, CancelledRecordingsAreThrownAwayWithoutAWord) {
    struct Case {
        const char* name;
        std::function<void()> cancel;
    };
    // The cases run one after another on the same screen, so each also proves that the cancel
    // before it left nothing behind that disturbs a new recording.
    const Case cases[] = {
        {"slid out and let go outside",
         [&] {
             button(ui::ControlEventTouchDragExit);
             button(ui::ControlEventTouchUpOutside);
         }},
        {"the application resigns active", [&] { base::NotificationCenter::shared().post("Interrupt"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clock->advance(1);
        button(ui::ControlEventTouchDown);
        // At 2 s the recording is long enough to be exported. Its silent disappearance is
        // therefore the cancel at work and not the refusal of a short one.
        base::RunLoop::main().advance(2);
        c.cancel();
        EXPECT_TRUE(screen->noticeLabel()->isHidden());
        ASSERT_TRUE(settled());
        // The file may be deleted after the screen has settled, so its removal is waited for
        // separately.
        ASSERT_TRUE(base::RunLoop::main().runUntil([&] { return segmentFiles() == 0; }, 5));
        // Empty means neither the too-short error nor "处理中..." was shown.
        EXPECT_TRUE(shown->overlay.empty());
        EXPECT_TRUE(isOpen());
        EXPECT_FALSE(screen->exporting());
    }
    // "Interrupt" while nothing records leaves the next recording alone.
    base::NotificationCenter::shared().post("Interrupt");
    // An interrupt that set the cancel mark while idle would spoil this recording, and the wait
    // below would time out.
    hold(1.5);
    ASSERT_TRUE(base::RunLoop::main().runUntil([&] { return !taker->videos.empty(); }, 20));

    // A pause the device reports throws everything away and closes the screen.
    base::RunLoop::main().advance(1);
    // The export above closed the first screen, so the pause needs a new one.
    open();
    clock->advance(1);
    button(ui::ControlEventTouchDown);
    base::RunLoop::main().advance(1);
    screen->recorder()->movieFileOutput()->simulatePause();
    base::RunLoop::main().advance(1);
    EXPECT_FALSE(presenter->presentedViewController());
}

TEST_F(VideoScreenTest, ClosingAsksOnceSomethingWasRecorded) {
    // With nothing recorded the screen closes straight away and no question appears.
    screen->pressCloseButton();
    base::RunLoop::main().advance(1);
    EXPECT_FALSE(presenter->presentedViewController());
    EXPECT_FALSE(ui::AlertView::topAlert());

    open();
    hold(0.5);  // refused, but listed
    ASSERT_TRUE(settled());
    ui::TestDriver driver(window.get());
    // A real tap, because the close button lies over the preview: at (10, 25) it is inside the
    // square that starts at y 20. It has to be on top to receive the touch.
    ASSERT_TRUE(driver.tap(screen->closeButton().get()));
    auto alert = ui::AlertView::topAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->tag(), VideoViewController::kDiscardAlertTag);
    EXPECT_EQ(alert->title() + "|" + alert->message() + "|" + alert->buttonTitleAtIndex(0) + "|" +
                  alert->buttonTitleAtIndex(1),
              "提醒|放弃这个视频?|取消|放弃");
    ASSERT_TRUE(ui::AlertView::pressButton("取消"));
    base::RunLoop::main().advance(1);
    EXPECT_TRUE(isOpen());
    // The screen answers its own alert only: the same button of another does nothing.
    auto other = std::make_shared<ui::AlertView>("", "", screen, std::string("取消"), std::vector<std::string>{"放弃"});
    // Only the tag differs. The delegate and the index of "放弃" are those of the real question, so
    // the tag alone must stop the screen from closing.
    other->setTag(VideoViewController::kDiscardAlertTag + 1);
    screen->alertViewClickedButtonAtIndex(*other, 1);
    base::RunLoop::main().advance(1);
    EXPECT_TRUE(isOpen());
    // Answering "取消" must leave the question available, so the second tap has to raise it again.
    ASSERT_TRUE(driver.tap(screen->closeButton().get()));
    ASSERT_TRUE(ui::AlertView::pressButton("放弃"));
    base::RunLoop::main().advance(1);
    EXPECT_FALSE(presenter->presentedViewController());
    ASSERT_TRUE(base::RunLoop::main().runUntil([&] { return segmentFiles() == 0; }, 5));
}

TEST_F(VideoScreenTest, FailuresAreShownAndNothingIsHandedBack) {
    // A recording the device could not finish.
    screen->recorder()->movieFileOutput()->failNextRecording("disk full");
    hold(2);
    ASSERT_TRUE(settled());
    EXPECT_EQ(shown->overlay, std::vector<std::string>{"error 录制视频错误"});
    EXPECT_FALSE(screen->exporting());

    // An export that cannot be written: the export's name is taken for a folder.
    shown->overlay.clear();
    clock->advance(1);
    button(ui::ControlEventTouchDown);
    base::RunLoop::main().advance(2);
    // Made before the release, which sets the export going. The inner folder keeps the outer one
    // from being empty, so a plain remove cannot clear the way for the file.
    ASSERT_TRUE(fs::create_directories(SBCaptureToolKit::getVideoMergeFilePathString() + "/in-the-way"));
    button(ui::ControlEventTouchUpInside);
    ASSERT_TRUE(base::RunLoop::main().runUntil([&] { return shown->overlay.size() == 2; }, 20));
    EXPECT_EQ(shown->overlay, (std::vector<std::string>{"处理中...", "error 录制视频错误"}));
    EXPECT_TRUE(isOpen());
    // The button has to work again after a failed export, or the open screen could not be used for
    // another try.
    EXPECT_TRUE(screen->recordButton()->isUserInteractionEnabled());
    EXPECT_TRUE(taker->videos.empty());
}

TEST_F(VideoScreenTest, ATapOnThePictureFocusesThere) {
    ui::TestDriver driver(window.get());
    ASSERT_TRUE(driver.tap(gfx::Point{100, 150}));
    EXPECT_EQ(screen->focusRectView()->alpha(), 1.0);
    // The rectangle is centred in the window's coordinates: y stays 150 and is not shifted by the
    // preview's 20 points.
    EXPECT_EQ(screen->focusRectView()->center(), (gfx::Point{100, 150}));
    auto device = screen->recorder()->videoDeviceInput();
    // The focus mode is polled, since the device need not have changed by the time the tap
    // returns.
    ASSERT_TRUE(base::RunLoop::main().runUntil(
        [&] { return device->focusMode() == media::CaptureDevice::FocusMode::AutoFocus; }, 5));
    base::RunLoop::main().advance(2);
    EXPECT_EQ(screen->focusRectView()->alpha(), 0.0);

    // Below the square (on the bar) nothing moves.
    ASSERT_TRUE(driver.tap(gfx::Point{100, 330}));
    EXPECT_EQ(screen->focusRectView()->alpha(), 0.0);
    EXPECT_EQ(screen->focusRectView()->center(), (gfx::Point{100, 150}));
}

}  // namespace
}  // namespace homework
