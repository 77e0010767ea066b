/*
 * Parses and builds RIFF/WAVE data held in memory. The reader walks the chunks once, keeps the
 * format it meets and returns as soon as it reaches the sample data, so the format must come
 * first. The writer puts a header in front of samples that are always stored as 16-bit.
 */
#include "platform/media/WavFile.h"

#include <cstring>

namespace media {

namespace {
const unsigned char* bytesOfWav(std::string_view s) { return reinterpret_cast<const unsigned char*>(s.data()); }
}  // namespace

base::Result<PcmAudio> WavFile::read(std::string_view in) {
    if (in.size() < 12 || in.substr(0, 4) != "RIFF" || in.substr(8, 4) != "WAVE") return base::fail("not a WAVE file");
    const unsigned char* p = bytesOfWav(in);
    int channels = 0, rate = 0, bits = 0;
    bool haveFormat = false;
    size_t pos = 12;
    while (pos + 8 <= in.size()) {
        const std::string_view type = in.substr(pos, 4);
        const uint64_t size = bytes::le32(p + pos + 4);
        const size_t body = pos + 8;
        // The loop condition guarantees that body is at most in.size(), so this subtraction cannot
        // wrap, whereas adding an untrusted size to body is avoided.
        if (size > in.size() - body) return base::fail("WAVE chunk '" + std::string(type) + "' runs past the end");
        if (type == "fmt ") {
            if (size < 16) return base::fail("WAVE format block too short");
            const int tag = bytes::le16(p + body);
            channels = bytes::le16(p + body + 2);
            rate = static_cast<int>(bytes::le32(p + body + 4));
            bits = bytes::le16(p + body + 14);
            if (tag != 1) return base::fail("WAVE data is not integer PCM");
            // These limits also keep frameBytes below at 1 to 16, so its division never meets
            // zero.
            if (channels < 1 || channels > 8 || rate < 1 || rate > 384000 || (bits != 8 && bits != 16))
                return base::fail("WAVE format not supported");
            haveFormat = true;
        } else if (type == "data") {
            if (!haveFormat) return base::fail("WAVE data before its format");
            PcmAudio out;
            out.sampleRate = rate;
            out.channels = channels;
            const size_t frameBytes = static_cast<size_t>(channels) * (bits / 8);
            // Only whole frames count: 10 bytes of 16-bit stereo have 4-byte frames, giving 2
            // frames and 4 samples, and the last 2 bytes are dropped.
            const size_t count = (size / frameBytes) * channels;
            out.samples.resize(count);
            const unsigned char* s = p + body;
            // An 8-bit sample of 0 becomes -32768, 128 becomes 0 and 255 becomes 32512.
            for (size_t i = 0; i < count; ++i)
                out.samples[i] = bits == 16 ? static_cast<int16_t>(bytes::le16(s + 2 * i))
                                            : static_cast<int16_t>((static_cast<int>(s[i]) - 128) * 256);
            return out;
        }
        // A 5-byte chunk advances by 6; if its padding byte is absent, pos passes the end and the
        // loop stops.
        pos = body + size + (size & 1);  // chunks are padded to an even length
    }
    return base::fail(haveFormat ? "WAVE file has no data" : "WAVE file has no format");
}

std::string WavFile::header(int sampleRate, int channels, int bitsPerSample, uint32_t dataBytes, int formatBlockSize) {
    std::string h;
    const int blockAlign = channels * bitsPerSample / 8;
    h += "RIFF";
    // The RIFF length leaves out its own first 8 bytes: with a 16-byte format block it is
    // dataBytes + 36.
    bytes::putLe(h, 4 + (8 + formatBlockSize) + 8 + static_cast<uint64_t>(dataBytes), 4);
    h += "WAVEfmt ";
    bytes::putLe(h, formatBlockSize, 4);
    bytes::putLe(h, 1, 2);
    bytes::putLe(h, channels, 2);
    bytes::putLe(h, sampleRate, 4);
    bytes::putLe(h, static_cast<uint64_t>(sampleRate) * blockAlign, 4);
    bytes::putLe(h, blockAlign, 2);
    bytes::putLe(h, bitsPerSample, 2);
    // formatBlockSize must be at least 16, since a negative difference would become a huge length.
    h.append(static_cast<size_t>(formatBlockSize - 16), '\0');
    h += "data";
    bytes::putLe(h, dataBytes, 4);
    return h;
}

std::string WavFile::write(const PcmAudio& audio) {
    std::string out = header(audio.sampleRate, audio.channels, 16, static_cast<uint32_t>(audio.samples.size() * 2));
    for (int16_t s : audio.samples) bytes::putLe(out, static_cast<uint16_t>(s), 2);
    return out;
}

}  // namespace media
