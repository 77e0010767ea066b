/*
 * Decides for each message whether to sound. A request must pass the ignored conversation, the
 * foreground check and the audio session before the system sound is created or reused, and only
 * then is the time limit applied. One mutex covers the setters and the whole of
 * playSoundByMessage, so the path and the ignored conversation cannot change halfway through a
 * decision.
 */
#include "messaging/kit/KWSystemSoundPlayer.h"

#include "messaging/client/KWIMClient.h"
#include "platform/base/Clock.h"
#include "platform/graphics/Resources.h"
#include "platform/media/AudioSession.h"
#include "platform/media/SystemSoundPlayer.h"

KWSystemSoundPlayer& KWSystemSoundPlayer::defaultPlayer() {
    // Never destroyed: the engine's threads may still reach it while the process exits.
    static auto* player = new KWSystemSoundPlayer();
    return *player;
}

std::string KWSystemSoundPlayer::defaultSoundFile() {
    return (gfx::Resources::folder() / "Kestwin.bundle" / "sms-received.caf").string();
}

void KWSystemSoundPlayer::setIgnoreConversationType(uint32_t conversationType,
                                                    const std::optional<std::string>& targetId) {
    std::lock_guard lock(mutex_);
    conversationType_ = conversationType;
    targetId_ = targetId;
}

void KWSystemSoundPlayer::resetIgnoreConversation() {
    std::lock_guard lock(mutex_);
    // Dropping the target is enough: without it the check in playSoundByMessage never looks at the
    // type that stays behind.
    targetId_.reset();
}

void KWSystemSoundPlayer::setSystemSoundPath(const std::optional<std::string>& path) {
    if (!path) return;
    std::lock_guard lock(mutex_);
    soundFilePath_ = path;
}

double KWSystemSoundPlayer::startTime() const {
    std::lock_guard lock(mutex_);
    return startTime_;
}

void KWSystemSoundPlayer::playSoundByMessage(const KWMessage& message) {
    std::lock_guard lock(mutex_);
    if (targetId_ && message.conversationType == conversationType_ && message.targetId == targetId_) return;
    if (KWIMClient::sharedKWIMClient()->sdkRunningMode() == KWIMClient::kRunningBackground) return;
    auto& session = media::AudioSession::shared();
    bool failed = !session.setCategory(media::AudioCategory::PlayAndRecord).ok();
    (void)session.overrideOutputToSpeaker(true);
    // setActive stands left of the ||, so it is tried even when the category was refused; either
    // failure ends the request.
    failed = !session.setActive(true).ok() || failed;
    if (failed) return;
    if (!soundFilePath_) soundFilePath_ = defaultSoundFile();
    auto& sounds = media::SystemSoundPlayer::shared();
    // The created sound is reused until the path changes. An id of 0 means there is none, so after
    // a failed creation the next message tries again.
    if (soundIdPath_ != *soundFilePath_ || soundId_ == 0) {
        if (soundId_ != 0) sounds.dispose(soundId_);
        soundId_ = 0;
        auto created = sounds.createSystemSound(*soundFilePath_);
        if (!created.ok()) return;  // the session stays active, as after any other failed creation
        soundId_ = created.value();
        soundIdPath_ = *soundFilePath_;
    }
    stopTime_ = base::clock().now();
    // startTime_ moves only when a sound plays, so dropped requests do not extend the silence:
    // after a sound at 10.0, one at 10.5 is dropped and one at 11.0 plays.
    if (stopTime_ - startTime_ > 0.9) {
        sounds.play(soundId_);
        startTime_ = stopTime_;
    }
    (void)session.setActive(false, true);
}
