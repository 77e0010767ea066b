// WavFile: reads and writes RIFF/WAVE files of linear PCM. The reader walks the
// RIFF chunks, takes the first "fmt " and "data" chunks and accepts format blocks of
// 16 bytes and longer (the voice converter writes a 20-byte one). Files come from
// outside: anything that is not 8- or 16-bit integer PCM, or whose chunks reach past
// the end of the bytes, is an error, never a partial read. Stateless; any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/base/Result.h"
#include "platform/media/PcmAudio.h"

namespace media {

class WavFile {
public:
    // 8-bit samples are unsigned in WAV; they come back re-centred as 16-bit.
    static base::Result<PcmAudio> read(std::string_view bytes);

    // The header for `dataBytes` bytes of samples: 44 bytes with a 16-byte format
    // block, or 48 with a 20-byte one (four zero bytes closing it).
    static std::string header(int sampleRate, int channels, int bitsPerSample, uint32_t dataBytes,
                              int formatBlockSize = 16);
    // Header plus the samples as 16-bit little-endian.
    static std::string write(const PcmAudio& audio);
};

}  // namespace media
