/*
 * Runs the player on a test clock that moves only through advance(), so end times can be compared
 * exactly and no test waits. EndLog notes the clock time of every end report, and the tests read
 * both the player's state and that log.
 */
#include "platform/media/AudioPlayer.h"

#include <gtest/gtest.h>

#include "platform/base/Files.h"
#include "platform/media/AmrConverter.h"
#include "platform/media/testing/TestAudio.h"
#include "platform/media/testing/TestAudioClock.h"
#include "platform/media/WavFile.h"

namespace media {
namespace {

using testing::rawBytes;
using testing::tone;

struct EndLog : AudioPlayerDelegate {
    void audioPlayerDidFinishPlaying(AudioPlayer& p, bool ok) override {
        at.push_back(base::clock().now());
        EXPECT_TRUE(ok);
        // The player halts before it calls its delegate, so it already reads as stopped here.
        EXPECT_FALSE(p.isPlaying());
    }
    std::vector<double> at;
};

class AudioPlayerTest : public testing::AudioClockTest {
protected:
    std::shared_ptr<AudioPlayer> make(const std::string& bytes) {
        auto p = AudioPlayer::createWithData(bytes);
        EXPECT_TRUE(p) << (p ? "" : p.error().message);
        if (!p) return nullptr;
        (*p)->setDelegate(log_);
        return *p;
    }
    // The fixture owns the log because the player holds its delegate weakly; without this owner no
    // report would arrive.
    std::shared_ptr<EndLog> log_ = std::make_shared<EndLog>();
};

TEST_F(AudioPlayerTest, FinishesExactlyAtTheDurationOnTheClock) {
    auto p = make(WavFile::write(tone(8000, 1, 440, 1.5)));
    ASSERT_TRUE(p);
    EXPECT_DOUBLE_EQ(p->duration(), 1.5);
    ASSERT_TRUE(p->play());
    advance(1.25);
    EXPECT_TRUE(p->isPlaying());
    EXPECT_DOUBLE_EQ(p->currentTime(), 1.25);
    EXPECT_TRUE(log_->at.empty());
    advance(0.5);
    // The clock has moved to 1.75 s, yet the report bears the time at which the sound ended.
    EXPECT_EQ(log_->at, std::vector<double>{kStart + 1.5});
    EXPECT_FALSE(p->isPlaying());
    EXPECT_EQ(p->currentTime(), 0.0);
}

TEST_F(AudioPlayerTest, PauseKeepsThePlaceAndStopTellsNobody) {
    auto p = make(WavFile::write(tone(8000, 1, 440, 2.0)));
    ASSERT_TRUE(p->play());
    advance(0.5);
    p->pause();
    advance(10.0);
    EXPECT_DOUBLE_EQ(p->currentTime(), 0.5);
    ASSERT_TRUE(p->play());
    advance(1.5);
    // 0.5 s played, 10 s paused and the remaining 1.5 s played end at 12.0; the pause uses up none
    // of the sound.
    EXPECT_EQ(log_->at, std::vector<double>{kStart + 12.0});

    ASSERT_TRUE(p->play());
    advance(1.0);
    p->stop();
    advance(5.0);
    EXPECT_EQ(log_->at.size(), 1u);
    // The second run began at 0, since finishing rewinds, and stop() keeps the second that was
    // played.
    EXPECT_DOUBLE_EQ(p->currentTime(), 1.0);

    // A player let go while playing ends silently.
    ASSERT_TRUE(p->play());
    // This was the only owner, so the player is destroyed here; its timer holds it weakly and does
    // not keep it alive.
    p.reset();
    advance(5.0);
    EXPECT_EQ(log_->at.size(), 1u);
}

TEST_F(AudioPlayerTest, PlaysMp3WavAndAmrWithTheirDurations) {
    const std::string mp3 = testing::encodeVoiceAnswer(rawBytes(tone(44100, 2, 440, 2.0)));
    ASSERT_FALSE(mp3.empty());
    const std::string amr = *AmrConverter::encodeToAmr(rawBytes(tone(8000, 1, 440, 1.0)), 1, 16);
    // The extension is none that names a sound format; the kind has to come from the bytes.
    ASSERT_TRUE(base::writeFileAtomic(dir_.path() / "answer.cmaud", mp3));
    auto fromFile = AudioPlayer::createWithContentsOfFile(dir_.path() / "answer.cmaud");
    ASSERT_TRUE(fromFile);
    // MP3 codes in whole frames and adds padding, so its length is only near 2 s, while the AMR
    // below is exact: 8000 samples are 50 whole frames.
    EXPECT_NEAR((*fromFile)->duration(), 2.0, 0.1);
    auto voice = make(amr);
    ASSERT_TRUE(voice);
    EXPECT_DOUBLE_EQ(voice->duration(), 1.0);
    ASSERT_TRUE(voice->play());
    advance(1.0);
    EXPECT_EQ(log_->at, std::vector<double>{kStart + 1.0});
}

TEST_F(AudioPlayerTest, UnreadableSoundIsRefusedAtCreation) {
    EXPECT_FALSE(AudioPlayer::createWithData("not a sound at all"));
    EXPECT_FALSE(AudioPlayer::createWithData(""));
    EXPECT_FALSE(AudioPlayer::createWithContentsOfFile(dir_.path() / "absent.mp3"));
    // Empty but well-formed: made, but nothing to play.
    auto empty = AudioPlayer::createWithData(WavFile::header(8000, 1, 16, 0));
    ASSERT_TRUE(empty);
    EXPECT_FALSE((*empty)->play());
}

}  // namespace
}  // namespace media
