// KWVoicePlayer: the process-wide player of voice messages: one voice at a time,
// played through the loudspeaker, or through the earpiece while the proximity sensor
// reports the phone at the ear (checked 1 s after a change). Proximity monitoring is
// on only while a voice plays; the audio session is let go after each voice.
//
// One shared instance, made on first use; main thread only. The observer is held
// weakly and told when playing ends.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/base/NotificationCenter.h"
#include "platform/base/Result.h"
#include "platform/media/AudioPlayer.h"

class KWVoicePlayerObserver {
public:
    virtual ~KWVoicePlayerObserver() = default;
    virtual void PlayerDidFinishPlaying(bool /*successfully*/) {}
    virtual void audioPlayerDecodeErrorDidOccur(const base::Error&) {}
};

class KWVoicePlayer : public media::AudioPlayerDelegate, public std::enable_shared_from_this<KWVoicePlayer> {
public:
    static std::shared_ptr<KWVoicePlayer> defaultPlayer();

    bool isPlaying() const { return player_ && player_->isPlaying(); }
    // The message being played, as decimal text; empty when idle.
    const std::string& messageId() const { return messageId_; }
    const std::shared_ptr<media::AudioPlayer>& audioPlayer() const { return player_; }

    bool playVoice(const std::string& messageId, std::string_view voiceData,
                   std::weak_ptr<KWVoicePlayerObserver> observer);
    bool startPlayVoice(std::string_view data);
    void stopPlayVoice();
    void setDefaultAudioSession();
    void enableProximityMonitoring();
    void disableProximityMonitoring();
    void sensorStateChange();

    void audioPlayerDidFinishPlaying(media::AudioPlayer&, bool successfully) override;

private:
    std::string messageId_;
    std::shared_ptr<media::AudioPlayer> player_;
    std::weak_ptr<KWVoicePlayerObserver> observer_;
    base::NotificationCenter::Token proximityToken_;
    bool proximityCheckPending_ = false;
};
