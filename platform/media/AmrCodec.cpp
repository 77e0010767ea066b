/*
 * Wraps opencore-amrnb's encoder and decoder handles so that each is released with its owner, and
 * gives the frame sizes needed to walk stored speech.
 */
#include "platform/media/AmrCodec.h"

extern "C" {
#include <opencore-amrnb/interf_dec.h>
#include <opencore-amrnb/interf_enc.h>
}

namespace media::amr {

int frameBytes(int mode) {
    // Whole part of (rate / 400 + 0.5) plus the header byte, for the eight speech modes.
    static constexpr int kBytes[8] = {13, 14, 16, 18, 20, 21, 27, 32};
    // Mode 5 runs at 7950 bit/s: 7950 / 400 + 0.5 is 20.375, so 20 bytes and the header make 21.
    return mode >= 0 && mode < 8 ? kBytes[mode] : 0;
}

Encoder::Encoder(int mode) : state_(Encoder_Interface_init(0)), mode_(mode) {}

Encoder::~Encoder() {
    if (state_) Encoder_Interface_exit(state_);
}

int Encoder::encode(const int16_t* samples, std::string& out) {
    // Roomy enough for the largest speech frame, 32 bytes.
    unsigned char frame[64];
    const int n = Encoder_Interface_Encode(state_, static_cast<Mode>(mode_), samples, frame, 0);
    if (n > 0) out.append(reinterpret_cast<const char*>(frame), static_cast<size_t>(n));
    return n;
}

Decoder::Decoder() : state_(Decoder_Interface_init()) {}

Decoder::~Decoder() {
    if (state_) Decoder_Interface_exit(state_);
}

void Decoder::decode(const unsigned char* frame, int16_t* samples) {
    Decoder_Interface_Decode(state_, frame, samples, 0);
}

}  // namespace media::amr
