// Recoder: one voice answer's recording: PCM from the microphone into a temporary
// file, then, when stopped, MP3 encoding of the whole recording on the global
// queue into the target file. The delegate hears SaveFileDone once the MP3 is
// written, or SaveFileFailed when no usable MP3 could be made (the recording
// could not be read or encoded), so the answer screen never stores an empty voice.
// touchOut ends the recording and throws it away without a callback.
//
// Made by the answer screen for each recording and kept alive by its queued
// encoding. Main thread, except the encoding; the delegate is held weakly and
// told on the main queue.
#pragma once

#include <filesystem>
#include <memory>

#include "platform/media/AudioRecorder.h"

namespace homework {

class RecoderDelegate {
public:
    virtual ~RecoderDelegate() = default;
    virtual void SaveFileDone() = 0;
    virtual void SaveFileFailed() {}
    virtual void recoderTimeOut() {}
};

class Recoder : public std::enable_shared_from_this<Recoder> {
public:
    void setDelegate(std::weak_ptr<RecoderDelegate> delegate) { delegate_ = std::move(delegate); }
    void setRecoder(std::filesystem::path recording, std::filesystem::path mp3);
    bool startRecord();
    void stopRecord();
    void touchOut();
    void cancleRecord() {}
    void reRecorde() {}
    void hideview() {}
    // The platform recorder (asked whether it records and for its time).
    const std::shared_ptr<media::AudioRecorder>& recorder() const { return recorder_; }

    // The MP3 of a raw 16-bit stereo recording; false when it cannot be made.
    static bool encodeFile(const std::filesystem::path& raw, const std::filesystem::path& mp3);

private:
    std::weak_ptr<RecoderDelegate> delegate_;
    std::filesystem::path recording_, mp3_;
    std::shared_ptr<media::AudioRecorder> recorder_;
};

}  // namespace homework
