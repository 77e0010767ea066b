// TestVideo: writes small MPEG-4 videos of known colours for tests (header only;
// never part of the library). Call from one thread at a time per file.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <cmath>
#include <cstring>
#include <filesystem>

#include "platform/graphics/Image.h"

namespace media::testing {

struct Rgb {
    double r, g, b;
};

// Writes a small MPEG-4 video whose first frame is `first` and whose later frames
// are `rest`; true when the file was written.
inline bool writeVideo(const std::filesystem::path& path, int width, int height, Rgb first, Rgb rest, int frames = 5) {
    AVFormatContext* oc = nullptr;
    if (avformat_alloc_output_context2(&oc, nullptr, nullptr, path.c_str()) < 0) return false;
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
    AVStream* st = codec ? avformat_new_stream(oc, nullptr) : nullptr;
    AVCodecContext* enc = codec ? avcodec_alloc_context3(codec) : nullptr;
    AVFrame* frame = av_frame_alloc();
    AVPacket* pkt = av_packet_alloc();
    bool ok = st && enc && frame && pkt;
    if (ok) {
        enc->width = width;
        enc->height = height;
        enc->time_base = {1, 10};
        enc->framerate = {10, 1};
        enc->pix_fmt = AV_PIX_FMT_YUV420P;
        enc->gop_size = 10;
        enc->max_b_frames = 0;
        enc->flags |= AV_CODEC_FLAG_QSCALE;
        enc->global_quality = FF_QP2LAMBDA * 2;
        if (oc->oformat->flags & AVFMT_GLOBALHEADER) enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        ok = avcodec_open2(enc, codec, nullptr) >= 0 && avcodec_parameters_from_context(st->codecpar, enc) >= 0;
        st->time_base = enc->time_base;
    }
    ok = ok && avio_open(&oc->pb, path.c_str(), AVIO_FLAG_WRITE) >= 0 && avformat_write_header(oc, nullptr) >= 0;
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = width;
    frame->height = height;
    ok = ok && av_frame_get_buffer(frame, 0) >= 0;
    auto drain = [&] {
        while (avcodec_receive_packet(enc, pkt) == 0) {
            av_packet_rescale_ts(pkt, enc->time_base, st->time_base);
            pkt->stream_index = st->index;
            av_interleaved_write_frame(oc, pkt);
        }
    };
    for (int i = 0; ok && i < frames; ++i) {
        // BT.601 limited range, as the decoder side converts back.
        const Rgb c = i == 0 ? first : rest;
        const int y = static_cast<int>(std::lround(16 + 65.481 * c.r + 128.553 * c.g + 24.966 * c.b));
        const int u = static_cast<int>(std::lround(128 - 37.797 * c.r - 74.203 * c.g + 112.0 * c.b));
        const int v = static_cast<int>(std::lround(128 + 112.0 * c.r - 93.786 * c.g - 18.214 * c.b));
        ok = av_frame_make_writable(frame) >= 0;
        for (int row = 0; row < height; ++row) std::memset(frame->data[0] + row * frame->linesize[0], y, width);
        for (int row = 0; row < (height + 1) / 2; ++row) {
            std::memset(frame->data[1] + row * frame->linesize[1], u, (width + 1) / 2);
            std::memset(frame->data[2] + row * frame->linesize[2], v, (width + 1) / 2);
        }
        frame->pts = i;
        ok = ok && avcodec_send_frame(enc, frame) >= 0;
        drain();
    }
    if (ok) {
        avcodec_send_frame(enc, nullptr);
        drain();
        ok = av_write_trailer(oc) >= 0;
    }
    if (oc && oc->pb) avio_closep(&oc->pb);
    av_packet_free(&pkt);
    av_frame_free(&frame);
    avcodec_free_context(&enc);
    avformat_free_context(oc);
    return ok;
}

// The sum of a pixel's red, green and blue (0 black .. 3 white): enough to tell the
// synthetic camera's dark strip from its sky in an exported movie's frame.
inline double brightness(const gfx::Image& image, int x, int y) {
    const gfx::Color c = image.pixel(x, y);
    return c.r() + c.g() + c.b();
}

}  // namespace media::testing
