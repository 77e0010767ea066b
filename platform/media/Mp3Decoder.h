// Mp3Decoder: decodes MPEG audio (layer 3, and 1 and 2) from memory with libmpg123
// into 16-bit PCM at the stream's own rate and channel count. Stateless; any thread
// (each call has its own decoder handle).
#pragma once

#include <string_view>

#include "platform/base/Result.h"
#include "platform/media/PcmAudio.h"

namespace media {

class Mp3Decoder {
public:
    // True when the bytes open with an ID3v2 tag or an MPEG audio frame header.
    static bool looksLikeMp3(std::string_view bytes);
    // Every whole frame; a cut last frame is left out. Bytes that hold no frame at
    // all, or a stream that changes format midway, are errors.
    static base::Result<PcmAudio> decode(std::string_view bytes);
};

}  // namespace media
