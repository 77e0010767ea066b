/*
 * Records a voice to a file and turns it into an MP3 while it grows. The main thread drives the
 * recorder, the overlay and the tick, while encodeRecording runs as a session job that follows the
 * file and polls two atomic flags. Its result has three outcomes, saved, failed or discarded, and
 * the first two reach the delegate through report. setRecoder has to come before startRecord;
 * after that stopRecord keeps the recording and touchOut drops it.
 */
#include "homework/Recoder.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "frame/AppNames.h"
#include "homework/RecoderShowView.h"
#include "frame/Session.h"
#include "platform/base/Files.h"
#include "platform/base/Log.h"
#include "platform/base/Timer.h"
#include "platform/base/UserDefaults.h"
#include "platform/media/AudioSession.h"
#include "platform/media/Mp3Encoder.h"
#include "platform/media/WavFile.h"

namespace homework {

namespace fs = std::filesystem;

namespace {

constexpr double kTick = 0.1;
constexpr int kSampleRate = 44100, kChannels = 2, kBitsPerSample = 16;
// 2 channels * 16 bits / 8 = 4 bytes for one stereo frame.
constexpr size_t kFrameBytes = kChannels * kBitsPerSample / 8;
// With a limit of 60 the remaining time shows from second 54.
constexpr int kCountdown = 6;
const char* const kSpeakHint = "手指上滑,取消发送";
const char* const kEncodingHint = "转码中,请稍后";

// The recording as the recorder writes it, followed from its first byte.
class FileReader : public RecordingReader {
public:
    // Takes over the file and closes it at the end; it must not be null, which the open hook
    // checks first.
    explicit FileReader(std::FILE* file) : file_(file) {}
    ~FileReader() override { std::fclose(file_); }
    // Asks the open file for its length each time, so growth is seen. A failed query gives 0,
    // which the encoder takes as nothing new to read.
    uint64_t size() override {
        struct stat st {};
        return fstat(fileno(file_), &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
    }
    size_t read(char* into, size_t count) override {
        const size_t got = std::fread(into, 1, count, file_);
        std::clearerr(file_);  // the end of a growing file is no end
        return got;
    }

private:
    std::FILE* file_;
};

}  // namespace

Recoder::EncoderHooks Recoder::fileHooks() {
    EncoderHooks hooks;
    hooks.open = [](const fs::path& path) -> std::unique_ptr<RecordingReader> {
        std::FILE* file = std::fopen(path.c_str(), "rb");
        if (!file) return nullptr;
        return std::make_unique<FileReader>(file);
    };
    // Also the longest pause, roughly, before the encoder notices that the recording was stopped.
    hooks.sleep = [] { std::this_thread::sleep_for(std::chrono::milliseconds(100)); };
    return hooks;
}

Recoder::Recoder(frame::Session& session)
    : session_(session),
      voiceView_(RecoderShowView::shareRecoderView()),
      recoderLongTime_(storedTimeLimit()),
      hooks_(fileHooks()) {}

Recoder::~Recoder() {
    if (timer_) timer_->invalidate();
}

// atoi takes the leading whole number, so a stored "90" gives 90; without a stored value it is 120
// * 0.5 = 60.
int Recoder::storedTimeLimit() {
    const auto stored = base::UserDefaults::standard().string(frame::defaultsKey::kAudioTime);
    if (stored) return static_cast<int>(std::atoi(stored->c_str()));
    return static_cast<int>(120 * 0.5);
}

// -42 dB gives 0.58, which is below 0.6 and so level 2; -3 dB gives 0.97, past the last step, and
// so level 10. Anything quieter than about -45 dB is level 1.
int Recoder::levelForPower(float decibels) {
    const float value = (decibels + 100.0f) * 0.01f;
    const float steps[] = {0.55f, 0.6f, 0.65f, 0.7f, 0.75f, 0.8f, 0.85f, 0.9f, 0.95f};
    for (int i = 0; i < 9; ++i)
        if (value < steps[i]) return i + 1;
    return 10;
}

// Needs a shared_ptr owner already, since the recorder gets a weak pointer to this object. If no
// recorder can be made, prepared_ is not set here and startRecord skips the recording.
void Recoder::setRecoder(fs::path recording, fs::path mp3) {
    recorderPath_ = std::move(recording);
    mp3Path_ = std::move(mp3);
    auto& session = media::AudioSession::shared();
    (void)session.setCategory(media::AudioCategory::PlayAndRecord);
    (void)session.setActive(true);
    media::AudioRecorder::Settings settings;
    settings.sampleRate = kSampleRate;
    settings.channels = kChannels;
    settings.bitsPerSample = kBitsPerSample;
    (void)base::makeFolders(recorderPath_.parent_path());
    auto made = media::AudioRecorder::create(recorderPath_, settings);
    if (!made) return;
    recorder_ = *made;
    recorder_->setDelegate(std::weak_ptr<media::AudioRecorderDelegate>(shared_from_this()));
    prepared_ = recorder_->prepareToRecord();
    // detectionVoice reads the average power on each tick, which needs metering switched on.
    recorder_->setMeteringEnabled(true);
}

void Recoder::startRecord() {
    if (recorder_ && prepared_) {
        auto& session = media::AudioSession::shared();
        (void)session.setCategory(media::AudioCategory::Record);
        (void)session.setActive(true);
        if (recorder_->record()) {
            auto self = shared_from_this();
            // The job lasts as long as the recording, as the encoder returns only after
            // setToStopped_ is set. It is queued only once record() has succeeded.
            session_->dispatch([self]() mutable {
                const auto saved = self->encodeRecording();
                // The recorder and the timer belong to the main thread: so does the last release.
                return frame::Session::Outcome{.then = [last = std::move(self), saved] {
                    if (saved) last->report(*saved);
                }};
            });
        } else {
            prepared_ = false;
        }
    }
    voiceView_->show();
    voiceView_->setTitleString(kSpeakHint, gfx::Color::clear());
    // The overlay is the session's: should it end while the parent records, the
    // recording is let go unsaved (its parent is gone) and the overlay with it.
    std::weak_ptr<Recoder> weak = weak_from_this();
    shown_ = session_->show([weak] {
        if (auto self = weak.lock()) self->touchOut();
    });
    startTimer();
    seconds_ = 0;
}

// The overlay stays up with the encoding hint; hideview takes it down.
void Recoder::stopRecord() {
    voiceView_->setTitleString(kEncodingHint, gfx::Color::clear());
    // The recorder stops first, so the file is complete when the encoder sees the flag.
    if (recorder_) recorder_->stop();
    // The save flag must be set before the stop flag: the encoder leaves its loops on the stop
    // flag and then reads the save flag, so the other order could discard a wanted recording.
    isSaveMP3File_ = true;
    setToStopped_ = true;
    stopTimer();
}

void Recoder::touchOut() {
    shown_.release();
    voiceView_->hide();
    // Cleared before the stop flag is set, so the encoder that wakes up finds nothing to save and
    // the delegate hears neither success nor failure.
    isSaveMP3File_ = false;
    setToStopped_ = true;
    if (recorder_) {
        recorder_->stop();
        recorder_->deleteRecording();
    }
    stopTimer();
}

// Stops only the tick and changes the overlay. The recorder and the encoder go on, so reRecorde
// can pick up again.
void Recoder::cancleRecord() {
    stopTimer();
    voiceView_->setBackimage();
}

// The counted seconds continue from where cancleRecord left them; they are not reset here.
void Recoder::reRecorde() {
    voiceView_->setTitleString(kSpeakHint, gfx::Color::clear());
    startTimer();
}

// Touches only the overlay, neither the recording nor the flags.
void Recoder::hideview() {
    shown_.release();
    voiceView_->hide();
}

double Recoder::currentTime() const { return recorder_ ? recorder_->currentTime() : 0.0; }

void Recoder::startTimer() {
    // Two running ticks would count the seconds twice as fast, so an earlier one ends first.
    stopTimer();
    // The tick does not keep the recording alive; if the object is gone, the timer ends itself.
    std::weak_ptr<Recoder> weak = weak_from_this();
    timer_ = session_->schedule(kTick, true, [weak](base::Timer& timer) {
        if (auto self = weak.lock()) {
            self->detectionVoice();
        } else {
            timer.invalidate();
        }
    });
}

void Recoder::stopTimer() {
    if (timer_) timer_->invalidate();
    timer_.reset();
}

void Recoder::detectionVoice() {
    auto keep = shared_from_this();  // the delegate may let this recording go
    if (recorder_) recorder_->updateMeters();
    // Ten ticks of 0.1 s make a second, so seconds_ reaches 54 at tick 540.
    if (++ticks_ % 10 == 0) ++seconds_;
    if (seconds_ >= recoderLongTime_ - kCountdown) {
        voiceView_->setRemainTime(seconds_, recoderLongTime_);
    } else {
        voiceView_->hiddenRemainTime();
    }
    // Holds on later ticks too, so the delegate is called again on each one until the tick is
    // stopped, as stopRecord does.
    if (seconds_ >= recoderLongTime_) {
        voiceView_->hiddenRemainTime();
        if (auto d = delegate_.lock()) d->recoderTimeOut();
    }
    // Without a recorder the power counts as -160 dB, which gives level 1.
    const float power = recorder_ ? recorder_->averagePowerForChannel(0) : -160.0f;
    voiceView_->setProgress(levelForPower(power));
}

// Blocks the calling thread until the recording has been stopped.
void Recoder::toMp3() {
    if (const auto saved = encodeRecording()) report(*saved);
}

// Works in two phases: whole blocks while the recording grows, then the tail once it has stopped.
// An empty result means the recording was thrown away, false that a wanted save failed.
std::optional<bool> Recoder::encodeRecording() {
    auto encoder = media::Mp3Encoder::create(media::Mp3Encoder::Settings::voiceAnswer());
    std::unique_ptr<RecordingReader> reader;
    if (encoder) {
        reader = hooks_.open(recorderPath_);
    } else {
        LOG_INFO("homework: the MP3 encoder could not start: " + encoder.error().message);
    }
    std::string mp3;
    bool encoded = false;
    const bool opened = reader != nullptr;
    if (reader) {
        std::string block(kBlock, '\0');
        uint64_t position = 0;
        // A block the encoder refuses is skipped; the next one goes on.
        auto encodeNext = [&](size_t count) {
            const size_t got = reader->read(block.data(), count);
            // Moves on even when the encoder refuses the block, so position stays in step with the
            // reader.
            position += got;
            if (got > 0 && (*encoder)->encodeInterleavedBlock(std::string_view(block.data(), got), mp3)) encoded = true;
            return got;
        };
        for (;;) {
            // Capping position at the reported size makes the unsigned difference 0, not a huge
            // number, when the size comes back smaller than what was read.
            const uint64_t available = reader->size() - std::min(position, reader->size());
            // Waits for more than a full block. Of 2500 bytes it takes 1024 twice and leaves 452
            // for the tail loop.
            if (available > kBlock) {
                if (encodeNext(kBlock) == 0) break;
            } else if (setToStopped_) {
                break;
            } else {
                hooks_.sleep();
            }
        }
        // Loops because more sound may have arrived between the last size check and the stop flag,
        // so the tail can be longer than one block.
        for (;;) {
            const uint64_t available = reader->size() - std::min(position, reader->size());
            if (available == 0 || encodeNext(static_cast<size_t>(std::min<uint64_t>(available, kBlock))) == 0) break;
        }
        // A failed flush fails the whole save, even if earlier blocks were encoded.
        if (!(*encoder)->flush(mp3)) encoded = false;
        // Closes the recording before it is removed below.
        reader.reset();
    } else {
        // Nothing to encode; wait for the end of the recording so that a save asked
        // for later still hears that it failed.
        while (!setToStopped_) hooks_.sleep();
    }
    // Read only after the stop flag was seen, which is why both setters write this flag first.
    // Deleting a discarded recording is touchOut's part.
    if (!isSaveMP3File_) return std::nullopt;
    const bool saved = encoded && !mp3.empty() && base::writeFileAtomic(mp3Path_, mp3);
    if (!saved)
        LOG_INFO("homework: a voice answer could not be encoded" << (encoder && !opened ? " (unreadable)" : ""));
    // Nothing reads the recording once its MP3 is made.
    (void)base::removeAll(recorderPath_);
    return saved;
}

// Works as a toggle: a call during playback stops it and returns false, and the next call loads
// the file again from the start.
bool Recoder::playRecordSound() {
    if (avPlay_ && avPlay_->isPlaying()) {
        avPlay_->stop();
        avPlay_.reset();
        return false;
    }
    auto& session = media::AudioSession::shared();
    (void)session.setCategory(media::AudioCategory::Playback);
    (void)session.setActive(true);
    // The recording is bare samples: the player reads them behind a WAV header.
    auto pcm = base::readFile(recorderPath_);
    if (!pcm) return false;
    // Cuts an unfinished frame off the end: 10 bytes become 10 / 4 * 4 = 8.
    pcm->resize(pcm->size() / kFrameBytes * kFrameBytes);
    auto player = media::AudioPlayer::createWithData(
        media::WavFile::header(kSampleRate, kChannels, kBitsPerSample, static_cast<uint32_t>(pcm->size())) + *pcm);
    if (!player) return false;
    // Kept in the member so that the player outlives this call and the next call can find and stop
    // it.
    avPlay_ = *player;
    avPlay_->setVolume(1.0f);
    return avPlay_->play();
}

// The old MP3 goes first, so a failure further on cannot leave it looking like the new result. The
// raw recording is kept, unlike after encodeRecording.
bool Recoder::audio_PCMtoMP3() {
    (void)base::removeAll(mp3Path_);
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> pcm(std::fopen(recorderPath_.c_str(), "rb"), &std::fclose);
    if (!pcm) return false;
    auto encoder = media::Mp3Encoder::create(media::Mp3Encoder::Settings::wholeRecording());
    if (!encoder) return false;
    // 8192 frames of 4 bytes make a block of 32768 bytes.
    std::string block(8192 * kFrameBytes, '\0'), mp3;
    while (const size_t got = std::fread(block.data(), 1, block.size(), pcm.get())) {
        if (!(*encoder)->encodeStereoFrames(std::string_view(block.data(), got), mp3)) return false;
    }
    // fread returns 0 both at the end and on an error, so ferror tells a cut-off read from a
    // complete one before anything is written.
    if (std::ferror(pcm.get()) || !(*encoder)->flush(mp3)) return false;
    pcm.reset();
    return base::writeFileAtomic(mp3Path_, mp3).ok();
}

// If the delegate is gone, the result is dropped.
void Recoder::report(bool saved) {
    if (auto d = delegate_.lock()) saved ? d->SaveFileDone() : d->SaveFileFailed();
}

}  // namespace homework
