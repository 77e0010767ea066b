/*
 * Makes the sound sources that recordings read from. Opening tries an installed factory first,
 * then the configured text, which leads either to the capture device or to a fixture. The tone and
 * the loop produce as many frames as a reader asks for and remember their position, so consecutive
 * reads join without a break. The device source hands on what was captured and can run short.
 */
#include "platform/media/Microphone.h"

#include <cmath>
#include <algorithm>
#include <cstdlib>
#include <mutex>

#include "platform/base/Config.h"
#include "platform/media/AudioDecoder.h"

namespace media {

namespace {

std::mutex gMutex;
Microphone::Factory gFactory;  // guarded by gMutex

// The bounds are applied before rounding, because a value outside the 16-bit range would not
// survive the cast.
int16_t clamp16(double v) { return static_cast<int16_t>(std::lround(std::fmax(-32768.0, std::fmin(32767.0, v)))); }

}  // namespace

// Every 20 dB is a factor of ten in amplitude: -12 dB gives 32767 * 10^-0.6, a peak of about 8231.
ToneSource::ToneSource(double frequency, double decibels)
    : frequency_(frequency), amplitude_(32767.0 * std::pow(10.0, decibels / 20.0)) {}

void ToneSource::read(int16_t* out, size_t frames, int rate, int channels) {
    const double step = frequency_ / rate;
    for (size_t i = 0; i < frames; ++i) {
        const int16_t v = clamp16(amplitude_ * std::sin(2 * M_PI * phase_));
        for (int c = 0; c < channels; ++c) *out++ = v;
        phase_ += step;
        if (phase_ >= 1) phase_ -= std::floor(phase_);
    }
}

LoopSource::LoopSource(PcmAudio audio) : audio_(std::move(audio)) {}

void LoopSource::read(int16_t* out, size_t frames, int rate, int channels) {
    const size_t length = audio_.frames();
    if (length == 0) {
        std::fill(out, out + frames * channels, int16_t{0});
        return;
    }
    // Source frames per output frame: a 22050 Hz sound read at 44100 Hz moves by 0.5, so each of
    // its frames is used twice.
    const double step = static_cast<double>(audio_.sampleRate) / rate;
    const int have = audio_.channels;
    for (size_t i = 0; i < frames; ++i) {
        const auto at = static_cast<size_t>(position_) % length;
        const int16_t* frame = &audio_.samples[at * have];
        for (int c = 0; c < channels; ++c) {
            if (have == channels) {
                *out++ = frame[c];
            } else if (channels == 1) {
                int sum = 0;
                for (int k = 0; k < have; ++k) sum += frame[k];
                *out++ = static_cast<int16_t>(sum / have);
            } else {
                *out++ = frame[c % have];
            }
        }
        // The fraction is carried over the loop's end, so the pitch does not drift at the seam.
        position_ = std::fmod(position_ + step, static_cast<double>(length));
    }
}

base::Result<std::unique_ptr<AudioSource>> DeviceSource::open(int rate, int channels) {
    auto input = SoundInput::open(rate, channels);
    if (!input) return input.error();
    return std::unique_ptr<AudioSource>(std::make_unique<DeviceSource>(std::move(*input)));
}

DeviceSource::DeviceSource(std::unique_ptr<SoundInput> input) : input_(std::move(input)) {}
DeviceSource::~DeviceSource() = default;

void DeviceSource::read(int16_t* out, size_t frames, int /*rate*/, int channels) {
    const size_t got = take(out, frames);
    std::fill(out + got * channels, out + frames * channels, int16_t{0});
}

size_t DeviceSource::take(int16_t* out, size_t frames) { return input_->read(out, frames); }

base::Result<std::unique_ptr<AudioSource>> Microphone::open(int rate, int channels) {
    {
        // The factory runs under the lock, so it must not call open() or setSource() itself: the
        // mutex is not recursive.
        std::lock_guard lock(gMutex);
        if (gFactory) {
            auto source = gFactory();
            if (!source) return base::fail("no microphone");
            return source;
        }
    }
    const std::string spec = base::Config::shared().get("microphone");
    if (spec.empty() || spec == "device") return DeviceSource::open(rate, channels);
    return fromSpec(spec);
}

void Microphone::setSource(Factory factory) {
    std::lock_guard lock(gMutex);
    gFactory = std::move(factory);
}

base::Result<std::unique_ptr<AudioSource>> Microphone::fromSpec(const std::string& spec) {
    if (spec == "none") return base::fail("no microphone");
    // A tone of 0 Hz keeps its phase at 0, and the sine of 0 is 0 for each sample.
    if (spec == "silence") return std::unique_ptr<AudioSource>(std::make_unique<ToneSource>(0.0, -200.0));
    if (spec.rfind("tone:", 0) == 0) {
        char* end = nullptr;
        const double hz = std::strtod(spec.c_str() + 5, &end);
        // "tone:440:-20" stops at the second colon and reads -20; "tone:440" ends there and gets
        // -12.
        const double db = *end == ':' ? std::strtod(end + 1, nullptr) : -12.0;
        // Written as a negation so that NaN is refused too. Text without a number parses as 0 and
        // fails here.
        if (!(hz > 0 && hz < 20000)) return base::fail("microphone tone out of range");
        return std::unique_ptr<AudioSource>(std::make_unique<ToneSource>(hz, db));
    }
    auto audio = AudioDecoder::decodeFile(spec);
    if (!audio) return audio.error();
    return std::unique_ptr<AudioSource>(std::make_unique<LoopSource>(std::move(*audio)));
}

}  // namespace media
