// KWAMRDataConverter: voice data between what the device records and plays (16-bit
// PCM in CAF or WAV) and what travels (AMR-NB files, RFC 4867 storage format).
// Encoding walks a CAF file's chunks to its samples (anything else is taken as raw
// samples), mixes to mono 16-bit and writes MR795 frames; decoding accepts AMR or
// 3GPP holding AMR and writes a WAV file. Every read is bounded by the input.
// Stateless; any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

class KWAMRDataConverter {
public:
    // Nothing when the input gives no frame (empty, too short) or the codec fails.
    static std::optional<std::string> ecodeWAVEToAMR(std::string_view data, int channels, int bitsPerSample);
    // The input unchanged when its first frame cannot be read; nothing for empty input.
    static std::optional<std::string> dcodeAMRToWAVE(std::string_view data);
};
