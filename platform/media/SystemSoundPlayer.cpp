/*
 * Decodes sound files once, keeps them by number and plays them. play() logs the play under the
 * lock on the calling thread, then posts the sounding to the main thread, where sound() opens an
 * output and holds it in sounding_ until its end callback erases it.
 */
#include "platform/media/SystemSoundPlayer.h"

#include <algorithm>

#include "platform/base/Clock.h"
#include "platform/base/RunLoop.h"
#include "platform/media/AudioDecoder.h"

namespace media {

SystemSoundPlayer& SystemSoundPlayer::shared() {
    // Never destroyed: other threads may still call it while the process exits.
    static auto* player = new SystemSoundPlayer();
    return *player;
}

base::Result<SystemSoundID> SystemSoundPlayer::createSystemSound(const std::filesystem::path& file) {
    // Decoded before the lock is taken, so a long file does not hold up plays.
    auto audio = AudioDecoder::decodeFile(file);
    if (!audio) return audio.error();
    std::lock_guard lock(mutex_);
    const SystemSoundID id = next_++;
    sounds_[id] = Sound{file, std::make_shared<const PcmAudio>(std::move(*audio))};
    return id;
}

void SystemSoundPlayer::play(SystemSoundID sound) {
    const AudioRoute route = AudioSession::shared().currentRoute();
    std::shared_ptr<const PcmAudio> audio;
    {
        std::lock_guard lock(mutex_);
        const auto it = sounds_.find(sound);
        if (it == sounds_.end()) return;
        // Shared, so a dispose() during the play does not free the samples.
        audio = it->second.audio;
        // A log for tests, not a history: the oldest plays go.
        if (played_.size() >= 256) played_.erase(played_.begin());
        played_.push_back(Played{sound, it->second.file, audio->duration(), base::clock().now(), route});
    }
    if (SoundOutput::deviceChosen()) base::RunLoop::main().post([this, audio] { this->sound(audio); });
}

void SystemSoundPlayer::sound(std::shared_ptr<const PcmAudio> audio) {
    const uint64_t key = nextSounding_++;
    SoundOutput::Feed feed = [audio, at = size_t{0}](int16_t* out, size_t frames) mutable -> size_t {
        // The frames still left, at most: with 1000 in all and 900 played, a request for 512 gets
        // 100, and that short count ends the sound.
        const size_t n = std::min(frames, audio->frames() - std::min(at, audio->frames()));
        std::copy_n(audio->samples.data() + at * audio->channels, n * audio->channels, out);
        at += n;
        return n;
    };
    auto output =
        SoundOutput::open(audio->sampleRate, audio->channels, std::move(feed), [this, key] { sounding_.erase(key); });
    // The end callback is posted to this thread, so it cannot run before the output is stored
    // here.
    if (output) sounding_[key] = std::move(output);
}

void SystemSoundPlayer::dispose(SystemSoundID sound) {
    std::lock_guard lock(mutex_);
    sounds_.erase(sound);
}

std::vector<SystemSoundPlayer::Played> SystemSoundPlayer::played() const {
    std::lock_guard lock(mutex_);
    return played_;
}

void SystemSoundPlayer::reset() {
    std::lock_guard lock(mutex_);
    sounds_.clear();
    played_.clear();
}

}  // namespace media
