/*
 * Picks a reader by the first bytes and never by the file name, and gives every kind back as
 * PcmAudio.
 */
#include "platform/media/AudioDecoder.h"

#include "platform/base/Files.h"
#include "platform/media/AmrCodec.h"
#include "platform/media/AmrConverter.h"
#include "platform/media/CafFile.h"
#include "platform/media/Mp3Decoder.h"
#include "platform/media/WavFile.h"

namespace media {

base::Result<PcmAudio> AudioDecoder::decode(std::string_view b) {
    if (b.substr(0, 4) == "RIFF") return WavFile::read(b);
    if (b.substr(0, 4) == "caff") return CafFile::read(b);
    // The size check comes before substr(4, 4), which throws on input shorter than 4 bytes. AMR is
    // decoded to a WAV in memory first, so its samples come through the same reader as a WAV
    // file's.
    if (b.substr(0, amr::kMagic.size()) == amr::kMagic || (b.size() >= 8 && b.substr(4, 4) == "ftyp")) {
        auto wav = AmrConverter::decodeToWav(b);
        if (!wav) return wav.error();
        return WavFile::read(*wav);
    }
    if (Mp3Decoder::looksLikeMp3(b)) return Mp3Decoder::decode(b);
    return base::fail("not a sound file this player reads");
}

base::Result<PcmAudio> AudioDecoder::decodeFile(const std::filesystem::path& path) {
    const auto bytes = base::readFile(path);
    if (!bytes) return base::fail("cannot read " + path.filename().string());
    return decode(*bytes);
}

}  // namespace media
