/*
 * Records from a microphone into a CAF, WAV or headerless file, chosen by extension. record()
 * prepares the file if need be and starts a repeating timer; each tick runs pump(), which fetches
 * the frames due and hands them to write() for metering, conversion and storage. The header goes
 * out first with provisional sizes, which stop() fills in from framesWritten_. An open out_ marks
 * a prepared or paused recording, recording_ a running one. Delegate calls are posted to the main
 * run loop, so they never happen inside the call that caused them.
 */
#include "platform/media/AudioRecorder.h"

#include <cmath>
#include <system_error>

#include "platform/base/Clock.h"
#include "platform/base/Files.h"
#include "platform/base/Log.h"
#include "platform/base/RunLoop.h"
#include "platform/base/Timer.h"
#include "platform/media/AudioSession.h"
#include "platform/media/CafFile.h"
#include "platform/media/WavFile.h"

namespace media {

namespace {

// Seconds between pumps; at 8000 Hz a tick brings about 160 frames.
constexpr double kTick = 0.02;
// The lowest level reported, in dB, also given for digital silence and for channels that do not
// exist.
constexpr float kSilence = -160.0f;

enum class Container { Caf, Wav, Raw };

Container containerOf(const std::filesystem::path& file) {
    const std::string ext = file.extension().string();
    if (ext == ".caf") return Container::Caf;
    if (ext == ".wav") return Container::Wav;
    return Container::Raw;
}

// Level 1 is full scale: 1.0 gives 0 dB and 0.5 about -6. Zero is caught first because its
// logarithm is minus infinity.
float decibels(double level) {
    return level <= 0 ? kSilence : std::fmax(kSilence, static_cast<float>(20 * std::log10(level)));
}

}  // namespace

base::Result<std::shared_ptr<AudioRecorder>> AudioRecorder::create(std::filesystem::path file, Settings s) {
    if (s.channels < 1 || s.channels > 8 || (s.bitsPerSample != 8 && s.bitsPerSample != 16) || s.sampleRate < 1000 ||
        s.sampleRate > 192000)
        return base::fail("recording format not supported");
    return std::shared_ptr<AudioRecorder>(new AudioRecorder(std::move(file), s));
}

AudioRecorder::AudioRecorder(std::filesystem::path file, Settings settings)
    : file_(std::move(file)),
      settings_(settings),
      sumSquares_(settings.channels),
      peaks_(settings.channels),
      average_(settings.channels, kSilence),
      peak_(settings.channels, kSilence) {}

// Closes the file as it stands, with the header's provisional sizes and no word to the delegate;
// only stop() completes a recording.
AudioRecorder::~AudioRecorder() {
    if (timer_) timer_->invalidate();
    if (out_) std::fclose(out_);
}

bool AudioRecorder::prepareToRecord() {
    if (recording_) return true;
    // A paused recording still has its file open; opening it again would lose what was recorded.
    if (out_) return true;
    // The microphone comes before the file, so a device that will not open leaves an existing file
    // at this path untouched.
    auto source = Microphone::open(settings_.sampleRate, settings_.channels);
    if (!source) {
        LOG_WARN("the recorder cannot prepare: " << source.error().message);
        return false;
    }
    std::FILE* f = base::openPrivateStream(file_);
    if (!f) return false;
    std::string header;
    switch (containerOf(file_)) {
        case Container::Caf:
            header = CafFile::header(settings_.sampleRate, settings_.channels, settings_.bitsPerSample);
            break;
        case Container::Wav:
            header = WavFile::header(settings_.sampleRate, settings_.channels, settings_.bitsPerSample, 0);
            break;
        case Container::Raw:
            break;
    }
    // The flush brings a write error out now, while the half-made file can still be removed and
    // false returned.
    if (std::fwrite(header.data(), 1, header.size(), f) != header.size() || std::fflush(f) != 0) {
        std::fclose(f);
        std::error_code ec;
        std::filesystem::remove(file_, ec);
        return false;
    }
    out_ = f;
    source_ = std::move(*source);
    framesBefore_ = framesWritten_ = 0;
    return true;
}

bool AudioRecorder::record() {
    if (recording_) return true;
    if (AudioSession::shared().recordPermission() == RecordPermission::Denied) return false;
    if (!prepareToRecord()) return false;
    if (!source_) {  // resumed: the device closed while paused
        auto source = Microphone::open(settings_.sampleRate, settings_.channels);
        if (!source) {
            LOG_WARN("the recorder cannot resume: " << source.error().message);
            return false;
        }
        source_ = std::move(*source);
    }
    recording_ = true;
    startedAt_ = base::clock().now();
    // The timer holds the recorder weakly; a strong reference would keep it recording after its
    // owner let go.
    std::weak_ptr<AudioRecorder> weak = weak_from_this();
    timer_ = base::Timer::scheduled(kTick, true, [weak](base::Timer&) {
        if (auto self = weak.lock()) self->pump();
    });
    return true;
}

void AudioRecorder::pause() {
    if (!recording_) return;
    // Collects what is due up to this moment, before recording_ is cleared and pump() stops doing
    // anything.
    pump();
    // Resuming counts on from here: after 1.5 s at 8000 Hz this is 12000, and record() takes a new
    // start time, so the paused time adds no frames.
    framesBefore_ = framesWritten_;
    recording_ = false;
    // pump() may have ended in fail(), which already drops the timer and the source, so both are
    // tested before use.
    if (timer_) timer_->invalidate();
    timer_.reset();
    // A capture device is closed while paused: what it hears then is not recorded.
    if (source_ && source_->live()) source_.reset();
}

void AudioRecorder::pump() {
    if (!recording_ || !out_ || !source_) return;
    const int channels = settings_.channels;
    if (source_->live()) {
        // The device's pace: whatever it has captured since the last look.
        constexpr size_t kChunk = 4096;
        // Takes full chunks until a short one shows that the device is drained. A failed write()
        // has to end the loop before the next take(), because fail() has released source_ by then.
        size_t got = 0;
        do {
            buffer_.resize(kChunk * channels);
            got = source_->take(buffer_.data(), kChunk);
            buffer_.resize(got * channels);
        } while (got > 0 && write() && got == kChunk);
        return;
    }
    const double elapsed = std::fmax(0.0, base::clock().now() - startedAt_);
    // The total due is worked out from the start time and not tick by tick, so rounding errors do
    // not add up. The small addend keeps a product such as 159.9999999 from losing a frame to
    // floor.
    const auto due = framesBefore_ + static_cast<uint64_t>(std::floor(elapsed * settings_.sampleRate + 1e-6));
    if (due <= framesWritten_) return;
    const size_t frames = static_cast<size_t>(due - framesWritten_);
    buffer_.resize(frames * channels);
    source_->read(buffer_.data(), frames, settings_.sampleRate, channels);
    write();
}

bool AudioRecorder::write() {
    const int channels = settings_.channels;
    std::string data;
    data.reserve(buffer_.size() * 2);
    for (size_t i = 0; i < buffer_.size(); ++i) {
        const int16_t s = buffer_[i];
        // Samples are interleaved, so the index modulo the channel count is the channel.
        const int c = static_cast<int>(i % channels);
        sumSquares_[c] += static_cast<double>(s) * s;
        peaks_[c] = std::max(peaks_[c], std::abs(static_cast<int>(s)));
        if (settings_.bitsPerSample == 16) {
            bytes::putLe(data, static_cast<uint16_t>(s), 2);
        } else {
            // CAF keeps 8-bit samples signed, the other containers unsigned: -32768 is stored as
            // -128 in CAF and as 0 elsewhere, and silence as 0 or 128.
            data.push_back(static_cast<char>((s >> 8) + (containerOf(file_) == Container::Caf ? 0 : 128)));
        }
    }
    const size_t frames = buffer_.size() / channels;
    meterFrames_ += frames;
    if (std::fwrite(data.data(), 1, data.size(), out_) != data.size() || std::fflush(out_) != 0) {
        fail("cannot write the recording");
        return false;
    }
    // Counted only after the write and flush succeed, since the sizes in the finished header come
    // from this number.
    framesWritten_ += frames;
    return true;
}

// While recording, this pumps first, so the time includes frames due since the last tick and
// counts what is in the file. After stop() it is 0.
double AudioRecorder::currentTime() {
    if (!recording_) return out_ ? static_cast<double>(framesWritten_) / settings_.sampleRate : 0.0;
    pump();
    return static_cast<double>(framesWritten_) / settings_.sampleRate;
}

void AudioRecorder::stop() {
    // Makes a second stop() do nothing, so the delegate hears of the end once.
    if (!out_) return;
    pump();
    recording_ = false;
    if (timer_) timer_->invalidate();
    timer_.reset();
    const uint64_t dataBytes = framesWritten_ * settings_.channels * (settings_.bitsPerSample / 8);
    // Sizes that the header could only guess while recording.
    bool ok = true;
    // CAF needs just its data size patched, while the WAV header is rewritten whole at the same
    // length. A raw file has no sizes to fill in.
    if (containerOf(file_) == Container::Caf) {
        const std::string size = CafFile::dataSizeField(dataBytes);
        ok = std::fseek(out_, static_cast<long>(CafFile::kDataSizeOffset), SEEK_SET) == 0 &&
             std::fwrite(size.data(), 1, size.size(), out_) == size.size();
    } else if (containerOf(file_) == Container::Wav) {
        const std::string header = WavFile::header(settings_.sampleRate, settings_.channels, settings_.bitsPerSample,
                                                   static_cast<uint32_t>(dataBytes));
        ok = std::fseek(out_, 0, SEEK_SET) == 0 && std::fwrite(header.data(), 1, header.size(), out_) == header.size();
    }
    // fclose stands first so that the file is closed even when patching failed; it also flushes,
    // so its own failure counts against the recording.
    ok = std::fclose(out_) == 0 && ok;
    out_ = nullptr;
    source_.reset();
    framesWritten_ = framesBefore_ = 0;
    notify(ok, ok ? base::Error{} : base::Error{"cannot complete the recording's header"});
}

// Ends the recording after a write error. The file stays on disk with its provisional sizes until
// deleteRecording() or a new recording replaces it.
void AudioRecorder::fail(const std::string& why) {
    recording_ = false;
    if (timer_) timer_->invalidate();
    timer_.reset();
    closeFile();
    notify(false, base::Error{why});
}

void AudioRecorder::closeFile() {
    if (out_) std::fclose(out_);
    out_ = nullptr;
    source_.reset();
}

// Only weak references travel with the posted call: if the recorder or its delegate is gone when
// it runs, nobody is told. On failure the error comes first, then the finish.
void AudioRecorder::notify(bool finished, base::Error error) {
    std::weak_ptr<AudioRecorder> weak = weak_from_this();
    std::weak_ptr<AudioRecorderDelegate> delegate = delegate_;
    const bool failed = !error.message.empty();
    base::RunLoop::main().post([weak, delegate, finished, failed, error] {
        auto self = weak.lock();
        auto d = delegate.lock();
        if (!self || !d) return;
        if (failed) d->audioRecorderEncodeErrorDidOccur(*self, error);
        d->audioRecorderDidFinishRecording(*self, finished);
    });
}

bool AudioRecorder::deleteRecording() {
    if (recording_) return false;
    // A paused or merely prepared file is still open, so it is closed before removal. The result
    // is false when there was no file to remove.
    closeFile();
    std::error_code ec;
    return std::filesystem::remove(file_, ec);
}

void AudioRecorder::updateMeters() {
    if (!metering_) return;
    pump();
    // Without new frames the last levels stay, instead of dividing by zero.
    if (meterFrames_ == 0) return;
    for (int c = 0; c < settings_.channels; ++c) {
        // Root mean square over the frames since the last update, against 32768 as full scale: a
        // steady 16384 reads about -6 dB. The sums are then cleared, so each update covers its own
        // stretch of sound.
        average_[c] = decibels(std::sqrt(sumSquares_[c] / static_cast<double>(meterFrames_)) / 32768.0);
        peak_[c] = decibels(peaks_[c] / 32768.0);
        sumSquares_[c] = 0;
        peaks_[c] = 0;
    }
    meterFrames_ = 0;
}

float AudioRecorder::averagePowerForChannel(int channel) const {
    return metering_ && channel >= 0 && channel < settings_.channels ? average_[channel] : kSilence;
}

float AudioRecorder::peakPowerForChannel(int channel) const {
    return metering_ && channel >= 0 && channel < settings_.channels ? peak_[channel] : kSilence;
}

}  // namespace media
