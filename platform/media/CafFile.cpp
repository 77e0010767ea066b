/*
 * Writes the header of a linear-PCM CAF recording and reads such files back into 16-bit samples.
 * The header can go out before the length is known, with a marker for the size, and dataSizeField
 * later supplies the real one. The full reader walks the chunks in whatever order they come,
 * requiring only that the description precede the data. voiceSamplesOffset is a separate, stricter
 * walk that accepts one fixed chunk order and answers 0 instead of an error.
 */
#include "platform/media/CafFile.h"

#include <cstring>

namespace media {

namespace {

const unsigned char* bytesOfCaf(std::string_view s) { return reinterpret_cast<const unsigned char*>(s.data()); }

constexpr uint32_t kFlagFloat = 1;
constexpr uint32_t kFlagLittleEndian = 2;
constexpr uint64_t kFreeBytes = 16;
constexpr uint64_t kSizeToEnd = ~uint64_t{0};

// Assembles the bits as an integer first, so the result does not depend on the machine's byte
// order; memcpy then reinterprets them without breaking aliasing rules.
double be64Double(const unsigned char* p) {
    const uint64_t bits = bytes::be64(p);
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

}  // namespace

// The pieces add up to kHeaderSize: 8 for the file header, 44 for "desc", 28 for "free", 12 for
// the "data" chunk header and 4 for the edit count make 96. Changing any of them moves
// kDataSizeOffset too.
std::string CafFile::header(int sampleRate, int channels, int bitsPerSample, std::optional<uint64_t> sampleBytes) {
    std::string h = "caff";
    bytes::putBe(h, 1, 2);
    bytes::putBe(h, 0, 2);
    h += "desc";
    bytes::putBe(h, 32, 8);
    const double rate = sampleRate;
    uint64_t rateBits;
    std::memcpy(&rateBits, &rate, sizeof rateBits);
    bytes::putBe(h, rateBits, 8);
    h += "lpcm";
    bytes::putBe(h, kFlagLittleEndian, 4);
    // For 16-bit stereo this is 2 * 16 / 8 = 4.
    bytes::putBe(h, static_cast<uint64_t>(channels) * bitsPerSample / 8, 4);  // bytes per packet
    bytes::putBe(h, 1, 4);                                                    // frames per packet
    bytes::putBe(h, channels, 4);
    bytes::putBe(h, bitsPerSample, 4);
    h += "free";
    bytes::putBe(h, kFreeBytes, 8);
    h.append(kFreeBytes, '\0');
    h += "data";
    h += sampleBytes ? dataSizeField(*sampleBytes) : dataSizeField(kSizeToEnd);
    bytes::putBe(h, 0, 4);  // edit count
    return h;
}

std::string CafFile::dataSizeField(uint64_t sampleBytes) {
    std::string f;
    // The marker passes through unchanged, since adding 4 to it would wrap round to 3. An ordinary
    // 3200 sample bytes gives 3204.
    bytes::putBe(f, sampleBytes == kSizeToEnd ? kSizeToEnd : sampleBytes + 4, 8);
    return f;
}

base::Result<PcmAudio> CafFile::read(std::string_view in) {
    if (in.size() < 8 || in.substr(0, 4) != "caff") return base::fail("not a CAF file");
    const unsigned char* p = bytesOfCaf(in);
    int channels = 0, bits = 0, rate = 0;
    bool little = false, haveDesc = false;
    size_t pos = 8;
    // Continues only while a whole 12-byte chunk header remains; a shorter tail is ignored.
    while (pos + 12 <= in.size()) {
        const std::string_view type = in.substr(pos, 4);
        const uint64_t size = bytes::be64(p + pos + 4);
        const size_t body = pos + 12;
        const size_t left = in.size() - body;
        // Handled before the general size check below, because the "to the end" marker would fail
        // that check.
        if (type == "data") {
            // Without the description the frame size would be 0, and the division below needs it.
            if (!haveDesc) return base::fail("CAF data before its description");
            const uint64_t length = size == kSizeToEnd ? left : size;
            if (length > left) return base::fail("CAF data runs past the end");
            if (length < 4) return base::fail("CAF data without its edit count");
            PcmAudio out;
            out.sampleRate = rate;
            out.channels = channels;
            const size_t frameBytes = static_cast<size_t>(channels) * (bits / 8);
            // Whole division drops an incomplete last frame. With 16-bit stereo and a length of
            // 14, 10 bytes remain after the edit count, giving 2 frames and 4 samples.
            const size_t count = ((length - 4) / frameBytes) * channels;
            out.samples.resize(count);
            const unsigned char* s = p + body + 4;
            for (size_t i = 0; i < count; ++i) {
                if (bits == 8) {
                    // Widens signed 8-bit samples to the 16-bit range: -128 becomes -32768 and 127
                    // becomes 32512.
                    out.samples[i] = static_cast<int16_t>(static_cast<int8_t>(s[i]) * 256);
                } else {
                    const unsigned char* q = s + 2 * i;
                    out.samples[i] = static_cast<int16_t>(little ? (q[0] | (q[1] << 8)) : ((q[0] << 8) | q[1]));
                }
            }
            return out;
        }
        // Also keeps the step to the next chunk from overflowing, as the size is now known to fit
        // in the input.
        if (size > left) return base::fail("CAF chunk '" + std::string(type) + "' runs past the end");
        if (type == "desc") {
            if (size < 32) return base::fail("CAF description too short");
            const double r = be64Double(p + body);
            const uint32_t flags = bytes::be32(p + body + 12);
            // A count too large for int turns negative here and is refused by the range check
            // below.
            channels = static_cast<int>(bytes::be32(p + body + 24));
            bits = static_cast<int>(bytes::be32(p + body + 28));
            if (in.substr(body + 8, 4) != "lpcm" || (flags & kFlagFloat))
                return base::fail("CAF data is not integer PCM");
            // The rate test is written as a negated range so that NaN fails it too.
            if (!(r >= 1 && r <= 384000) || channels < 1 || channels > 8 || (bits != 8 && bits != 16))
                return base::fail("CAF format not supported");
            rate = static_cast<int>(r);
            little = (flags & kFlagLittleEndian) != 0;
            haveDesc = true;
        }
        pos = body + size;
    }
    return base::fail(haveDesc ? "CAF file has no data" : "CAF file has no description");
}

// For the recorder's own layout the result is 8 + 44 + 28 + 12 = 92, four less than kHeaderSize,
// so the edit count lies after the returned offset.
size_t CafFile::voiceSamplesOffset(std::string_view in) {
    if (in.size() < 4 || in.substr(0, 4) != "caff") return 0;
    static constexpr std::string_view kOrder[] = {"desc", "free", "data"};
    const unsigned char* p = bytesOfCaf(in);
    size_t pos = 8;
    for (std::string_view want : kOrder) {
        // The first test must come first: the subtraction is unsigned and would wrap if pos were
        // past the end.
        if (pos > in.size() || in.size() - pos < 12) return 0;
        if (in.substr(pos, 4) != want) return 0;
        // The size marker of a running recording has low bits that are not zero, so an unfinished
        // file is accepted.
        const uint32_t low = static_cast<uint32_t>(bytes::be64(p + pos + 4));
        if (low == 0) return 0;
        // Returns before the bounds check below, so the data size itself is not compared with the
        // input.
        if (want == "data") return pos + 12;
        if (low > in.size() - pos - 12) return 0;
        pos += 12 + low;
    }
    return 0;
}

}  // namespace media
