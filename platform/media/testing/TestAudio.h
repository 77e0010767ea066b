// TestAudio: signals and measurements for the sound tests (header only; never part
// of the library). Pure functions; any thread.
#pragma once

#include <cmath>
#include <string>
#include <string_view>

#include "platform/media/Mp3Encoder.h"
#include "platform/media/PcmAudio.h"

namespace media::testing {

// A sine of `frequency` Hz at `amplitude` (of full scale) on every channel.
inline PcmAudio tone(int rate, int channels, double frequency, double seconds, double amplitude = 0.5) {
    PcmAudio a;
    a.sampleRate = rate;
    a.channels = channels;
    const size_t frames = static_cast<size_t>(std::lround(seconds * rate));
    a.samples.resize(frames * channels);
    for (size_t i = 0; i < frames; ++i) {
        const auto v = static_cast<int16_t>(std::lround(amplitude * 32767 * std::sin(2 * M_PI * frequency * i / rate)));
        for (int c = 0; c < channels; ++c) a.samples[i * channels + c] = v;
    }
    return a;
}

// The samples as 16-bit little-endian bytes (raw PCM, no header).
inline std::string rawBytes(const PcmAudio& a) {
    std::string out;
    for (int16_t s : a.samples) bytes::putLe(out, static_cast<uint16_t>(s), 2);
    return out;
}

// The frequency of channel 0 from its rising zero crossings, over the middle of the
// sound (codec start-up and end padding left out).
inline double dominantFrequency(const PcmAudio& a) {
    const size_t frames = a.frames();
    const size_t from = frames / 4, to = frames - frames / 4;
    size_t crossings = 0, first = 0, last = 0;
    for (size_t i = from + 1; i < to; ++i) {
        const int prev = a.samples[(i - 1) * a.channels], cur = a.samples[i * a.channels];
        if (prev < 0 && cur >= 0) {
            if (crossings == 0) first = i;
            last = i;
            ++crossings;
        }
    }
    if (crossings < 2) return 0;
    return static_cast<double>(crossings - 1) * a.sampleRate / static_cast<double>(last - first);
}

// What the voice-answer recorder does with its raw 44.1 kHz stereo file: 1024-byte
// blocks handed whole to both channels at a declared 88.2 kHz, then the flush.
// Empty when the encoder fails.
inline std::string encodeVoiceAnswer(std::string_view pcm) {
    auto enc = Mp3Encoder::create(Mp3Encoder::Settings::voiceAnswer());
    if (!enc) return {};
    std::string mp3;
    for (size_t at = 0; at < pcm.size(); at += 1024)
        if (!(*enc)->encodeInterleavedBlock(pcm.substr(at, 1024), mp3)) return {};
    if (!(*enc)->flush(mp3)) return {};
    return mp3;
}

}  // namespace media::testing
