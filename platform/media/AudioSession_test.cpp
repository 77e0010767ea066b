/*
 * Checks how the category and the speaker override decide the output route, and how that route
 * shows up elsewhere: in an observer that switches category on proximity reports, and in the
 * system sound player's log. Session, sensor and player are shared by the whole process, so state
 * set by one test would outlive it without a reset. Time comes from a clock that the tests advance
 * by hand.
 */
#include "platform/media/AudioSession.h"

#include <gtest/gtest.h>

#include "platform/base/Files.h"
#include "platform/base/NotificationCenter.h"
#include "platform/device/ProximitySensor.h"
#include "platform/media/SystemSoundPlayer.h"
#include "platform/media/testing/TestAudio.h"
#include "platform/media/testing/TestAudioClock.h"
#include "platform/media/WavFile.h"

namespace media {
namespace {

class AudioSessionTest : public testing::AudioClockTest {
protected:
    // Monitoring left on or sounds left registered would otherwise carry over into the next test.
    void TearDown() override {
        device::ProximitySensor::shared().reset();
        SystemSoundPlayer::shared().reset();
        AudioClockTest::TearDown();
    }
};

TEST_F(AudioSessionTest, CategoryAndOverrideDecideTheRoute) {
    auto& s = AudioSession::shared();
    int changes = 0;
    auto token = base::NotificationCenter::shared().observe(kAudioSessionRouteChangeNotification, nullptr,
                                                            [&](const base::Notification&) { ++changes; });
    EXPECT_EQ(s.currentRoute(), AudioRoute::Speaker);
    ASSERT_TRUE(s.setCategory(AudioCategory::PlayAndRecord));
    EXPECT_EQ(s.currentRoute(), AudioRoute::Receiver);
    ASSERT_TRUE(s.overrideOutputToSpeaker(true));
    EXPECT_EQ(s.currentRoute(), AudioRoute::Speaker);
    ASSERT_TRUE(s.setCategory(AudioCategory::Playback));  // still the speaker: no change
    ASSERT_TRUE(s.setCategory(AudioCategory::Record));
    EXPECT_EQ(s.currentRoute(), AudioRoute::NoOutput);
    // The three are speaker to receiver, receiver to speaker, and speaker to no output; the step
    // to Playback kept the speaker.
    EXPECT_EQ(changes, 3);

    s.setUnavailable(true);
    EXPECT_FALSE(s.setActive(true));
    EXPECT_FALSE(s.setCategory(AudioCategory::Playback));
    // A refused call returns before it changes anything, so the category is still Record.
    EXPECT_EQ(s.category(), AudioCategory::Record);
}

// Held to the ear, the sound goes to the earpiece: the proximity sensor reports,
// and the voice player switches the category, as the chat's player does.
TEST_F(AudioSessionTest, TheProximitySensorSwitchesTheRoute) {
    auto& sensor = device::ProximitySensor::shared();
    auto& s = AudioSession::shared();
    ASSERT_TRUE(s.setCategory(AudioCategory::Playback));
    std::vector<AudioRoute> routes;
    // The routes are compared below without running the main loop, so each report has to arrive
    // within the sensor call that causes it.
    auto token = base::NotificationCenter::shared().observe(
        device::kProximityStateDidChangeNotification, nullptr, [&](const base::Notification&) {
            (void)s.setCategory(sensor.proximityState() ? AudioCategory::PlayAndRecord : AudioCategory::Playback);
            routes.push_back(s.currentRoute());
        });
    sensor.setNear(true);  // not monitoring: the sensor says nothing
    EXPECT_FALSE(sensor.proximityState());
    sensor.setMonitoringEnabled(true);  // something already near: reported now
    sensor.setNear(true);               // no change
    sensor.setNear(false);
    sensor.setNear(true);
    // Switching monitoring off while near reports "not near", which gives the fourth route, the
    // speaker.
    sensor.setMonitoringEnabled(false);
    EXPECT_EQ(routes, (std::vector<AudioRoute>{AudioRoute::Receiver, AudioRoute::Speaker, AudioRoute::Receiver,
                                               AudioRoute::Speaker}));
}

TEST_F(AudioSessionTest, SystemSoundsPlayByNumberAndAreLogged) {
    auto& player = SystemSoundPlayer::shared();
    const auto file = dir_.path() / "sms-received.wav";
    ASSERT_TRUE(base::writeFileAtomic(file, WavFile::write(testing::tone(8000, 1, 880, 0.25))));
    // This file begins like a CAF but carries no sound. It and the missing file must be refused at
    // creation, before there is an id to play.
    ASSERT_TRUE(base::writeFileAtomic(dir_.path() / "bad.caf", "caff\0\1\0\0"));
    EXPECT_FALSE(player.createSystemSound(dir_.path() / "bad.caf"));
    EXPECT_FALSE(player.createSystemSound(dir_.path() / "absent.caf"));

    auto id = player.createSystemSound(file);
    ASSERT_TRUE(id);
    ASSERT_TRUE(AudioSession::shared().setCategory(AudioCategory::PlayAndRecord));
    // Without the override the route would be the receiver, so the logged speaker shows that the
    // player reads the session's actual route.
    ASSERT_TRUE(AudioSession::shared().overrideOutputToSpeaker(true));
    player.play(*id);
    // Long enough for the 0.25 s sound to end before its id is disposed.
    advance(1.0);
    player.dispose(*id);
    // Playing a disposed id must log nothing, hence the single entry expected below.
    player.play(*id);
    const auto played = player.played();
    ASSERT_EQ(played.size(), 1u);
    EXPECT_EQ(played[0].file, file);
    EXPECT_DOUBLE_EQ(played[0].duration, 0.25);
    // The logged time is that of the play() call, made before the clock moved, so it is kStart and
    // not a second later.
    EXPECT_DOUBLE_EQ(played[0].at, kStart);
    EXPECT_EQ(played[0].route, AudioRoute::Speaker);
}

}  // namespace
}  // namespace media
