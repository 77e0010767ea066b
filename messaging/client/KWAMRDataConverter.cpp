#include "messaging/client/KWAMRDataConverter.h"

// The speech codec lives in the media platform; until it is linked in, no voice
// data converts.
std::optional<std::string> KWAMRDataConverter::ecodeWAVEToAMR(std::string_view, int, int) { return std::nullopt; }

std::optional<std::string> KWAMRDataConverter::dcodeAMRToWAVE(std::string_view data) {
    if (data.empty()) return std::nullopt;
    return std::string(data);
}
