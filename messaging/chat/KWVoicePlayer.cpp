/*
 * Plays one voice at a time and switches the audio category by the proximity sensor. playVoice
 * stores the observer and the id, turns on monitoring and the playback session, then starts the
 * player. A voice ends through stopPlayVoice, which drops the observer, or through the player's
 * delegate call, which tells it; both ways turn monitoring off, let the player go and deactivate
 * the session.
 */
#include "messaging/chat/KWVoicePlayer.h"

#include <mutex>

#include "platform/base/RunLoop.h"
#include "platform/device/ProximitySensor.h"
#include "platform/media/AudioSession.h"

std::shared_ptr<KWVoicePlayer> KWVoicePlayer::defaultPlayer() {
    static std::mutex mutex;
    static std::shared_ptr<KWVoicePlayer> shared;
    // The lock covers the check and the creation together, so two first calls cannot make two
    // players.
    std::lock_guard lock(mutex);
    if (!shared) shared = std::make_shared<KWVoicePlayer>();
    return shared;
}

bool KWVoicePlayer::playVoice(const std::string& messageId, std::string_view voiceData,
                              std::weak_ptr<KWVoicePlayerObserver> observer) {
    observer_ = std::move(observer);
    messageId_ = messageId;
    enableProximityMonitoring();
    setDefaultAudioSession();
    if (startPlayVoice(voiceData)) return true;
    disableProximityMonitoring();  // nothing plays, so nothing is listened to at the ear
    return false;
}

bool KWVoicePlayer::startPlayVoice(std::string_view data) {
    auto made = media::AudioPlayer::createWithData(data);
    if (!made) {
        // Drops the player of the voice before, so that isPlaying and audioPlayer stop describing
        // it.
        player_.reset();
        return false;
    }
    player_ = *made;
    player_->setDelegate(weak_from_this());
    player_->setVolume(1.0f);
    player_->prepareToPlay();
    player_->play();
    // Read back from the player after play, so a voice that loaded but did not start also counts
    // as failed.
    return isPlaying();
}

void KWVoicePlayer::stopPlayVoice() {
    if (player_ && player_->isPlaying()) player_->stop();
    player_.reset();
    disableProximityMonitoring();
    messageId_.clear();
    observer_.reset();
    (void)media::AudioSession::shared().setActive(false, true);
}

void KWVoicePlayer::setDefaultAudioSession() {
    auto& session = media::AudioSession::shared();
    (void)session.setCategory(media::AudioCategory::Playback);
    (void)session.setActive(true);
}

void KWVoicePlayer::enableProximityMonitoring() {
    device::ProximitySensor::shared().setMonitoringEnabled(true);
    proximityToken_ =
        base::NotificationCenter::shared().observe(device::kProximityStateDidChangeNotification, nullptr,
                                                   [this](const base::Notification&) { sensorStateChange(); });
}

void KWVoicePlayer::disableProximityMonitoring() {
    device::ProximitySensor::shared().setMonitoringEnabled(false);
    proximityToken_.reset();
}

void KWVoicePlayer::sensorStateChange() {
    // Changes inside the second are not counted one by one: the check reads the
    // state it finds then.
    if (proximityCheckPending_) return;
    // With changes at 0, 0.3 and 0.8 s one check runs at about 1 s; a change at 1.2 s schedules
    // another.
    proximityCheckPending_ = true;
    // Weak, so a waiting check neither keeps the player alive nor touches a destroyed one.
    std::weak_ptr<KWVoicePlayer> weak = weak_from_this();
    base::RunLoop::main().postAfter(1.0, [weak] {
        auto self = weak.lock();
        if (!self) return;
        const bool near = device::ProximitySensor::shared().proximityState();
        (void)media::AudioSession::shared().setCategory(near ? media::AudioCategory::PlayAndRecord
                                                             : media::AudioCategory::Playback);
        self->proximityCheckPending_ = false;
    });
}

void KWVoicePlayer::audioPlayerDidFinishPlaying(media::AudioPlayer&, bool successfully) {
    disableProximityMonitoring();
    auto observer = observer_.lock();
    // Cleared before the call below: an observer that starts the next voice there stores a new
    // observer, which a later reset would wipe.
    observer_.reset();
    // Dropped before the observer hears of the end, so that it may start the next.
    auto ended = std::move(player_);
    (void)media::AudioSession::shared().setActive(false, true);
    if (observer) observer->PlayerDidFinishPlaying(successfully);
}
