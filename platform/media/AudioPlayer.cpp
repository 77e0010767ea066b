#include "platform/media/AudioPlayer.h"

#include <algorithm>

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
    startedAt_ = base::clock().now();
    std::weak_ptr<AudioPlayer> weak = weak_from_this();
    endTimer_ = base::Timer::scheduled(duration() - position_, false, [weak](base::Timer&) {
        if (auto self = weak.lock()) self->finished();
    });
    return true;
}

void AudioPlayer::pause() {
    if (!playing_) return;
    position_ = currentTime();
    halt();
}

void AudioPlayer::stop() { pause(); }

void AudioPlayer::halt() {
    playing_ = false;
    if (endTimer_) endTimer_->invalidate();
    endTimer_.reset();
}

double AudioPlayer::currentTime() const {
    if (!playing_) return position_;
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
