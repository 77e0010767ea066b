// CafFile: the CAF container as the voice recorder writes it and as the player and
// the AMR converter read it. Stateless; any thread.
//
// The recorder's layout is fixed so the AMR converter finds the samples: "caff",
// version 1, then exactly the chunks "desc" (linear PCM), "free" (padding) and
// "data" (a 4-byte edit count, then the samples). While a recording runs the data
// size reads -1 ("to the end of the file"); stopping writes the real size.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/base/Result.h"
#include "platform/media/PcmAudio.h"

namespace media {

class CafFile {
public:
    // Bytes before the first sample of the recorder's layout, and where its 8-byte
    // data size sits.
    static constexpr size_t kHeaderSize = 96;
    static constexpr size_t kDataSizeOffset = 84;

    // The recorder's header for little-endian integer PCM; no `dataBytes` writes the
    // size -1. The data size counts the edit count too, as the format says.
    static std::string header(int sampleRate, int channels, int bitsPerSample,
                              std::optional<uint64_t> sampleBytes = std::nullopt);
    // The 8 bytes to put at kDataSizeOffset once `sampleBytes` are written.
    static std::string dataSizeField(uint64_t sampleBytes);

    // Reads a linear-PCM CAF file (8- or 16-bit integer, either byte order); a data
    // size of -1 runs to the end. Chunks past the end or other formats are errors.
    static base::Result<PcmAudio> read(std::string_view bytes);

    // Where the AMR converter starts taking samples: right after the data chunk's
    // 12-byte header when the file opens with exactly "desc", "free", "data", each
    // with a size whose low 32 bits are not zero and each lying within the bytes;
    // otherwise 0 (the whole input is taken as samples). Never reads past the end.
    static size_t voiceSamplesOffset(std::string_view bytes);
};

}  // namespace media
