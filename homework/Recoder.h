// Recoder: one voice answer's recording. The microphone's linear PCM (44.1 kHz,
// 16-bit stereo) goes into a temporary file while a worker on the global queue
// follows the growing file and encodes it to MP3 in 1024-byte blocks, so a stop
// only has to encode the tail and flush. A 0.1 s meter tick counts the seconds,
// drives the overlay (RecoderShowView: level, hint, the countdown in the last six
// seconds) and tells the delegate recoderTimeOut at the limit stored under
// "__audioTimeKey" (60 s when none is stored).
//
// stopRecord saves: the delegate hears SaveFileDone once the MP3 is written, or
// SaveFileFailed when no usable MP3 could be made (the recording could not be read,
// the encoder could not start, nothing was encoded, the file could not be
// written), so the answer screen never stores an empty voice and never leaves the
// overlay up. touchOut throws the recording away: no file, no callback; so does the
// end of the parent's session while she records (the overlay and the tick are the
// session's, frame::Session).
//
// Two routines no screen uses: playRecordSound plays the raw recording back (or
// stops it), and audio_PCMtoMP3 converts the whole recording to the MP3 in one pass
// as real stereo at the variable rate.
//
// Made by the answer screen for each recording; the queued encoding keeps it alive
// until the encoding ends. Control calls, the tick and the overlay are for the main
// thread; the encoder shares only two atomic flags with it. The delegate is held
// weakly and told on the main queue.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "frame/Session.h"
#include "platform/media/AudioPlayer.h"
#include "platform/media/AudioRecorder.h"

namespace base {
class Timer;
}

namespace homework {

class RecoderShowView;

class RecoderDelegate {
public:
    virtual ~RecoderDelegate() = default;
    virtual void SaveFileDone() = 0;
    virtual void SaveFileFailed() = 0;
    virtual void recoderTimeOut() = 0;
};

// How the encoder reads the recording while it grows.
class RecordingReader {
public:
    virtual ~RecordingReader() = default;
    // Bytes the recording holds now.
    virtual uint64_t size() = 0;
    // Up to `count` bytes from where the previous read ended; how many were read.
    virtual size_t read(char* into, size_t count) = 0;
};

class Recoder : public std::enable_shared_from_this<Recoder>, public media::AudioRecorderDelegate {
public:
    static constexpr size_t kBlock = 1024;

    // What the encoder reads through and how it waits for more sound; tests replace
    // them to feed bytes and to step without real waiting.
    struct EncoderHooks {
        // nullptr when the recording cannot be opened. Default: the file itself.
        std::function<std::unique_ptr<RecordingReader>(const std::filesystem::path&)> open;
        // Default: 0.1 s of real time.
        std::function<void()> sleep;
    };
    static EncoderHooks fileHooks();

    // Takes the overlay and reads the limit; `session` is the session of the screen that
    // made it.
    explicit Recoder(frame::Session& session);
    ~Recoder();

    // The limit in seconds: "__audioTimeKey" as a whole number, else half of 120.
    static int storedTimeLimit();
    // The overlay level for an average power in dB: (power + 100) / 100 in steps of
    // 0.05 from 0.55, level 1 to 10.
    static int levelForPower(float decibels);

    void setDelegate(std::weak_ptr<RecoderDelegate> delegate) { delegate_ = std::move(delegate); }
    void setEncoderHooks(EncoderHooks hooks) { hooks_ = std::move(hooks); }

    // Prepares the session and the recorder for the PCM file; the MP3 goes to `mp3`.
    void setRecoder(std::filesystem::path recording, std::filesystem::path mp3);
    void startRecord();
    void stopRecord();
    void touchOut();
    void cancleRecord();
    void reRecorde();
    void hideview();

    // The live encoder, on the calling thread, and what it says of the save to the
    // delegate (startRecord runs the encoder as a job of its session, which tells
    // the delegate on the main queue while it is open). Public so it can be run on
    // its own, on the main thread.
    void toMp3();

    // Plays the recording as it stands at full volume with the session set to
    // playback; while that plays, stops it and lets the player go. True when it
    // started playing (false: stopped, or no readable recording).
    bool playRecordSound();
    // Removes an older MP3, then encodes the whole recording into the MP3 file on
    // the calling thread: 8192 stereo frames at a time, then the flush. False, with
    // no MP3 written, when the recording cannot be read or the encoder fails.
    bool audio_PCMtoMP3();
    const std::shared_ptr<media::AudioPlayer>& avPlay() const { return avPlay_; }

    // The platform recorder (null when it could not be made or prepared).
    const std::shared_ptr<media::AudioRecorder>& recorder() const { return recorder_; }
    // The recording's file would not take its sound (a full disk): the recorder stopped,
    // and nothing of it is kept.
    bool writeRefused() const { return writeRefused_; }
    // Seconds recorded so far; 0 without a recorder.
    double currentTime() const;
    int seconds() const { return seconds_; }
    int recoderLongTime() const { return recoderLongTime_; }
    const std::shared_ptr<RecoderShowView>& voiceView() const { return voiceView_; }

private:
    void audioRecorderEncodeErrorDidOccur(media::AudioRecorder&, const base::Error&) override { writeRefused_ = true; }
    frame::HeldSession session_;  // the session it was made in; its work goes there
    void startTimer();
    void stopTimer();
    void detectionVoice();
    // Encodes while the recording goes on, until it stops; whether the MP3 was
    // saved (nothing when it was not to be saved).
    std::optional<bool> encodeRecording();
    void report(bool saved);

    std::weak_ptr<RecoderDelegate> delegate_;
    std::filesystem::path recorderPath_, mp3Path_;
    std::shared_ptr<media::AudioRecorder> recorder_;
    std::shared_ptr<media::AudioPlayer> avPlay_;
    bool prepared_ = false;
    bool writeRefused_ = false;
    std::atomic<bool> setToStopped_{false};
    std::atomic<bool> isSaveMP3File_{false};
    std::shared_ptr<RecoderShowView> voiceView_;
    std::shared_ptr<base::Timer> timer_;
    frame::Session::Shown shown_;  // the overlay, while it shows
    long ticks_ = 0;
    int seconds_ = 0;
    int recoderLongTime_ = 60;
    EncoderHooks hooks_;
};

}  // namespace homework
