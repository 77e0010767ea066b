/*
 * Wraps a LAME handle that turns 16-bit samples into MP3 bytes appended to the caller's string.
 * Byte blocks are first copied into an aligned sample array, then encoded into a reused output
 * buffer sized for the worst case, and the bytes LAME returned are added to the result. Since LAME
 * holds input back between calls, blocks must come in order and the flush must come last.
 */
#include "platform/media/Mp3Encoder.h"

#include <lame/lame.h>

#include <bit>
#include <cstring>

namespace media {

namespace {
lame_t L(void* p) { return static_cast<lame_t>(p); }
}  // namespace

// Settings go in before lame_init_params, which checks them together. A negative mode or quality
// skips its setter and leaves LAME's default; bitRateKbps counts only when vbrMode is 0.
base::Result<std::unique_ptr<Mp3Encoder>> Mp3Encoder::create(const Settings& s) {
    lame_t lame = lame_init();
    if (!lame) return base::fail("MP3 encoder could not start");
    const bool rate = s.vbrMode != 0 ? lame_set_VBR(lame, static_cast<vbr_mode>(s.vbrMode)) == 0
                                     : lame_set_brate(lame, s.bitRateKbps) == 0;
    const bool accepted = s.channels >= 1 && s.channels <= 2 && s.inSampleRate > 0 && s.vbrMode >= 0 &&
                          s.vbrMode < vbr_max_indicator && lame_set_num_channels(lame, s.channels) == 0 &&
                          lame_set_in_samplerate(lame, s.inSampleRate) == 0 && rate &&
                          (s.mode < 0 || lame_set_mode(lame, static_cast<MPEG_mode>(s.mode)) == 0) &&
                          (s.quality < 0 || lame_set_quality(lame, s.quality) == 0);
    if (!accepted || lame_init_params(lame) < 0) {
        lame_close(lame);
        return base::fail("MP3 encoder refused its settings");
    }
    return std::unique_ptr<Mp3Encoder>(new Mp3Encoder(lame));
}

Mp3Encoder::~Mp3Encoder() { lame_close(L(lame_)); }

// 8192 frames need 8192 * 5 / 4 + 7200 = 17440 bytes. The buffer only grows, and growing may move
// it, so earlier pointers must not be reused.
char* Mp3Encoder::room(size_t frames) {
    // LAME's own bound for the worst case; a smaller buffer would make it refuse
    // the call and lose the block.
    const size_t room = frames * 5 / 4 + 7200;
    if (buffer_.size() < room) buffer_.resize(room);
    return buffer_.data();
}

namespace {
base::Status appended(int n, const std::string& buffer, std::string& out) {
    if (n < 0) return base::fail("MP3 encoder failed (" + std::to_string(n) + ")");
    out.append(buffer.data(), static_cast<size_t>(n));
    return {};
}
}  // namespace

base::Status Mp3Encoder::encode(const int16_t* left, const int16_t* right, int count, std::string& out) {
    if (count <= 0) return {};
    auto* into = reinterpret_cast<unsigned char*>(room(static_cast<size_t>(count)));
    return appended(
        lame_encode_buffer(L(lame_), left, right ? right : left, count, into, static_cast<int>(buffer_.size())),
        buffer_, out);
}

size_t Mp3Encoder::copySamples(std::string_view block) {
    const size_t count = block.size() / 2;
    samples_.resize(count);
    if constexpr (std::endian::native == std::endian::little) {
        // The block may start at an odd address, so its bytes are copied rather than read as
        // int16_t in place.
        std::memcpy(samples_.data(), block.data(), count * 2);
    } else {
        const auto* p = reinterpret_cast<const unsigned char*>(block.data());
        for (size_t i = 0; i < count; ++i) samples_[i] = static_cast<int16_t>(p[2 * i] | (p[2 * i + 1] << 8));
    }
    return count;
}

base::Status Mp3Encoder::encodeInterleavedBlock(std::string_view block, std::string& out) {
    const size_t count = copySamples(block);
    // 4096 bytes become 2048 samples per side; at a declared 88200 Hz they last as long as 1024
    // stereo frames at 44100 Hz.
    return encode(samples_.data(), samples_.data(), static_cast<int>(count), out);
}

base::Status Mp3Encoder::encodeStereoFrames(std::string_view block, std::string& out) {
    // Cut to whole frames: 10 bytes keep 8, which is 4 samples or 2 frames.
    const size_t frames = copySamples(block.substr(0, block.size() / 4 * 4)) / 2;
    if (frames == 0) return {};
    auto* into = reinterpret_cast<unsigned char*>(room(frames));
    return appended(lame_encode_buffer_interleaved(L(lame_), samples_.data(), static_cast<int>(frames), into,
                                                   static_cast<int>(buffer_.size())),
                    buffer_, out);
}

base::Status Mp3Encoder::flush(std::string& out) {
    // The buffer is still empty if nothing was encoded, and the flush needs room too.
    if (buffer_.size() < 7200) buffer_.resize(7200);
    const int n =
        lame_encode_flush(L(lame_), reinterpret_cast<unsigned char*>(buffer_.data()), static_cast<int>(buffer_.size()));
    if (n < 0) return base::fail("MP3 encoder failed to flush (" + std::to_string(n) + ")");
    out.append(buffer_.data(), static_cast<size_t>(n));
    return {};
}

}  // namespace media
