// Mp3Encoder: MP3 encoding on LAME. One encoder makes one MP3 stream and belongs to
// one thread at a time (the voice-answer recorder runs it on a background queue).
//
// `voiceAnswer()` is the setting the homework recorder uses: 44.1 kHz interleaved
// stereo blocks are handed to LAME as one sequence on both channels, so the input
// rate is declared as twice the recording rate (88200 Hz), which keeps duration and
// pitch; 88 kbit/s constant, joint stereo, quality 2. `wholeRecording()` encodes a
// finished 44.1 kHz stereo recording frame by frame at LAME's default variable rate.
//
//   auto enc = media::Mp3Encoder::create(media::Mp3Encoder::Settings::voiceAnswer());
//   std::string mp3;
//   (*enc)->encodeInterleavedBlock(block, mp3);   // as often as blocks arrive
//   (*enc)->flush(mp3);
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/Result.h"

namespace media {

class Mp3Encoder {
public:
    struct Settings {
        int channels = 2;
        int inSampleRate = 44100;
        int bitRateKbps = 128;  // constant bit rate
        int mode = 1;           // 0 stereo, 1 joint stereo, 3 mono; -1 LAME's choice
        int quality = 2;        // 0 best .. 9 fastest; -1 LAME's choice
        int vbrMode = 0;        // 0 constant bit rate, else LAME's VBR mode (4: its default)

        static Settings voiceAnswer() { return Settings{2, 88200, 88, 1, 2}; }
        static Settings wholeRecording() { return Settings{2, 44100, 0, -1, -1, 4}; }
    };

    static base::Result<std::unique_ptr<Mp3Encoder>> create(const Settings& settings);
    ~Mp3Encoder();
    Mp3Encoder(const Mp3Encoder&) = delete;
    Mp3Encoder& operator=(const Mp3Encoder&) = delete;

    // Encodes `count` samples per channel (right ignored for one channel) and
    // appends what LAME gives back (often nothing until enough input is buffered).
    base::Status encode(const int16_t* left, const int16_t* right, int count, std::string& out);
    // A block of 16-bit little-endian samples handed whole as both the left and the
    // right input (length / 2 samples, an odd last byte left out).
    base::Status encodeInterleavedBlock(std::string_view block, std::string& out);
    // A block of 16-bit little-endian stereo frames (left, right), length / 4 frames.
    base::Status encodeStereoFrames(std::string_view block, std::string& out);
    // Ends the stream: the samples LAME still holds and the last frames.
    base::Status flush(std::string& out);

private:
    explicit Mp3Encoder(void* lame) : lame_(lame) {}
    // The block's samples, in this machine's order, into samples_.
    size_t copySamples(std::string_view block);
    // LAME's worst-case output for `frames` frames.
    char* room(size_t frames);
    void* lame_;
    std::string buffer_;            // LAME's output room, grown to fit each call
    std::vector<int16_t> samples_;  // aligned copy of a block's samples
};

}  // namespace media
