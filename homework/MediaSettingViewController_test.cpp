// The recording-time settings: what a first opening shows, the snap to each floor,
// the ends, a stored value's slider position, and the recorder reading it.
#include "homework/MediaSettingViewController.h"

#include <gtest/gtest.h>

#include "frame/AppNames.h"
#include "homework/Recoder.h"
#include "platform/base/AppHome.h"
#include "platform/base/UserDefaults.h"
#include "platform/base/testing/TestDir.h"
#include "platform/ui/Window.h"

namespace homework {
namespace {

// Each test gets a new fixture and with it its own directory as the app's root, so settings stored
// by one test are not there for the next. The helpers stand in for the user: open the screen, drag
// a slider, look up what was stored.
class MediaSettingTest : public ::testing::Test {
protected:
    void SetUp() override { base::AppHome::setRoot(dir.path()); }
    std::shared_ptr<MediaSettingViewController> open() {
        auto screen = std::make_shared<MediaSettingViewController>();
        screen->view();  // loads it
        return screen;
    }
    // The value is set before the event is sent, because the handler reads the slider itself.
    static void drag(ui::Slider& slider, double value) {
        slider.setValue(value);
        slider.sendActionsForControlEvents(ui::ControlEventValueChanged);
    }
    static std::optional<std::string> stored(const char* key) { return base::UserDefaults::standard().string(key); }

    base::TestDir dir;
};

// Half of the maxima 120 and 60 gives 60 and 30 seconds. Nothing may be stored by opening alone,
// and the recorder must arrive at the same 60 on its own when no value exists.
TEST_F(MediaSettingTest, StartsHalfWayAndStoresNothingUntilMoved) {
    auto screen = open();
    EXPECT_EQ(screen->myNavBar()->titleLabel()->text(), "多媒体时长设置");
    EXPECT_EQ(screen->currentAudioLengthLabel()->text(), "设置音频录制时长 (60s)");
    EXPECT_EQ(screen->currentVideoLengthLabel()->text(), "设置视频录制时长 (30s)");
    EXPECT_FALSE(stored(frame::defaultsKey::kAudioTime));
    EXPECT_FALSE(stored(frame::defaultsKey::kVideoTime));
    EXPECT_EQ(Recoder::storedTimeLimit(), 60);
}

TEST_F(MediaSettingTest, SlidersSnapToTheirFloorsAndStoreWholeSeconds) {
    auto screen = open();
    struct Case {
        double value;
        double audioValue;
        std::string audio;
        double videoValue;
        std::string video;
    };
    // The same position goes to both sliders. 0.05 means 6 s of audio, which snaps to 10, but 3 s
    // of video, which is above the floor of 2 and stays. 0.51 shows the cut to whole seconds: 61.2
    // becomes 61 and 30.6 becomes 30. Keep this row last, since the check after the loop expects
    // its 61.
    const Case cases[] = {
        {0.0, 10.0 / 120, "10", 2.0 / 60, "2"},
        {0.05, 10.0 / 120, "10", 0.05, "3"},
        {1.0, 1.0, "120", 1.0, "60"},
        {0.51, 0.51, "61", 0.51, "30"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        drag(*screen->audioSlider(), c.value);
        drag(*screen->videoSlider(), c.value);
        EXPECT_FLOAT_EQ(screen->audioSlider()->value(), c.audioValue);  // the maxima are single floats
        EXPECT_FLOAT_EQ(screen->videoSlider()->value(), c.videoValue);
        EXPECT_EQ(stored(frame::defaultsKey::kAudioTime), c.audio);
        EXPECT_EQ(stored(frame::defaultsKey::kVideoTime), c.video);
        EXPECT_EQ(screen->currentAudioLengthLabel()->text(), "设置音频录制时长 (" + c.audio + "s)");
    }
    // What the next recording reads, and what a later opening shows.
    base::UserDefaults::standard().reload();
    EXPECT_EQ(Recoder::storedTimeLimit(), 61);
    base::UserDefaults::standard().set(frame::defaultsKey::kAudioTime, "45");
    auto again = open();
    // 45 / 120 is 0.375, which a float holds exactly, so the strict double comparison works here,
    // unlike in the loop.
    EXPECT_DOUBLE_EQ(again->audioSlider()->value(), 0.375);
    EXPECT_EQ(again->currentAudioLengthLabel()->text(), "设置音频录制时长 (45s)");
}

}  // namespace
}  // namespace homework
