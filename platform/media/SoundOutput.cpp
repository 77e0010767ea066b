/*
 * Plays and captures 16-bit sound through SDL, one device per object. open() fills a State on the
 * heap and hands its address to the device's callback, which runs on SDL's thread until
 * closeDevice() has joined it, so the State must outlive the device. Playback pulls from the
 * caller's feed until it returns short, then posts the end to the main thread; capture queues
 * samples under a lock until read() takes them. Open outputs are also listed, so that closeAll()
 * can reach them.
 */
#include "platform/media/SoundOutput.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

#include "platform/base/Config.h"
#include "platform/base/Log.h"
#include "platform/base/NotificationCenter.h"
#include "platform/base/RunLoop.h"
#include "platform/ui/Application.h"

namespace media {

namespace {

// SDL's audio subsystem is started with the first open device and shut down with the
// last; its calls are made under this lock, from whichever thread opens or closes.
std::mutex gSdlMutex;
std::atomic<bool> gToldNoOutput{false};
// Not owning: an output is listed from open() until close(), which its destructor also calls.
std::set<SoundOutput*> gOpenOutputs;  // main thread only

// About 10 ms of sound per device buffer, a power of two as SDL prefers.
Uint16 bufferFrames(int rate) {
    // Doubles until a hundredth of the rate fits: 44100 gives 441, so 512 frames (11.6 ms). The
    // cap of 4096 also keeps the doubling inside 16 bits.
    Uint16 frames = 64;
    while (frames < rate / 100 && frames < 4096) frames = static_cast<Uint16>(frames * 2);
    return frames;
}

// Opens a device of SDL's audio (starting the subsystem when it is the first), or says why not.
base::Result<SDL_AudioDeviceID> openDevice(bool capture, int rate, int channels, SDL_AudioCallback callback,
                                           void* user) {
    std::lock_guard lock(gSdlMutex);
    // SDL counts these starts, so each success needs one SDL_QuitSubSystem: below when no device
    // opens, otherwise in closeDevice().
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return base::fail(std::string("no sound system: ") + SDL_GetError());
    SDL_AudioSpec want{};
    want.freq = rate;
    want.format = AUDIO_S16SYS;
    want.channels = static_cast<Uint8>(channels);
    want.samples = bufferFrames(rate);
    want.callback = callback;
    want.userdata = user;
    SDL_AudioSpec have{};
    // SDL converts from the device's own format, so the callback always sees `want`.
    const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, capture ? 1 : 0, &want, &have, 0);
    if (device == 0) {
        // Copied first, since shutting down may replace SDL's message.
        std::string why = SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return base::fail((capture ? "no capture device: " : "no sound device: ") + why);
    }
    // Devices open paused; from here the callback may run, even before this function returns.
    SDL_PauseAudioDevice(device, 0);
    return device;
}

// Must not run on the device's own thread, which it waits for. Once it returns, no callback uses
// the State any more.
void closeDevice(SDL_AudioDeviceID device) {
    std::lock_guard lock(gSdlMutex);
    SDL_CloseAudioDevice(device);  // joins the device's thread
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void outputCallback(void* user, Uint8* stream, int length) {
    auto* state = static_cast<SoundOutput::State*>(user);
    auto* out = reinterpret_cast<int16_t*>(stream);
    const size_t frames = static_cast<size_t>(length) / (sizeof(int16_t) * state->channels);
    size_t got = 0;
    if (!state->finished.load(std::memory_order_relaxed)) got = std::min(frames, state->feed(out, frames));
    // With 512 stereo frames wanted and 200 had, this zeroes the 312 * 2 samples after the first
    // 400.
    std::memset(out + got * state->channels, 0, (frames - got) * state->channels * sizeof(int16_t));
    state->played.fetch_add(got, std::memory_order_release);
    // exchange() lets the end be posted only once. It is posted, not called, because `ended` may
    // destroy the output, and that would wait for this very thread.
    if (got < frames && !state->finished.exchange(true) && state->ended) base::RunLoop::main().post(state->ended);
}

}  // namespace

bool SoundOutput::deviceChosen() { return base::Config::shared().get("soundOutput") != "clock"; }

std::unique_ptr<SoundOutput> SoundOutput::open(int rate, int channels, Feed feed, std::function<void()> ended) {
    if (!deviceChosen() || rate <= 0 || channels < 1 || channels > 8) return nullptr;
    auto state = std::make_unique<State>();
    state->feed = std::move(feed);
    state->ended = std::move(ended);
    state->channels = channels;
    auto device = openDevice(false, rate, channels, outputCallback, state.get());
    if (!device) {
        if (!gToldNoOutput.exchange(true)) LOG_WARN(device.error().message << "; sounds play silently on the clock");
        return nullptr;
    }
    // The application's end closes what its screens left playing.
    static auto* endObserver = new base::NotificationCenter::Token(base::NotificationCenter::shared().observe(
        ui::kApplicationWillTerminateNotification, nullptr, [](const base::Notification&) { closeAll(); }));
    (void)endObserver;
    // The State moves by pointer, so the address the callback holds stays valid.
    std::unique_ptr<SoundOutput> output(new SoundOutput(*device, rate, std::move(state)));
    gOpenOutputs.insert(output.get());
    return output;
}

SoundOutput::~SoundOutput() { close(); }

void SoundOutput::close() {
    // Already closed, as after closeAll(); the destructor then has nothing to do.
    if (device_ == 0) return;
    gOpenOutputs.erase(this);
    closeDevice(std::exchange(device_, 0));
}

void SoundOutput::closeAll() {
    // A copy, because close() erases from the set being walked.
    const std::vector<SoundOutput*> open(gOpenOutputs.begin(), gOpenOutputs.end());
    for (SoundOutput* output : open) output->close();
}

// --- capture -----------------------------------------------------------------

struct SoundInput::State {
    int channels = 1;
    size_t limit = 0;  // samples kept at most; the oldest go beyond it
    std::mutex mutex;
    std::deque<int16_t> samples;  // guarded by mutex
};

namespace {

void inputCallback(void* user, Uint8* stream, int length) {
    auto* state = static_cast<SoundInput::State*>(user);
    const auto* in = reinterpret_cast<const int16_t*>(stream);
    const size_t count = static_cast<size_t>(length) / sizeof(int16_t);
    std::lock_guard lock(state->mutex);
    state->samples.insert(state->samples.end(), in, in + count);
    if (state->samples.size() > state->limit) {
        // Only whole frames go, so the channels stay in step: at 48000 Hz stereo the limit is
        // 960000 samples, and 961024 queued drop 1024, or 512 frames.
        const size_t drop = (state->samples.size() - state->limit) / state->channels * state->channels;
        state->samples.erase(state->samples.begin(), state->samples.begin() + static_cast<std::ptrdiff_t>(drop));
    }
}

}  // namespace

SoundInput::SoundInput(uint32_t device, std::unique_ptr<State> state) : device_(device), state_(std::move(state)) {}

base::Result<std::unique_ptr<SoundInput>> SoundInput::open(int rate, int channels) {
    if (rate <= 0 || channels < 1 || channels > 8) return base::fail("capture format not supported");
    auto state = std::make_unique<State>();
    state->channels = channels;
    state->limit = static_cast<size_t>(rate) * channels * 10;  // 10 s not yet read
    auto device = openDevice(true, rate, channels, inputCallback, state.get());
    if (!device) return device.error();
    return std::unique_ptr<SoundInput>(new SoundInput(*device, std::move(state)));
}

// The device's thread is joined before state_ is destroyed.
SoundInput::~SoundInput() { closeDevice(device_); }

// Does not wait for sound: an empty queue gives 0. `out` needs room for frames * channels samples.
size_t SoundInput::read(int16_t* out, size_t frames) {
    std::lock_guard lock(state_->mutex);
    const size_t have = state_->samples.size() / state_->channels;
    const size_t n = std::min(have, frames);
    const auto end = state_->samples.begin() + static_cast<std::ptrdiff_t>(n * state_->channels);
    std::copy(state_->samples.begin(), end, out);
    state_->samples.erase(state_->samples.begin(), end);
    return n;
}

}  // namespace media
