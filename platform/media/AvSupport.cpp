/*
 * Opens media through FFmpeg and moves values between its structures and this layer's own types.
 * Both public openers end in openWith, which limits the protocols, opens the input, reads its
 * stream facts and hands back an owning pointer; an input from there can go on to openDecoder.
 * FFmpeg's negative return codes become failed results whose text comes from errorText. The
 * display matrix pair converts between FFmpeg's fixed-point side data and plain doubles.
 */
#include "platform/media/AvSupport.h"

extern "C" {
#include <libavutil/dict.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
}

#include <cstdint>
#include <cstring>
#include <mutex>

namespace media::av {

std::string errorText(int code) {
    char buf[AV_ERROR_MAX_STRING_SIZE] = {};
    // A negative return means FFmpeg has no text of its own for the code, so the bare number is
    // reported instead.
    if (av_strerror(code, buf, sizeof buf) < 0) return "error " + std::to_string(code);
    return buf;
}

void quietLibraries() {
    // FFmpeg's own chatter (encoder statistics, probing notes) is not this
    // system's log; real failures come back as errors.
    static std::once_flag once;
    // The log level is global to the process, so setting it once covers later FFmpeg calls on any
    // thread.
    std::call_once(once, [] { av_log_set_level(AV_LOG_ERROR); });
}

namespace {

base::Result<Input> openWith(const std::string& name, const std::string& address, const char* protocols,
                             const AVIOInterruptCB* interrupt = nullptr) {
    quietLibraries();
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", protocols, 0);
    AVFormatContext* raw = avformat_alloc_context();
    if (!raw) return base::fail("out of memory");
    // The callback must be in place before the open call, which may itself wait on the network;
    // that is why the context is allocated by hand.
    if (interrupt) raw->interrupt_callback = *interrupt;
    // On failure FFmpeg frees the context passed in and nulls the pointer, so the error return
    // below has nothing to close.
    int rc = avformat_open_input(&raw, address.c_str(), nullptr, &options);
    // The open call leaves unused options in the dictionary, so it is freed before the result is
    // tested, on success and failure alike.
    av_dict_free(&options);
    if (rc < 0) return base::fail("cannot open " + name + ": " + errorText(rc));
    // From here the owner closes the input on every return, including the failure just below.
    Input input(raw);
    rc = avformat_find_stream_info(input.get(), nullptr);
    if (rc < 0) return base::fail("cannot read the streams of " + name + ": " + errorText(rc));
    return input;
}

}  // namespace

base::Result<Input> openFile(const std::filesystem::path& path) {
    return openWith(path.string(), "file:" + path.string(), "file");
}

base::Result<Input> openLoopbackAddress(const std::string& url, const AVIOInterruptCB* interrupt) {
    // Each prefix ends in ":" or "/", so a longer host name that merely begins with "localhost"
    // does not match, and the bare host without either is refused.
    for (const char* prefix : {"http://127.0.0.1:", "http://127.0.0.1/", "http://localhost:", "http://localhost/"})
        if (url.rfind(prefix, 0) == 0) return openWith(url, url, "http,tcp", interrupt);
    return base::fail("not an address on this machine: " + url);
}

// The caller must pass a valid stream index; it is used without a check.
base::Result<Codec> openDecoder(const AVFormatContext& input, int stream) {
    const AVCodecParameters* par = input.streams[stream]->codecpar;
    const AVCodec* decoder = avcodec_find_decoder(par->codec_id);
    if (!decoder) return base::fail("no decoder for the stream's codec");
    Codec codec(avcodec_alloc_context3(decoder));
    if (!codec) return base::fail("cannot allocate a decoder");
    int rc = avcodec_parameters_to_context(codec.get(), par);
    if (rc < 0) return base::fail("cannot set up the decoder: " + errorText(rc));
    // Gives the decoder the unit of the packets' timestamps, and is set before the decoder is
    // opened.
    codec->pkt_timebase = input.streams[stream]->time_base;
    rc = avcodec_open2(codec.get(), decoder, nullptr);
    if (rc < 0) return base::fail("cannot open the decoder: " + errorText(rc));
    return codec;
}

// The matrix is stored as in the file's track header: a, b, c, d and the
// translation in 16.16 fixed point, the third column in 2.30.
Matrix displayMatrix(const AVStream& stream) {
    size_t size = 0;
    const uint8_t* data = av_stream_get_side_data(&stream, AV_PKT_DATA_DISPLAYMATRIX, &size);
    // Missing or short side data yields a default Matrix, which is the identity.
    if (!data || size < 9 * sizeof(int32_t)) return {};
    int32_t m[9];
    std::memcpy(m, data, sizeof m);
    auto fixed = [](int32_t v) { return v / 65536.0; };
    // Entries 2, 5 and 8 are the third column and are skipped. A stored quarter turn of 0, 65536,
    // 0, -65536, 0 reads as a=0, b=1, c=-1, d=0.
    return {fixed(m[0]), fixed(m[1]), fixed(m[3]), fixed(m[4]), fixed(m[6]), fixed(m[7])};
}

void setDisplayMatrix(AVStream& stream, const Matrix& t) {
    // Truncates toward zero, so 0.5 becomes 32768. Values must stay below 32768 in size to fit the
    // 16 integer bits.
    auto fixed = [](double v) { return static_cast<int32_t>(v * 65536.0); };
    int32_t m[9] = {fixed(t.a), fixed(t.b), 0, fixed(t.c), fixed(t.d), 0, fixed(t.tx), fixed(t.ty), 1 << 30};
    uint8_t* data = av_stream_new_side_data(&stream, AV_PKT_DATA_DISPLAYMATRIX, sizeof m);
    // If the allocation fails, the stream is left without this matrix and the caller is not told.
    if (data) std::memcpy(data, m, sizeof m);
}

}  // namespace media::av
