// Reads arbitrary bytes as every sound container the voice paths take from outside:
// WAV, CAF, AMR and 3GPP holding AMR, MP3, and the recorder's CAF chunk walk that
// the AMR encoder runs. The first byte picks the channels and depth for the encoder.
#include <cstdint>
#include <string_view>

#include "platform/media/AmrConverter.h"
#include "platform/media/AudioDecoder.h"
#include "platform/media/CafFile.h"
#include "platform/media/WavFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || size > (1 << 16)) return 0;
    const int channels = 1 + (data[0] & 1);
    const int bits = (data[0] & 2) ? 16 : 8;
    std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    (void)media::WavFile::read(bytes);
    (void)media::CafFile::read(bytes);
    (void)media::CafFile::voiceSamplesOffset(bytes);
    (void)media::AudioDecoder::decode(bytes);
    if (auto wav = media::AmrConverter::decodeToWav(bytes)) (void)media::WavFile::read(*wav);
    if (auto amr = media::AmrConverter::encodeToAmr(bytes, channels, bits))
        (void)media::AmrConverter::decodeToWav(*amr);
    return 0;
}
