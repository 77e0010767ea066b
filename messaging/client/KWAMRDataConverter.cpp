/*
 * Converts voice bytes between PCM and AMR through the platform converter, turning its errors into
 * an empty optional, except for one decode error that returns the input.
 */
#include "messaging/client/KWAMRDataConverter.h"

#include "platform/media/AmrConverter.h"

std::optional<std::string> KWAMRDataConverter::ecodeWAVEToAMR(std::string_view data, int channels, int bitsPerSample) {
    auto amr = media::AmrConverter::encodeToAmr(data, channels, bitsPerSample);
    if (!amr) return std::nullopt;
    return std::move(amr).value();
}

std::optional<std::string> KWAMRDataConverter::dcodeAMRToWAVE(std::string_view data) {
    // Checked first, so empty input can never come back through the fallback below.
    if (data.empty()) return std::nullopt;
    auto wav = media::AmrConverter::decodeToWav(data);
    if (wav) return std::move(wav).value();
    // AMR whose first frame cannot be decoded is handed back as it came.
    if (wav.error().code == media::AmrConverter::kFirstFrameUnreadable) return std::string(data);
    return std::nullopt;
}
