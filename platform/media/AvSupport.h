// AvSupport: owners for FFmpeg's objects and the one way this layer opens a local
// media file. Internal to platform/media. Stateless; any thread.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <filesystem>
#include <memory>
#include <string>

#include "platform/base/Result.h"

namespace media {
struct VideoAsset;
}

namespace media::av {

struct FormatCloser {
    void operator()(AVFormatContext* c) const { avformat_close_input(&c); }
};
struct CodecFreer {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct PacketFreer {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct FrameFreer {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct SwsFreer {
    void operator()(SwsContext* s) const { sws_freeContext(s); }
};
struct SwrFreer {
    void operator()(SwrContext* s) const { swr_free(&s); }
};

using Input = std::unique_ptr<AVFormatContext, FormatCloser>;
using Codec = std::unique_ptr<AVCodecContext, CodecFreer>;
using Packet = std::unique_ptr<AVPacket, PacketFreer>;
using Frame = std::unique_ptr<AVFrame, FrameFreer>;
using Sws = std::unique_ptr<SwsContext, SwsFreer>;
using Swr = std::unique_ptr<SwrContext, SwrFreer>;

std::string errorText(int code);

// Keeps FFmpeg's informational logging out of the process's output (once).
void quietLibraries();

// Opens a local file with its stream facts read. The "file:" protocol, and only it,
// keeps a name such as "http://..." or "pipe:0" (or a reference inside the file)
// from making the demuxer open anything else.
base::Result<Input> openFile(const std::filesystem::path& path);
// Opens an "http://" address on this machine (127.0.0.1 or localhost), through the
// HTTP and TCP protocols only; any other address is refused. `interrupt`, when
// given, can end a read that waits on the network.
base::Result<Input> openLoopbackAddress(const std::string& url, const AVIOInterruptCB* interrupt = nullptr);

// The facts of an opened input, as VideoAsset gives them (defined with it).
base::Result<VideoAsset> assetOf(AVFormatContext& input, const std::string& name);

// A decoder opened for one stream of `input`.
base::Result<Codec> openDecoder(const AVFormatContext& input, int stream);

// The stream's stored display matrix as (a, b, c, d, tx, ty); identity when none.
struct Matrix {
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
};
Matrix displayMatrix(const AVStream& stream);
void setDisplayMatrix(AVStream& stream, const Matrix& m);

}  // namespace media::av
