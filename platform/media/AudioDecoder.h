// AudioDecoder: reads a sound file of any kind the players take (WAV, CAF, AMR or
// 3GPP holding AMR, MP3), told apart by their first bytes, into PCM. Stateless; any
// thread.
#pragma once

#include <filesystem>
#include <string_view>

#include "platform/base/Result.h"
#include "platform/media/PcmAudio.h"

namespace media {

class AudioDecoder {
public:
    static base::Result<PcmAudio> decode(std::string_view bytes);
    static base::Result<PcmAudio> decodeFile(const std::filesystem::path& path);
};

}  // namespace media
