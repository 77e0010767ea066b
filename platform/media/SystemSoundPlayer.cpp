#include "platform/media/SystemSoundPlayer.h"

#include "platform/base/Clock.h"
#include "platform/media/AudioDecoder.h"

namespace media {

SystemSoundPlayer& SystemSoundPlayer::shared() {
    // Never destroyed: other threads may still call it while the process exits.
    static auto* player = new SystemSoundPlayer();
    return *player;
}

base::Result<SystemSoundID> SystemSoundPlayer::createSystemSound(const std::filesystem::path& file) {
    auto audio = AudioDecoder::decodeFile(file);
    if (!audio) return audio.error();
    std::lock_guard lock(mutex_);
    const SystemSoundID id = next_++;
    sounds_[id] = Sound{file, audio->duration()};
    return id;
}

void SystemSoundPlayer::play(SystemSoundID sound) {
    const AudioRoute route = AudioSession::shared().currentRoute();
    std::lock_guard lock(mutex_);
    const auto it = sounds_.find(sound);
    if (it == sounds_.end()) return;
    // A log for tests, not a history: the oldest plays go.
    if (played_.size() >= 256) played_.erase(played_.begin());
    played_.push_back(Played{sound, it->second.file, it->second.duration, base::clock().now(), route});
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
