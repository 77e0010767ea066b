/*
 * Drives audio recorders from a tone fixture on a clock advanced by hand, so durations, byte
 * counts and meter levels can be checked against computed values. The fixture class builds
 * recorders in a temporary folder with one shared log as their delegate; tests then record,
 * advance, stop and read the file back through the CAF, WAV, AMR or MP3 code. Delegate calls
 * arrive through the main run loop, which must run before the log is read. Permission is checked
 * on the shared session, and the last test reads a microphone source without a recorder.
 */
#include "platform/media/AudioRecorder.h"

#include <gtest/gtest.h>

#include "platform/base/Files.h"
#include "platform/media/AmrConverter.h"
#include "platform/media/AudioDecoder.h"
#include "platform/media/CafFile.h"
#include "platform/media/testing/TestAudio.h"
#include "platform/media/testing/TestAudioClock.h"
#include "platform/media/WavFile.h"

namespace media {
namespace {

using testing::dominantFrequency;

struct FinishLog : AudioRecorderDelegate {
    void audioRecorderDidFinishRecording(AudioRecorder&, bool ok) override { finished.push_back(ok); }
    void audioRecorderEncodeErrorDidOccur(AudioRecorder&, const base::Error& e) override {
        errors.push_back(e.message);
    }
    std::vector<bool> finished;
    std::vector<std::string> errors;
};

class AudioRecorderTest : public testing::AudioClockTest {
protected:
    // The settings must be ones create() accepts, since the result is dereferenced right after the
    // check; tests of refused settings call create() directly.
    std::shared_ptr<AudioRecorder> make(const std::string& name, AudioRecorder::Settings s) {
        auto r = AudioRecorder::create(dir_.path() / name, s);
        EXPECT_TRUE(r);
        (*r)->setDelegate(log_);
        return *r;
    }
    // Owned by the fixture because the recorder holds its delegate weakly: a log owned by nobody
    // else would be gone before stop() could report to it.
    std::shared_ptr<FinishLog> log_ = std::make_shared<FinishLog>();
};

// Two seconds of a tone, recorded on the clock as each voice path records it, then
// encoded as each path sends it: AMR from the chat's CAF, MP3 from the homework's
// raw 44.1 kHz stereo file.
TEST_F(AudioRecorderTest, TwoSecondsOfToneEncodeToAmrAndMp3ThatDecodeBack) {
    useTone(440.0, -6.0);
    auto chat = make("tempAC.caf", {8000, 1, 16});
    // The extension is neither .caf nor .wav, so this file holds bare samples.
    auto homework = make("1700000000000.wmv", {44100, 2, 16});
    ASSERT_TRUE(chat->record());
    ASSERT_TRUE(homework->record());
    // Both recorders follow the same clock, so one advance gives each of them 2 s.
    advance(2.0);
    EXPECT_DOUBLE_EQ(chat->currentTime(), 2.0);
    chat->stop();
    homework->stop();
    EXPECT_TRUE(log_->finished.empty()) << "told only after stop() returned";
    // stop() only queues the delegate call; running the loop delivers one entry per recorder.
    base::RunLoop::main().runUntilIdle();
    EXPECT_EQ(log_->finished, (std::vector<bool>{true, true}));

    const std::string caf = *base::readFile(chat->url());
    // 2 s at 8000 frames/s, one channel of 2 bytes, is 32000 bytes after the header.
    ASSERT_EQ(caf.size(), CafFile::kHeaderSize + 2 * 16000);
    auto amr = AmrConverter::encodeToAmr(caf, 1, 16);
    ASSERT_TRUE(amr);
    auto fromAmr = AudioDecoder::decode(*AmrConverter::decodeToWav(*amr));
    ASSERT_TRUE(fromAmr);
    // AMR codes sound in 20 ms frames, so the tolerance leaves room for one frame more or less.
    EXPECT_NEAR(fromAmr->duration(), 2.0, 0.03);
    EXPECT_NEAR(dominantFrequency(*fromAmr), 440, 22);

    const std::string pcm = *base::readFile(homework->url());
    // 2 s x 44100 frames x 4 bytes (two channels of 2 bytes) is 352800 bytes.
    ASSERT_EQ(pcm.size(), 2u * 44100 * 4) << "raw samples, no header";
    auto fromMp3 = AudioDecoder::decode(testing::encodeVoiceAnswer(pcm));
    ASSERT_TRUE(fromMp3);
    // MP3 encoders add delay and pad to whole frames, so the length is held more loosely than for
    // AMR.
    EXPECT_NEAR(fromMp3->duration(), 2.0, 0.1);
    EXPECT_NEAR(dominantFrequency(*fromMp3), 440, 22);
}

TEST_F(AudioRecorderTest, TheFileGrowsWhileRecordingAndPausesKeepTime) {
    auto r = make("grow.caf", {8000, 1, 16});
    ASSERT_TRUE(r->record());
    advance(0.5);
    // A reader before stop sees the samples so far under the "to the end" size.
    auto sofar = CafFile::read(*base::readFile(r->url()));
    ASSERT_TRUE(sofar);
    // The file is read without asking the recorder for its time first, so it may lag by one 20 ms
    // timer tick.
    EXPECT_NEAR(sofar->duration(), 0.5, 0.021);
    r->pause();
    // Time passing during a pause must not count: the recorder stays at 0.5 s, not 3.5 s.
    advance(3.0);
    EXPECT_DOUBLE_EQ(r->currentTime(), 0.5);
    // Resuming continues the same file, which is why its final length is 0.5 + 0.25 = 0.75 s.
    ASSERT_TRUE(r->record());
    advance(0.25);
    EXPECT_DOUBLE_EQ(r->currentTime(), 0.75);
    r->stop();
    EXPECT_EQ(r->currentTime(), 0.0);
    // currentTime() is 0 once stopped, so the total length has to come from the file.
    auto all = CafFile::read(*base::readFile(r->url()));
    ASSERT_TRUE(all);
    EXPECT_DOUBLE_EQ(all->duration(), 0.75);
    EXPECT_TRUE(r->deleteRecording());
    EXPECT_FALSE(base::exists(r->url()));
}

TEST_F(AudioRecorderTest, WavRecordingsGetTheirSizesAtStop) {
    auto r = make("voice.wav", {16000, 2, 16});
    ASSERT_TRUE(r->record());
    advance(0.3);
    r->stop();
    // Read only after stop(), which fills in the header's sizes; 0.3 s at 16000 Hz is 4800 frames.
    auto wav = WavFile::read(*base::readFile(r->url()));
    ASSERT_TRUE(wav) << wav.error().message;
    EXPECT_EQ(wav->channels, 2);
    EXPECT_DOUBLE_EQ(wav->duration(), 0.3);
}

TEST_F(AudioRecorderTest, MetersFollowTheLevelOfWhatWasRecorded) {
    // For a sine the average is the peak level minus 3.01 dB, so -20 gives -23.01. At -200 dB the
    // amplitude is far below one 16-bit step, so the samples are 0 and both meters rest on their
    // -160 floor.
    struct Case {
        double db;
        float average, peak;
    } cases[] = {
        {0.0, -3.01f, 0.0f},  // full-scale sine: RMS 3 dB under its peak
        {-20.0, -23.01f, -20.0f},
        {-200.0, -160.0f, -160.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.db);
        useTone(1000.0, c.db);
        auto r = make("meter.caf", {8000, 1, 16});
        r->setMeteringEnabled(true);
        ASSERT_TRUE(r->record());
        // 0.1 s at 8000 Hz is 800 frames, exactly 100 cycles of the 1000 Hz tone, so no partial
        // cycle skews the RMS.
        advance(0.1);
        r->updateMeters();
        EXPECT_NEAR(r->averagePowerForChannel(0), c.average, 0.1);
        EXPECT_NEAR(r->peakPowerForChannel(0), c.peak, 0.1);
        r->stop();
    }
}

TEST_F(AudioRecorderTest, PermissionGrantedDeniedOrAnsweredLater) {
    auto& session = AudioSession::shared();
    // Not yet asked, where no question shows (the desktop): the run's answer decides
    // before the first request returns, a grant or a refusal.
    std::vector<bool> answers;
    for (bool answer : {true, false}) {
        session.reset();
        // Must follow reset(), which puts the granting answer back and would undo a refusal set
        // earlier.
        session.setPromptAnswer(answer);
        answers.clear();
        session.requestRecordPermission([&](bool granted) { answers.push_back(granted); });
        EXPECT_EQ(answers, std::vector<bool>{answer});
        EXPECT_FALSE(session.promptShowing());
        EXPECT_EQ(session.recordPermission(), answer ? RecordPermission::Granted : RecordPermission::Denied);
    }
    // Decided: answered before the request returns.
    session.reset();
    answers.clear();
    // The reset cleared the refusal left by the loop, so this request is granted by the default
    // answer and the next one finds the permission already decided.
    session.requestRecordPermission([&](bool granted) { answers.push_back(granted); });
    session.requestRecordPermission([&](bool granted) { answers.push_back(granted); });
    EXPECT_EQ(answers, (std::vector<bool>{true, true}));

    // A phone's question: a user who takes time and then refuses; both waiting
    // requests hear it.
    session.reset();
    session.setPromptAnswer(std::nullopt);
    answers.clear();
    session.requestRecordPermission([&](bool granted) { answers.push_back(granted); });
    session.requestRecordPermission([&](bool granted) { answers.push_back(granted); });
    // Running the loop here shows that nothing was queued for the callbacks while the question is
    // still open.
    base::RunLoop::main().runUntilIdle();
    EXPECT_TRUE(answers.empty());
    // Answering only posts the callbacks, so the loop must run again before they are counted.
    session.answerPrompt(false);
    base::RunLoop::main().runUntilIdle();
    EXPECT_EQ(answers, (std::vector<bool>{false, false}));
    EXPECT_EQ(session.recordPermission(), RecordPermission::Denied);

    // Denied: nothing records and no file is made.
    auto r = make("denied.caf", {8000, 1, 16});
    // The refusal given above is still in force, and it is what stops this recorder.
    EXPECT_FALSE(r->record());
    EXPECT_FALSE(r->isRecording());
    EXPECT_FALSE(base::exists(r->url()));
}

TEST_F(AudioRecorderTest, NoMicrophoneOrNoFolderMeansNoRecording) {
    // 24 bits is refused because only 8 and 16 are recorded, and the next call because it has no
    // channels.
    EXPECT_FALSE(AudioRecorder::create(dir_.path() / "x.caf", {8000, 1, 24}));
    EXPECT_FALSE(AudioRecorder::create(dir_.path() / "x.caf", {8000, 0, 16}));
    // The subfolder does not exist. Creating the recorder still succeeds, as the file is first
    // opened when record() prepares.
    auto noFolder = make("missing/x.caf", {8000, 1, 16});
    EXPECT_FALSE(noFolder->record());
    // A factory that returns null stands for a machine without a microphone; preparing must then
    // fail and leave no file behind.
    Microphone::setSource([] { return std::unique_ptr<AudioSource>(); });
    auto noMic = make("nomic.caf", {8000, 1, 16});
    EXPECT_FALSE(noMic->prepareToRecord());
    EXPECT_FALSE(base::exists(noMic->url()));
}

TEST(MicrophoneTest, ConfiguredSources) {
    base::TestDir dir;
    const std::string wavPath = (dir.path() / "mic.wav").string();
    // 0.2 s of 500 Hz is 100 whole cycles, so the end of the file joins its start smoothly when
    // looped.
    ASSERT_TRUE(base::writeFileAtomic(wavPath, WavFile::write(testing::tone(16000, 1, 500, 0.2))));
    for (const std::string& spec : std::vector<std::string>{"tone:1000", "tone:300:-6", "silence", wavPath})
        EXPECT_TRUE(Microphone::fromSpec(spec)) << spec;
    for (const std::string& spec : std::vector<std::string>{"none", "tone:0", (dir.path() / "absent.wav").string()})
        EXPECT_FALSE(Microphone::fromSpec(spec)) << spec;

    // A WAV at another rate and channel count is looped, converted to what is asked.
    auto loop = Microphone::fromSpec(wavPath);
    PcmAudio got;
    got.sampleRate = 8000;
    got.channels = 2;
    // The buffer needs frames times channels, 16000 samples for 8000 stereo frames.
    got.samples.resize(8000 * 2);  // 1 s: five passes over the 0.2 s file
    (*loop)->read(got.samples.data(), 8000, 8000, 2);
    EXPECT_NEAR(dominantFrequency(got), 500, 10);
    // Frame 1234 has its left sample at index 2468 and its right at 2469; a mono source must give
    // both the same value.
    EXPECT_EQ(got.samples[2 * 1234], got.samples[2 * 1234 + 1]);
}

}  // namespace
}  // namespace media
