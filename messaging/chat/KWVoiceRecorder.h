// KWVoiceRecorder: the process-wide voice recorder of the chat: 8 kHz mono 16-bit
// linear PCM into "tempAC.caf" in the application's own temporary folder (private to
// the application, so no other user can plant or read the file), overwritten by
// every recording. It meters the level and hands back the file's bytes and the
// recorded time.
//
// One shared instance, made on first use; every method is for the main thread. The
// delegate is held weakly and told on the main thread when a recording ends.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/media/AudioRecorder.h"

class KWVoiceRecorderDelegate {
public:
    virtual ~KWVoiceRecorderDelegate() = default;
    virtual void KWVoiceAudioRecorderDidFinishRecording(bool /*successfully*/) {}
    virtual void KWVoiceAudioRecorderEncodeErrorDidOccur(const base::Error&) {}
};

class KWVoiceRecorder : public media::AudioRecorderDelegate, public std::enable_shared_from_this<KWVoiceRecorder> {
public:
    static std::shared_ptr<KWVoiceRecorder> defaultVoiceRecorder();

    const media::AudioRecorder::Settings& recordSettings() const { return settings_; }
    std::filesystem::path recordTempFileURL() const;
    const std::shared_ptr<media::AudioRecorder>& recorder() const { return recorder_; }
    void setVoiceRecorderDelegate(std::weak_ptr<KWVoiceRecorderDelegate> d) { delegate_ = std::move(d); }

    // Starts recording with `observer` told of the end; what starting answered.
    bool startRecordWithObserver(std::weak_ptr<KWVoiceRecorderDelegate> observer);
    // Hands the recording and its seconds to `done`; without a recorder `done` is not
    // called.
    void stopRecord(const std::function<void(std::optional<std::string> data, double duration)>& done);
    // Throws the recording away without reporting its end; whether one was running.
    bool cancelRecord();
    // The level of the last stretch, 0 (-160 dB) to 1 (0 dB).
    double updateMeters();

    void audioRecorderDidFinishRecording(media::AudioRecorder&, bool successfully) override;
    void audioRecorderEncodeErrorDidOccur(media::AudioRecorder&, const base::Error& error) override;

private:
    media::AudioRecorder::Settings settings_{8000, 1, 16};
    std::shared_ptr<media::AudioRecorder> recorder_;
    std::shared_ptr<media::AudioRecorder> stopped_;  // stopped, its end not reported yet
    std::weak_ptr<KWVoiceRecorderDelegate> delegate_;
};
