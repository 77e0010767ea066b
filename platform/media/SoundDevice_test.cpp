// The players and the recorder on a sound device: SDL's disk driver writes what is
// played to a file and captures from another, in real time.
#include <gtest/gtest.h>

#include "platform/base/ProcessThreads.h"
#include "platform/media/AmrConverter.h"
#include "platform/media/AudioDecoder.h"
#include "platform/media/AudioPlayer.h"
#include "platform/media/AudioRecorder.h"
#include "platform/media/SystemSoundPlayer.h"
#include "platform/media/WavFile.h"
#include "platform/media/testing/DiskAudio.h"
#include "platform/media/testing/TestAudio.h"

namespace media {
namespace {

using testing::bestCorrelation;
using testing::sounding;
using testing::sweep;

// Adds nothing of its own: waiting, the captured output and the input file come from
// DiskAudioTest. It exists so that these tests run under their own name.
class SoundDeviceTest : public testing::DiskAudioTest {};

// Notes how often the end was reported and which time the player gave at that moment. The -1
// cannot be mistaken for a real position.
struct Finish : AudioPlayerDelegate {
    int calls = 0;
    double timeAtEnd = -1;
    void audioPlayerDidFinishPlaying(AudioPlayer& p, bool) override {
        ++calls;
        timeAtEnd = p.currentTime();
    }
};

// A voice message (AMR) as the chat receives it.
std::filesystem::path writeVoiceMessage(const std::filesystem::path& dir, double seconds) {
    // Makes 8000 Hz mono 16-bit samples, the form narrowband AMR works on. The checks are EXPECT
    // because ASSERT cannot be used in a function that returns a value; after a failed encoding an
    // empty file is written instead of reading a missing result.
    const auto path = dir / "voice.amr";
    auto amr = AmrConverter::encodeToAmr(testing::rawBytes(sweep(8000, seconds, 200, 1800)), 1, 16);
    EXPECT_TRUE(amr);
    EXPECT_TRUE(base::writeFileAtomic(path, amr ? *amr : std::string()));
    return path;
}

TEST_F(SoundDeviceTest, AVoiceMessageIsHeardAsItsDecodedSamplesAndEndsWithTheDevice) {
    auto player = AudioPlayer::createWithContentsOfFile(writeVoiceMessage(dir_.path(), 0.8));
    ASSERT_TRUE(player);
    auto p = *player;
    auto finish = std::make_shared<Finish>();
    p->setDelegate(finish);
    // Counted before play(), so that an equal count afterwards shows that the device's thread has
    // ended.
    const auto threadsBefore = base::processThreads().size();
    ASSERT_TRUE(p->play());
    ASSERT_TRUE(p->isHeard());
    ASSERT_TRUE(waitFor([&] { return finish->calls > 0; }));
    EXPECT_EQ(finish->calls, 1);
    EXPECT_NEAR(finish->timeAtEnd, 0.0, 1e-9);  // back to the start
    EXPECT_FALSE(p->isPlaying());
    EXPECT_FALSE(p->isHeard());  // the device is closed with the end
    EXPECT_EQ(base::processThreads().size(), threadsBefore);

    // AMR loses detail, so the output is compared with the player's decoded samples and not with
    // the sweep that was encoded.
    const PcmAudio& decoded = p->audio();
    const auto want = sounding(decoded);
    const auto got = sounding(playedAudio(decoded.sampleRate, decoded.channels));
    EXPECT_NEAR(static_cast<double>(got.size()) / decoded.sampleRate,
                static_cast<double>(want.size()) / decoded.sampleRate, 0.05);
    EXPECT_GT(bestCorrelation(want, got, decoded.sampleRate / 50), 0.95);
}

// The message lasts 3 seconds and is interrupted soon after 0.3, so plenty is left that a device
// still open would go on writing.
TEST_F(SoundDeviceTest, APausedOrLeftPlayerWritesNothingMore) {
    const auto file = writeVoiceMessage(dir_.path(), 3.0);
    const auto threadsBefore = base::processThreads().size();
    for (const bool leave : {false, true}) {
        SCOPED_TRACE(leave ? "left" : "paused");
        auto p = *AudioPlayer::createWithContentsOfFile(file);
        ASSERT_TRUE(p->play());
        ASSERT_TRUE(waitFor([&] { return p->currentTime() > 0.3; }));
        if (leave)
            p.reset();
        else
            p->pause();
        // Read right after pausing or leaving, with no wait between, so any later growth is a
        // write that came too late.
        const auto written = playedBytes();
        EXPECT_EQ(base::processThreads().size(), threadsBefore);  // the device's thread is gone
        // The device would write a buffer every 16 ms were it open.
        base::RunLoop::main().runUntil([] { return false; }, 0.2);
        // Those 0.2 seconds would have held about 12 buffers (0.2 / 0.016 = 12.5).
        EXPECT_EQ(playedBytes(), written);
        // After leaving, `p` is empty and has no position to check. A paused player keeps its
        // place, unlike one that reached the end and went back to 0.
        if (p) {
            const double at = p->currentTime();
            EXPECT_GT(at, 0.3);
            EXPECT_LT(at, 1.5);
            EXPECT_FALSE(p->isPlaying());
        }
    }
}

TEST_F(SoundDeviceTest, ASystemSoundIsHeardAndItsDeviceClosesAtItsEnd) {
    const auto file = dir_.path() / "ding.wav";
    const PcmAudio ding = sweep(22050, 0.3, 600, 2400);
    ASSERT_TRUE(base::writeFileAtomic(file, WavFile::write(ding)));
    auto& sounds = SystemSoundPlayer::shared();
    // The player is shared by the process, so it is cleared before the test and again after it.
    sounds.reset();
    auto id = sounds.createSystemSound(file);
    ASSERT_TRUE(id);
    const auto threadsBefore = base::processThreads().size();
    sounds.play(*id);
    const auto want = sounding(ding);
    // Nothing reports the end of a system sound here, so the written output is watched until it is
    // as long as the sound. The device may close a little later, hence the second wait.
    ASSERT_TRUE(waitFor([&] { return sounding(playedAudio(22050, 1)).size() >= want.size(); }));
    ASSERT_TRUE(waitFor([&] { return base::processThreads().size() == threadsBefore; }));
    EXPECT_GT(bestCorrelation(want, sounding(playedAudio(22050, 1)), 441), 0.95);
    sounds.reset();
}

TEST_F(SoundDeviceTest, ARecordingFromTheCaptureDeviceIsWhatItHeardAndItsMeterFollows) {
    // Her voice: quiet for half a second, then loud.
    PcmAudio voice = sweep(8000, 1.0, 300, 1500, 0.9);
    // 4000 samples at 8000 Hz are the first half second; dividing by 100 makes them 40 dB quieter,
    // which the meter checks below rely on.
    for (size_t i = 0; i < 4000; ++i) voice.samples[i] = static_cast<int16_t>(voice.samples[i] / 100);
    ASSERT_TRUE(base::writeFileAtomic(heard(), testing::rawBytes(voice)));

    auto recorder = *AudioRecorder::create(dir_.path() / "answer.wav", {8000, 1, 16});
    recorder->setMeteringEnabled(true);
    ASSERT_TRUE(recorder->record());
    std::vector<float> levels;
    // The meters are refreshed before each reading. Waiting until 1.2 seconds leaves time for the
    // whole 1.0 second of voice to be captured.
    ASSERT_TRUE(waitFor([&] {
        recorder->updateMeters();
        levels.push_back(recorder->averagePowerForChannel(0));
        return recorder->currentTime() >= 1.2;
    }));
    recorder->stop();

    auto recorded = AudioDecoder::decodeFile(dir_.path() / "answer.wav");
    ASSERT_TRUE(recorded);
    EXPECT_EQ(recorded->sampleRate, 8000);
    EXPECT_EQ(recorded->channels, 1);
    EXPECT_GT(bestCorrelation(sounding(voice), sounding(*recorded), 800), 0.9);
    // The meter saw the quiet half and the loud one.
    EXPECT_TRUE(std::any_of(levels.begin(), levels.end(), [](float db) { return db > -60 && db < -30; }));
    EXPECT_TRUE(std::any_of(levels.begin(), levels.end(), [](float db) { return db > -10; }));
}

TEST_F(SoundDeviceTest, WithoutACaptureDeviceTheRecorderCannotPrepare) {
    ::setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    // Creating the recorder succeeds without a device; the failure shows when it is prepared or
    // started.
    auto recorder = *AudioRecorder::create(dir_.path() / "answer.wav", {8000, 1, 16});
    EXPECT_FALSE(recorder->prepareToRecord());
    EXPECT_FALSE(recorder->record());
    // And a player with no device plays on the clock.
    auto p = *AudioPlayer::createWithData(WavFile::write(sweep(8000, 0.2, 300, 600)));
    // play() reports success although nothing is heard, so its result does not tell whether there
    // is a device; isHeard() does.
    EXPECT_TRUE(p->play());
    EXPECT_FALSE(p->isHeard());
    p->stop();
}

}  // namespace
}  // namespace media
