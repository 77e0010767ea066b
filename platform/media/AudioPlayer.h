// AudioPlayer: plays one sound file (MP3, WAV, CAF, AMR or 3GPP holding AMR) on
// the platform clock. The sound is decoded when the player is made, so a file the
// player cannot read is refused there and never reported as playing. Playing
// moves the current time with the clock; at the end the player stops, goes back
// to the start and tells its delegate on the main thread, exactly when the clock
// reaches the duration.
//
// The sound is heard on the machine's sound device (SoundOutput); then the current
// time, the end and the delegate's call follow what the device has been given, and
// pausing, stopping or letting the player go closes the device at once. Where the
// configuration chooses the clock, or no device opens, the player keeps its time on
// the platform clock, silently. The owner keeps the player; a player let go while
// playing ends silently. Every method is for the main thread; the delegate is held
// weakly.
#pragma once

#include <atomic>
#include <filesystem>
#include <memory>
#include <string_view>

#include "platform/base/Result.h"
#include "platform/media/PcmAudio.h"
#include "platform/media/SoundOutput.h"

namespace base {
class Timer;
}

namespace media {

class AudioPlayer;

class AudioPlayerDelegate {
public:
    virtual ~AudioPlayerDelegate() = default;
    // Sound that cannot be decoded is refused when the player is made, so playing
    // always ends successfully.
    virtual void audioPlayerDidFinishPlaying(AudioPlayer&, bool /*successfully*/) {}
};

class AudioPlayer : public std::enable_shared_from_this<AudioPlayer> {
public:
    static base::Result<std::shared_ptr<AudioPlayer>> createWithContentsOfFile(const std::filesystem::path& file);
    static base::Result<std::shared_ptr<AudioPlayer>> createWithData(std::string_view data);
    ~AudioPlayer();

    void setDelegate(std::weak_ptr<AudioPlayerDelegate> delegate) { delegate_ = std::move(delegate); }
    double duration() const { return audio_.duration(); }
    const PcmAudio& audio() const { return audio_; }
    float volume() const { return volume_->load(); }
    void setVolume(float volume) { volume_->store(volume < 0 ? 0 : (volume > 1 ? 1 : volume)); }

    bool prepareToPlay() { return true; }  // decoded already
    // Plays from the current time; false when there is nothing to play.
    bool play();
    // Keeps the current time.
    void pause();
    // Stops without telling the delegate; the current time stays where it was.
    void stop();
    bool isPlaying() const { return playing_; }
    // Whether the sound goes to a device (false: on the clock, silently).
    bool isHeard() const { return output_ != nullptr; }
    double currentTime() const;
    void setCurrentTime(double seconds);

private:
    explicit AudioPlayer(PcmAudio audio) : audio_(std::move(audio)) {}
    bool playOnDevice();
    void halt();
    void finished();

    PcmAudio audio_;
    std::weak_ptr<AudioPlayerDelegate> delegate_;
    std::shared_ptr<base::Timer> endTimer_;
    std::unique_ptr<SoundOutput> output_;  // while playing on the device
    uint64_t outputFrom_ = 0;              // the frame the device began at
    unsigned run_ = 0;                     // which play() an end report belongs to
    std::shared_ptr<std::atomic<float>> volume_ = std::make_shared<std::atomic<float>>(1.0f);
    bool playing_ = false;
    double position_ = 0;   // seconds, while not playing
    double startedAt_ = 0;  // clock time when position_ was current, while playing
};

}  // namespace media
