// AmrCodec: the AMR-NB speech codec (opencore-amr) one 20 ms frame at a time, and
// the facts of the single-channel storage format ("#!AMR\n", then frames that each
// open with a header byte naming their mode). An encoder or decoder holds codec
// state and belongs to one thread at a time; the free functions are pure.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace media::amr {

inline constexpr std::string_view kMagic = "#!AMR\n";
inline constexpr int kFrameSamples = 160;  // 20 ms at 8000 Hz
inline constexpr int kSampleRate = 8000;
inline constexpr int kModeMR795 = 5;

inline int modeOf(unsigned char header) { return (header >> 3) & 0x0F; }
// Bytes of a frame of `mode`, its header byte included; 0 for the modes 8 to 15
// (comfort noise and no data), which carry no speech of a known size.
int frameBytes(int mode);

class Encoder {
public:
    explicit Encoder(int mode = kModeMR795);
    ~Encoder();
    Encoder(const Encoder&) = delete;
    Encoder& operator=(const Encoder&) = delete;

    bool valid() const { return state_ != nullptr; }
    // Appends one frame made from 160 samples; returns its byte count, or a value
    // below 1 when the codec produced nothing.
    int encode(const int16_t* samples, std::string& out);

private:
    void* state_;
    int mode_;
};

class Decoder {
public:
    Decoder();
    ~Decoder();
    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;

    bool valid() const { return state_ != nullptr; }
    // Decodes one whole frame (header byte first, frameBytes(mode) bytes, mode 0 to
    // 7; the caller checks both) into 160 samples.
    void decode(const unsigned char* frame, int16_t* samples);

private:
    void* state_;
};

}  // namespace media::amr
