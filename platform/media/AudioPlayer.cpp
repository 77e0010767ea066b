/*
 * Plays decoded PCM either on a sound device or, when none opens, silently against the clock.
 * play() tries the device first and sets a one-shot timer only if that fails; both routes end in
 * finished(), which halts, rewinds and tells the delegate. position_ is the truth while not
 * playing; during play the time is derived from the device's frame count or the clock, so it has
 * to be read before halt() drops them.
 */
#include "platform/media/AudioPlayer.h"

#include <algorithm>
#include <cmath>

#include "platform/base/Clock.h"
#include "platform/base/Timer.h"
#include "platform/media/AudioDecoder.h"

namespace media {

base::Result<std::shared_ptr<AudioPlayer>> AudioPlayer::createWithContentsOfFile(const std::filesystem::path& file) {
    auto audio = AudioDecoder::decodeFile(file);
    if (!audio) return audio.error();
    return std::shared_ptr<AudioPlayer>(new AudioPlayer(std::move(*audio)));
}

base::Result<std::shared_ptr<AudioPlayer>> AudioPlayer::createWithData(std::string_view data) {
    auto audio = AudioDecoder::decode(data);
    if (!audio) return audio.error();
    return std::shared_ptr<AudioPlayer>(new AudioPlayer(std::move(*audio)));
}

AudioPlayer::~AudioPlayer() {
    if (endTimer_) endTimer_->invalidate();
}

bool AudioPlayer::play() {
    if (playing_) return true;
    if (duration() <= 0) return false;
    if (position_ >= duration()) position_ = 0;
    playing_ = true;
    // Numbers this start, so that an end report left over from an earlier device can be told from
    // the current one's.
    ++run_;
    if (playOnDevice()) return true;
    startedAt_ = base::clock().now();
    std::weak_ptr<AudioPlayer> weak = weak_from_this();
    endTimer_ = base::Timer::scheduled(duration() - position_, false, [weak](base::Timer&) {
        if (auto self = weak.lock()) self->finished();
    });
    return true;
}

bool AudioPlayer::playOnDevice() {
    // The position in whole frames, rounded down: 0.5 s at 8000 Hz starts at frame 4000.
    const auto from = static_cast<uint64_t>(position_ * audio_.sampleRate);
    const PcmAudio* audio = &audio_;  // outlives the device, which closes first
    auto volume = volume_;
    // The feed keeps its own read position and returns fewer frames than asked, finally 0, once
    // the samples run out. The volume is read once per call, so a change takes effect from the
    // next block.
    SoundOutput::Feed feed = [audio, volume, at = from](int16_t* out, size_t frames) mutable -> size_t {
        const size_t total = audio->frames();
        const size_t n = at < total ? std::min<size_t>(frames, total - at) : 0;
        const float gain = volume->load(std::memory_order_relaxed);
        const int16_t* in = audio->samples.data() + at * audio->channels;
        for (size_t i = 0; i < n * audio->channels; ++i)
            out[i] = gain >= 1.0f ? in[i] : static_cast<int16_t>(std::lround(in[i] * gain));
        at += n;
        return n;
    };
    std::weak_ptr<AudioPlayer> weak = weak_from_this();
    const unsigned run = run_;
    output_ = SoundOutput::open(audio_.sampleRate, audio_.channels, std::move(feed), [weak, run] {
        auto self = weak.lock();
        // A report counts only if no later play() has begun and the device has not been dropped by
        // halt() in the meantime; otherwise a pause just before the end would still finish the
        // player.
        if (self && self->run_ == run && self->output_) self->finished();
    });
    outputFrom_ = from;
    return output_ != nullptr;
}

void AudioPlayer::pause() {
    if (!playing_) return;
    // Must come before halt(), which clears the state that currentTime() works from.
    position_ = currentTime();
    halt();
}

void AudioPlayer::stop() { pause(); }

void AudioPlayer::halt() {
    playing_ = false;
    if (endTimer_) endTimer_->invalidate();
    endTimer_.reset();
    output_.reset();  // silent at once
}

double AudioPlayer::currentTime() const {
    if (!playing_) return position_;
    if (output_)
        return std::min(duration(), static_cast<double>(outputFrom_ + output_->framesPlayed()) / audio_.sampleRate);
    return std::min(duration(), position_ + (base::clock().now() - startedAt_));
}

void AudioPlayer::setCurrentTime(double seconds) {
    const bool wasPlaying = playing_;
    halt();
    position_ = std::clamp(seconds, 0.0, duration());
    if (wasPlaying) play();
}

void AudioPlayer::finished() {
    halt();
    position_ = 0;
    // Keeps the player alive through the delegate's call, which may let it go.
    auto self = shared_from_this();
    if (auto d = delegate_.lock()) d->audioPlayerDidFinishPlaying(*this, true);
}

}  // namespace media
