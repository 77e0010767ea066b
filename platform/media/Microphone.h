// Microphone: where recorded sound comes from: the machine's default capture device
// (through SDL's capture, at the rate and channels the recorder asks for), or a
// fixture a run or a test chooses: a tone, a WAV file (looped), silence, or none at
// all (the recorder then cannot prepare).
//
// The run's choice is the configuration key "microphone": "device" (the default, as
// is "") for the capture device, "tone:<Hz>[:<dB>]", "silence", "none", or the path
// of a WAV file. Tests install a source factory with setSource().
//
// Sources are made per recording and used by one thread at a time; the Microphone
// functions may be called from any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/base/Result.h"
#include "platform/media/PcmAudio.h"
#include "platform/media/SoundOutput.h"

namespace media {

// A stream of sound at the rate and channel count the reader asks for.
class AudioSource {
public:
    virtual ~AudioSource() = default;
    // Fills `frames` frames of `channels` interleaved samples at `rate`.
    virtual void read(int16_t* out, size_t frames, int rate, int channels) = 0;
    // A live source (the capture device) is not read by the clock: it gives what it
    // has captured so far, at the format it was opened with.
    virtual bool live() const { return false; }
    // Moves up to `frames` captured frames into `out`; how many (live sources only).
    virtual size_t take(int16_t* /*out*/, size_t /*frames*/) { return 0; }
};

// A sine wave at `decibels` of full scale (0 dB: peak at full scale).
class ToneSource : public AudioSource {
public:
    explicit ToneSource(double frequency, double decibels = -12.0);
    void read(int16_t* out, size_t frames, int rate, int channels) override;

private:
    double frequency_, amplitude_;
    double phase_ = 0;  // in cycles
};

// A sound played in a loop, converted to the rate asked for (nearest sample) and
// mixed or spread to the channels asked for.
class LoopSource : public AudioSource {
public:
    explicit LoopSource(PcmAudio audio);
    void read(int16_t* out, size_t frames, int rate, int channels) override;

private:
    PcmAudio audio_;
    double position_ = 0;  // in the sound's own frames
};

// The default capture device, opened at a rate and channel count.
class DeviceSource : public AudioSource {
public:
    static base::Result<std::unique_ptr<AudioSource>> open(int rate, int channels);
    explicit DeviceSource(std::unique_ptr<SoundInput> input);
    ~DeviceSource() override;
    // What has been captured, the rest silence.
    void read(int16_t* out, size_t frames, int rate, int channels) override;
    bool live() const override { return true; }
    size_t take(int16_t* out, size_t frames) override;

private:
    std::unique_ptr<SoundInput> input_;
};

class Microphone {
public:
    using Factory = std::function<std::unique_ptr<AudioSource>()>;

    // A new source for a recording at `rate` and `channels`, or why there is none.
    static base::Result<std::unique_ptr<AudioSource>> open(int rate, int channels);
    // Replaces the configured choice (tests); an empty factory goes back to it.
    static void setSource(Factory factory);
    // A fixture for a configuration text as described above (not the device).
    static base::Result<std::unique_ptr<AudioSource>> fromSpec(const std::string& spec);
};

}  // namespace media
