// AudioRecorder: records linear PCM from the microphone (Microphone: the capture
// device, or a configured fixture) into a file. The file's extension picks the container: ".caf" the CAF
// layout the AMR converter reads, ".wav" WAV, anything else raw samples with no
// header. The file grows while recording (every write is flushed), so a reader on
// another thread can follow it; sizes in the headers are set when recording stops.
//
// From the capture device, what it has captured is taken on a 20 ms main-loop timer
// and whenever the recorder is asked for its time or meters; the device is closed
// while paused and when stopped. From a fixture, time decides how much is
// recorded: the samples up to the clock's now, so a test that advances a
// ManualClock by 2 s gets exactly 2 s of sound. Meters are the RMS and peak, in dB of full
// scale (-160 to 0), of what was recorded since the previous updateMeters().
//
// Recording needs the microphone permission not to be denied (AudioSession). The
// recorder is shared (the application keeps it); every method is for the main
// thread. The delegate is held weakly and told on the main thread, after stop()
// has returned.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/Result.h"
#include "platform/media/Microphone.h"

namespace base {
class Timer;
}

namespace media {

class AudioRecorder;

class AudioRecorderDelegate {
public:
    virtual ~AudioRecorderDelegate() = default;
    virtual void audioRecorderDidFinishRecording(AudioRecorder&, bool /*successfully*/) {}
    virtual void audioRecorderEncodeErrorDidOccur(AudioRecorder&, const base::Error&) {}
};

class AudioRecorder : public std::enable_shared_from_this<AudioRecorder> {
public:
    struct Settings {
        int sampleRate = 44100;
        int channels = 2;
        int bitsPerSample = 16;  // 8 or 16, integer, little-endian, interleaved
    };

    // Refuses settings it cannot record (other depths, no channels, absurd rates).
    static base::Result<std::shared_ptr<AudioRecorder>> create(std::filesystem::path file, Settings settings);
    ~AudioRecorder();

    void setDelegate(std::weak_ptr<AudioRecorderDelegate> delegate) { delegate_ = std::move(delegate); }
    void setMeteringEnabled(bool enabled) { metering_ = enabled; }
    const std::filesystem::path& url() const { return file_; }
    const Settings& settings() const { return settings_; }

    // Creates the file with its header and opens the microphone; false when either
    // cannot be done. record() prepares by itself when needed.
    bool prepareToRecord();
    // Starts, or resumes after pause(); false when the permission is denied or the
    // recorder cannot prepare.
    bool record();
    void pause();
    // Ends the recording, completes the file's header and tells the delegate.
    void stop();
    bool isRecording() const { return recording_; }
    // Seconds recorded so far; 0 once stopped.
    double currentTime();
    // Removes the file; only when not recording.
    bool deleteRecording();

    void updateMeters();
    float averagePowerForChannel(int channel) const;
    float peakPowerForChannel(int channel) const;

private:
    AudioRecorder(std::filesystem::path file, Settings settings);
    // Takes the samples that fall due up to the clock's now and writes them.
    void pump();
    // Writes buffer_ and counts it into the meters; false (after failing) when the
    // file refuses it.
    bool write();
    void fail(const std::string& why);
    void closeFile();
    void notify(bool finished, base::Error error);

    const std::filesystem::path file_;
    const Settings settings_;
    std::weak_ptr<AudioRecorderDelegate> delegate_;
    std::unique_ptr<AudioSource> source_;
    std::FILE* out_ = nullptr;
    std::shared_ptr<base::Timer> timer_;
    bool recording_ = false;
    bool metering_ = false;
    double startedAt_ = 0;        // clock time of the current stretch's start
    uint64_t framesBefore_ = 0;   // frames of the stretches before it
    uint64_t framesWritten_ = 0;  // frames in the file
    std::vector<int16_t> buffer_;
    // Meter window: sums since the last updateMeters(), per channel.
    std::vector<double> sumSquares_;
    std::vector<int> peaks_;
    uint64_t meterFrames_ = 0;
    std::vector<float> average_, peak_;
};

}  // namespace media
