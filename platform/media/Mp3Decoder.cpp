/*
 * Turns MPEG audio held in memory into one block of 16-bit samples. A cheap check of the first
 * bytes is separate from the real decoding, which feeds the whole input to libmpg123 once and then
 * pulls frames until the library asks for more. The first format report fixes the rate and channel
 * count of the result, and a later, different one ends in an error.
 */
#include "platform/media/Mp3Decoder.h"

#include <mpg123.h>

#include <memory>
#include <mutex>

namespace media {

namespace {

struct HandleCloser {
    void operator()(mpg123_handle* h) const {
        mpg123_close(h);
        mpg123_delete(h);
    }
};

// Reads three bytes, so the caller checks the length. FF FB 90 passes: version bits 3, layer bits
// 1, bit-rate index 9, sample-rate index 0.
bool frameHeader(const unsigned char* p) {
    // Sync, a known version and layer, a bit-rate index that is neither free nor bad,
    // and a known sample rate.
    return p[0] == 0xFF && (p[1] & 0xE0) == 0xE0 && ((p[1] >> 3) & 3) != 1 && ((p[1] >> 1) & 3) != 0 &&
           (p[2] >> 4) != 0 && (p[2] >> 4) != 15 && ((p[2] >> 2) & 3) != 3;
}

}  // namespace

bool Mp3Decoder::looksLikeMp3(std::string_view b) {
    if (b.size() >= 10 && b.substr(0, 3) == "ID3") return true;
    return b.size() >= 4 && frameHeader(reinterpret_cast<const unsigned char*>(b.data()));
}

base::Result<PcmAudio> Mp3Decoder::decode(std::string_view bytes) {
    static std::once_flag once;
    // Library setup is shared by all calls, and call_once keeps concurrent ones from running it
    // twice.
    std::call_once(once, [] { mpg123_init(); });
    int err = MPG123_OK;
    std::unique_ptr<mpg123_handle, HandleCloser> h(mpg123_new(nullptr, &err));
    if (!h) return base::fail("MP3 decoder could not start");
    mpg123_param(h.get(), MPG123_ADD_FLAGS, MPG123_QUIET, 0);
    // Every rate and channel count the stream has, always as 16-bit signed samples.
    mpg123_format_none(h.get());
    const long* rates = nullptr;
    size_t rateCount = 0;
    mpg123_rates(&rates, &rateCount);
    for (size_t i = 0; i < rateCount; ++i)
        mpg123_format(h.get(), rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
    if (mpg123_open_feed(h.get()) != MPG123_OK) return base::fail("MP3 decoder could not open");
    if (mpg123_feed(h.get(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()) != MPG123_OK)
        return base::fail("MP3 decoder refused the bytes");

    PcmAudio out;
    for (;;) {
        off_t frame = 0;
        unsigned char* audio = nullptr;
        size_t size = 0;
        const int rc = mpg123_decode_frame(h.get(), &frame, &audio, &size);
        if (rc == MPG123_NEW_FORMAT) {
            long rate = 0;
            int channels = 0, encoding = 0;
            mpg123_getformat(h.get(), &rate, &channels, &encoding);
            if (out.sampleRate != 0 && (out.sampleRate != rate || out.channels != channels))
                return base::fail("MP3 stream changes format");
            out.sampleRate = static_cast<int>(rate);
            out.channels = channels;
            continue;
        }
        // All input was fed above, so a request for more is the normal end.
        if (rc == MPG123_NEED_MORE || rc == MPG123_DONE) break;
        if (rc != MPG123_OK) return base::fail(std::string("MP3 decoding failed: ") + mpg123_strerror(h.get()));
        const auto* s = reinterpret_cast<const int16_t*>(audio);
        // size is in bytes: a stereo frame of 1152 samples per channel is 4608 bytes, or 2304
        // values.
        out.samples.insert(out.samples.end(), s, s + size / 2);
    }
    if (out.sampleRate == 0 || out.samples.empty()) return base::fail("no MP3 frames");
    return out;
}

}  // namespace media
