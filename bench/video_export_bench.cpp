// Exporting 10 s of the synthetic camera's recording (640 x 480, held upright, with a
// tone) to the square 480 x 480 H.264/AAC movie, through the project's export
// session; beside it, the same transcode written straight on FFmpeg's libraries:
// decode, turn and cut the middle square with plain loops, encode with the same
// x264 settings, re-encode the sound, write the MPEG-4 file. The goal: the project
// within a small margin of the libraries alone.
#include <benchmark/benchmark.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
}

#include <filesystem>
#include <memory>

#include "platform/base/testing/TestDir.h"
#include "platform/media/SyntheticCamera.h"
#include "platform/media/VideoExportSession.h"

namespace {

namespace fs = std::filesystem;

const fs::path& capture() {
    // The directory is declared before the path and both last until the program exits, so the
    // recording is made once, on the first call, and later calls return the same file. A failed
    // recording aborts, since both benchmarks read it.
    static base::TestDir dir;
    static fs::path path = [] {
        fs::path p = dir.path() / "capture.mp4";
        if (!media::SyntheticCamera::recordMovie(p, 10.0)) std::abort();
        return p;
    }();
    return path;
}

fs::path outputPath(const char* name) {
    static base::TestDir dir;
    return dir.path() / name;
}

void BM_ProjectSquareExport(benchmark::State& state) {
    const fs::path out = outputPath("project.mp4");
    auto composition = media::VideoComposition::squareOf(capture());
    if (!composition) {
        state.SkipWithError("cannot read the capture");
        return;
    }
    for (auto _ : state) {
        fs::remove(out);
        if (!media::VideoExportSession::exportNow(*composition, out)) state.SkipWithError("export failed");
    }
    // kIsRate divides by elapsed time, which is wall time because of UseRealTime below: 20 exports
    // in 4 s give 10 * 20 / 4 = 50.
    state.counters["x_realtime"] = benchmark::Counter(10.0 * state.iterations(), benchmark::Counter::kIsRate);
}

// The libraries alone. Knows the input's shape (a quarter-turned 640 x 480 picture,
// mono AAC at 44.1 kHz), as a one-off program would.
bool ffmpegSquareTranscode(const fs::path& in, const fs::path& out) {
    AVFormatContext* ic = nullptr;
    if (avformat_open_input(&ic, in.c_str(), nullptr, nullptr) < 0) return false;
    avformat_find_stream_info(ic, nullptr);
    const int vs = av_find_best_stream(ic, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    const int as = av_find_best_stream(ic, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    // The stream's parameters must reach the context before avcodec_open2, because MP4 keeps the
    // codecs' setup data there and not in the packets. The caller frees the returned context.
    auto openDecoder = [&](int s) {
        const AVCodec* c = avcodec_find_decoder(ic->streams[s]->codecpar->codec_id);
        AVCodecContext* ctx = avcodec_alloc_context3(c);
        avcodec_parameters_to_context(ctx, ic->streams[s]->codecpar);
        avcodec_open2(ctx, c, nullptr);
        return ctx;
    };
    AVCodecContext* vdec = openDecoder(vs);
    AVCodecContext* adec = openDecoder(as);
    // The decoder reports the stored picture, before any turning: 640 x 480 gives side 480 and cut
    // 80, the columns dropped at either end. The loops in turn rely on srcW >= srcH.
    const int srcW = vdec->width, srcH = vdec->height, side = std::min(srcW, srcH), cut = (srcW - srcH) / 2;

    AVFormatContext* oc = nullptr;
    avformat_alloc_output_context2(&oc, nullptr, "mp4", out.c_str());
    const AVCodec* h264 = avcodec_find_encoder_by_name("libx264");
    AVCodecContext* venc = avcodec_alloc_context3(h264);
    venc->width = side;
    venc->height = side;
    venc->time_base = {1, 30};
    venc->framerate = {30, 1};
    venc->pix_fmt = AV_PIX_FMT_YUV420P;
    venc->gop_size = 60;
    // MP4 stores the codec headers once for the whole track, so the encoder has to know before it
    // opens that they belong in its extradata.
    venc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    av_opt_set(venc->priv_data, "preset", "veryfast", 0);
    av_opt_set(venc->priv_data, "crf", "26", 0);
    avcodec_open2(venc, h264, nullptr);
    AVStream* vst = avformat_new_stream(oc, nullptr);
    avcodec_parameters_from_context(vst->codecpar, venc);
    vst->time_base = venc->time_base;
    const AVCodec* aac = avcodec_find_encoder(AV_CODEC_ID_AAC);
    AVCodecContext* aenc = avcodec_alloc_context3(aac);
    // Planar float is also what FFmpeg's AAC decoder gives out, and rate and channels are copied
    // from it, so decoded frames need no resampling.
    aenc->sample_fmt = AV_SAMPLE_FMT_FLTP;
    aenc->sample_rate = adec->sample_rate;
    av_channel_layout_copy(&aenc->ch_layout, &adec->ch_layout);
    aenc->bit_rate = 64000;
    aenc->time_base = {1, adec->sample_rate};
    aenc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    avcodec_open2(aenc, aac, nullptr);
    AVStream* ast = avformat_new_stream(oc, nullptr);
    avcodec_parameters_from_context(ast->codecpar, aenc);
    ast->time_base = aenc->time_base;
    avio_open(&oc->pb, out.c_str(), AVIO_FLAG_WRITE);
    AVDictionary* mux = nullptr;
    // faststart moves the index ahead of the media data, a second pass that runs when the trailer
    // is written and so counts in the measured time.
    av_dict_set(&mux, "movflags", "+faststart", 0);
    const bool started = avformat_write_header(oc, &mux) >= 0;
    av_dict_free(&mux);

    AVPacket* pkt = av_packet_alloc();
    AVPacket* opkt = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    AVFrame* square = av_frame_alloc();
    square->format = AV_PIX_FMT_YUV420P;
    square->width = side;
    square->height = side;
    av_frame_get_buffer(square, 0);
    int64_t frames = 0;
    auto drain = [&](AVCodecContext* enc, AVStream* st) {
        while (avcodec_receive_packet(enc, opkt) == 0) {
            // avformat_write_header may replace the stream's time base, so every packet is
            // converted from the encoder's units. av_interleaved_write_frame then takes over the
            // packet's data and leaves opkt blank for the next round.
            av_packet_rescale_ts(opkt, enc->time_base, st->time_base);
            opkt->stream_index = st->index;
            av_interleaved_write_frame(oc, opkt);
        }
    };
    // Upright picture (X, Y) of the middle square is sensor pixel (Y + cut, H - 1 - X).
    auto turn = [&](const AVFrame& f) {
        // The encoder may still hold a reference to the previous picture's buffer. In that case
        // square gets a new buffer here, so this has to come before its data pointers are read.
        av_frame_make_writable(square);
        for (int y = 0; y < side; ++y) {
            uint8_t* row = square->data[0] + y * square->linesize[0];
            // With 640 x 480, output (0, 0) reads row 479, column 80, and output (479, 479) reads
            // row 0, column 559.
            for (int x = 0; x < side; ++x) row[x] = f.data[0][(srcH - 1 - x) * f.linesize[0] + y + cut];
        }
        for (int p = 1; p <= 2; ++p)
            for (int y = 0; y < side / 2; ++y) {
                // Chroma planes are half size both ways, so height and cut are halved too: output
                // (0, 0) reads row 239, column 40.
                uint8_t* row = square->data[p] + y * square->linesize[p];
                for (int x = 0; x < side / 2; ++x) row[x] = f.data[p][(srcH / 2 - 1 - x) * f.linesize[p] + y + cut / 2];
            }
        // Timing comes from this count in ticks of 1/30 s, not from the source's timestamps: pts
        // 60 is shown at 2 s.
        square->pts = frames++;
        avcodec_send_frame(venc, square);
        drain(venc, vst);
    };
    auto takeVideo = [&] {
        while (avcodec_receive_frame(vdec, frame) == 0) turn(*frame);
    };
    auto takeAudio = [&] {
        while (avcodec_receive_frame(adec, frame) == 0) {
            frame->pts = av_rescale_q(frame->pts, ic->streams[as]->time_base, aenc->time_base);
            avcodec_send_frame(aenc, frame);
            drain(aenc, ast);
        }
    };
    while (av_read_frame(ic, pkt) >= 0) {
        if (pkt->stream_index == vs) {
            avcodec_send_packet(vdec, pkt);
            takeVideo();
        } else if (pkt->stream_index == as) {
            avcodec_send_packet(adec, pkt);
            takeAudio();
        }
        av_packet_unref(pkt);
    }
    // A null packet makes a decoder release the frames it still holds. Those go on to the
    // encoders, so both decoders are drained before the encoders get their null frame.
    avcodec_send_packet(vdec, nullptr);
    takeVideo();
    avcodec_send_packet(adec, nullptr);
    takeAudio();
    avcodec_send_frame(venc, nullptr);
    drain(venc, vst);
    avcodec_send_frame(aenc, nullptr);
    drain(aenc, ast);
    // The trailer is written only after a successful header, and before the file is closed,
    // because the index goes out with it.
    const bool ok = started && av_write_trailer(oc) >= 0 && frames > 0;
    avio_closep(&oc->pb);
    av_frame_free(&square);
    av_frame_free(&frame);
    av_packet_free(&opkt);
    av_packet_free(&pkt);
    avcodec_free_context(&venc);
    avcodec_free_context(&aenc);
    avcodec_free_context(&vdec);
    avcodec_free_context(&adec);
    avformat_free_context(oc);
    avformat_close_input(&ic);
    return ok;
}

void BM_FFmpegAloneSquareTranscode(benchmark::State& state) {
    const fs::path out = outputPath("ffmpeg.mp4");
    // Makes the recording now if it does not exist yet, which keeps it out of the timed loop.
    capture();
    for (auto _ : state) {
        fs::remove(out);
        if (!ffmpegSquareTranscode(capture(), out)) state.SkipWithError("transcode failed");
    }
    state.counters["x_realtime"] = benchmark::Counter(10.0 * state.iterations(), benchmark::Counter::kIsRate);
}

// x264 encodes on its own threads: wall time is what a user waits.
BENCHMARK(BM_FFmpegAloneSquareTranscode)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ProjectSquareExport)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
