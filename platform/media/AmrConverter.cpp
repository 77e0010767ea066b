/*
 * Turns recorded PCM into AMR storage and AMR back into a WAV. Encoding skips to the samples,
 * mixes each block of 160 down to mono and appends one codec frame per block. Decoding first
 * passes its input through amrStorage, which accepts plain AMR or pulls the payload out of a 3GPP
 * container, then walks the frames and puts a WAV header before the collected samples. Failures
 * come back as a message with a code, never as partial output.
 */
#include "platform/media/AmrConverter.h"

#include <bit>
#include <cstring>

#include "platform/media/AmrCodec.h"
#include "platform/media/CafFile.h"
#include "platform/media/PcmAudio.h"
#include "platform/media/WavFile.h"

namespace media {

namespace {

const unsigned char* bytesOfAmr(std::string_view s) { return reinterpret_cast<const unsigned char*>(s.data()); }

// One input frame of 160 samples, mixed down to mono 16-bit.
void toMono(const unsigned char* in, int channels, int bits, int16_t* out) {
    // On a little-endian machine the input bytes already have the layout of int16_t; memcpy also
    // spares `in` from having to be aligned.
    if (channels == 1 && bits == 16 && std::endian::native == std::endian::little) {
        std::memcpy(out, in, amr::kFrameSamples * sizeof(int16_t));  // the recorder's own format
        return;
    }
    for (int i = 0; i < amr::kFrameSamples; ++i) {
        if (bits == 16 && channels == 1) {
            out[i] = static_cast<int16_t>(bytes::le16(in + static_cast<ptrdiff_t>(i) * 2));
        } else if (bits == 16) {
            const unsigned char* s = in + static_cast<ptrdiff_t>(i) * 4;
            // The cast to int16_t restores the sign before widening; without it a quiet negative
            // sample would count as a large positive one.
            const int a = static_cast<int16_t>(bytes::le16(s));
            const int b = static_cast<int16_t>(bytes::le16(s + 2));
            out[i] = static_cast<int16_t>((a + b) >> 1);  // floor of the mean, no overflow in int
        } else {
            // Unsigned bytes scaled as they are (0 to 32640), the second channel dropped.
            out[i] = static_cast<int16_t>(in[static_cast<ptrdiff_t>(i) * channels] * 128);
        }
    }
}

}  // namespace

base::Result<std::string> AmrConverter::encodeToAmr(std::string_view in, int channels, int bits) {
    if (in.empty()) return base::fail("no recording", kNoInput);
    const size_t offset = CafFile::voiceSamplesOffset(in);
    if (in.size() <= offset) return base::fail("recording holds no samples", kNoSamples);
    // Must come before the frame size is worked out, as toMono's strides hold just for these
    // formats.
    if ((channels != 1 && channels != 2) || (bits != 8 && bits != 16))
        return base::fail("recording format not supported", kUnsupportedFormat);

    amr::Encoder encoder;
    if (!encoder.valid()) return base::fail("AMR encoder could not start", kCodec);
    const size_t frameIn = static_cast<size_t>(amr::kFrameSamples) * channels * (bits / 8);
    // Rounds down, so a trailing partial frame is dropped: 1000 bytes of 16-bit mono make 3 frames
    // of 320 and leave 40 unused.
    const size_t frames = (in.size() - offset) / frameIn;
    std::string out(amr::kMagic);
    out.reserve(out.size() + frames * amr::frameBytes(amr::kModeMR795));
    int16_t pcm[amr::kFrameSamples];
    const unsigned char* p = bytesOfAmr(in) + offset;
    for (size_t f = 0; f < frames; ++f, p += frameIn) {
        toMono(p, channels, bits, pcm);
        if (encoder.encode(pcm, out) < 1) return base::fail("AMR encoder failed", kCodec);
    }
    return out;
}

base::Result<std::string> AmrConverter::amrStorage(std::string_view in) {
    if (in.empty()) return base::fail("no voice data", kNoInput);
    if (in.substr(0, amr::kMagic.size()) == amr::kMagic) return std::string(in);
    // The minimum size also keeps the reads at the front in bounds and `in.size() - 8` below from
    // wrapping.
    if (in.size() < 50 || in.substr(4, 4) != "ftyp") return base::fail("not AMR or 3GPP", kNotAmr);
    size_t box = bytes::be32(bytesOfAmr(in)) & ~uint32_t{3};
    if (box < 16) box = 16;
    std::string out(amr::kMagic);
    if (box <= in.size() - 8) {
        // The box after "ftyp" is found by position, and its declared size counts its own 8-byte
        // header. With a first box of 24 and a declared size of 108, 100 bytes are copied from
        // offset 32.
        const uint32_t declared = bytes::be32(bytesOfAmr(in) + box);
        const size_t payload = declared > 8 ? declared - 8 : 0;
        out.append(in.substr(box + 8, payload));  // substr stops at the end of the input
    }
    return out;
}

base::Result<std::string> AmrConverter::decodeToWav(std::string_view input) {
    auto storage = amrStorage(input);
    if (!storage) return storage.error();
    // A view into `storage`, which must therefore live until decoding ends.
    const std::string_view data = *storage;
    const size_t first = amr::kMagic.size();
    // Needs `at` to be no greater than the data's size, or the subtraction would wrap. The test
    // for a positive size turns away the modes without speech.
    const auto fits = [&](size_t at, int size) { return size > 0 && static_cast<size_t>(size) <= data.size() - at; };
    if (data.size() <= first + 1) return base::fail("AMR file has no whole frame", kFirstFrameUnreadable);
    const unsigned char header = static_cast<unsigned char>(data[first]);
    const int size = amr::frameBytes(amr::modeOf(header));
    if (!fits(first, size)) return base::fail("AMR first frame unreadable", kFirstFrameUnreadable);

    amr::Decoder decoder;
    if (!decoder.valid()) return base::fail("AMR decoder could not start", kCodec);
    std::string samples;
    int16_t pcm[amr::kFrameSamples];
    const auto decodeAt = [&](size_t at) {
        decoder.decode(bytesOfAmr(data) + at, pcm);
        for (int16_t s : pcm) bytes::putLe(samples, static_cast<uint16_t>(s), 2);
    };
    decodeAt(first);
    size_t pos = first + static_cast<size_t>(size);
    // Later frames are found by their header byte; anything else in between (frames
    // of another mode, stray bytes) is passed over a byte at a time.
    while (pos < data.size()) {
        // The search matches the first frame's whole header byte, so `size` holds for each hit.
        // With header 2C, mode 5, the first frame fills bytes 6 to 26 and the search starts at 27.
        const void* hit = std::memchr(data.data() + pos, header, data.size() - pos);
        if (!hit) break;
        const size_t at = static_cast<const char*>(hit) - data.data();
        // A cut-off last frame ends the loop without an error; what was decoded before it is kept.
        if (!fits(at, size)) break;
        decodeAt(at);
        pos = at + static_cast<size_t>(size);
    }
    // The header states the sample byte count, so it can be made just once the loop is done.
    return WavFile::header(amr::kSampleRate, 1, 16, static_cast<uint32_t>(samples.size()), 20) + samples;
}

}  // namespace media
