// SoundOutput: one stream of sound played on the machine's sound device through
// SDL's audio (which reaches PipeWire, PulseAudio or ALSA), and its twin for
// capture, SoundInput. Each open device is one SDL audio device with its own
// thread; closing (or destroying) it stops the sound at once and joins that thread.
// When the last device closes, SDL's audio is shut down, so nothing of it outlives
// the sound.
//
// The configuration key "soundOutput" chooses: "device" (the default) plays on the
// device; "clock" opens nothing, and the players then keep their time on the
// platform clock, silently (tests, tours, benchmarks). With no device to open, the
// first attempt says so once in the log and callers fall back to the clock.
//
// The application's end (its will-terminate notification) closes every output
// still open. open(), closeAll() and the destructor are for the main thread;
// framesPlayed() may be read from any thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/base/Result.h"

namespace media {

class SoundOutput {
public:
    // Fills `frames` interleaved frames; returns how many it had (fewer: the sound
    // ended, the rest is silence). Runs on the device's thread.
    using Feed = std::function<size_t(int16_t* out, size_t frames)>;

    // Whether the configuration asks for the device (not the clock).
    static bool deviceChosen();
    // Null when the configuration chooses the clock or no device can be opened.
    // `ended` runs on the main thread once the feed has returned short.
    static std::unique_ptr<SoundOutput> open(int rate, int channels, Feed feed, std::function<void()> ended);
    ~SoundOutput();
    SoundOutput(const SoundOutput&) = delete;
    SoundOutput& operator=(const SoundOutput&) = delete;
    // Silences and closes every output still open (their objects stay, closed).
    static void closeAll();

    // Frames handed to the device so far (the sound's own frames, not the silence
    // after its end).
    uint64_t framesPlayed() const { return state_->played.load(std::memory_order_acquire); }
    int rate() const { return rate_; }

    struct State {
        Feed feed;
        std::function<void()> ended;
        int channels = 1;
        std::atomic<uint64_t> played{0};
        std::atomic<bool> finished{false};
    };

private:
    SoundOutput(uint32_t device, int rate, std::unique_ptr<State> state)
        : device_(device), rate_(rate), state_(std::move(state)) {}
    void close();
    uint32_t device_;  // 0 once closed
    int rate_;
    std::unique_ptr<State> state_;
};

// The default capture device at a given rate and channel count. Captured samples
// queue up until read; open() fails with the reason (no capture device, access
// refused) instead of blocking.
class SoundInput {
public:
    static base::Result<std::unique_ptr<SoundInput>> open(int rate, int channels);
    ~SoundInput();
    SoundInput(const SoundInput&) = delete;
    SoundInput& operator=(const SoundInput&) = delete;

    // Moves up to `frames` captured frames into `out`; how many it moved.
    size_t read(int16_t* out, size_t frames);

    struct State;

private:
    SoundInput(uint32_t device, std::unique_ptr<State> state);
    uint32_t device_;
    std::unique_ptr<State> state_;
};

}  // namespace media
