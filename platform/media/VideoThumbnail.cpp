/*
 * Decodes the first picture of a movie and hands it out as an opaque image, optionally turned the
 * way a player shows it. An opened input is moved into frameOf, which picks the video stream,
 * feeds the decoder until one picture comes out and passes it to toImage for conversion; turned
 * then redraws it through the track's transform. The preview path reads the movie's facts from the
 * same input first, so the movie is opened once. Failures travel as a null image with a text, and
 * no state is kept between calls.
 */
#include "platform/media/VideoThumbnail.h"

#include "platform/media/AvSupport.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/error.h>
#include <libswscale/swscale.h>
}

#include <algorithm>

#include "platform/media/VideoAsset.h"
#include <cstdint>
#include <cstring>
#include <vector>

namespace media {

namespace {

// A damaged file can hold any amount of data before (or instead of) a decodable
// picture; reading stops after this many packets.
constexpr int kMaxPackets = 20'000;

using av::CodecFreer;
using av::FrameFreer;
using av::PacketFreer;
using av::SwsFreer;

VideoThumbnail::Result failure(std::string text) { return {nullptr, std::move(text)}; }

// Converts a decoded frame into an opaque ARGB32 image.
VideoThumbnail::Result toImage(const AVFrame& frame, int maxSide) {
    const int w = frame.width, h = frame.height;
    // Checked on the decoded frame as well, since its size can differ from what the stream stated
    // and imageOf comes here directly. It must precede the allocations below, whose sizes follow
    // from w and h.
    if (w <= 0 || h <= 0 || w > maxSide || h > maxSide)
        return failure("video frame of " + std::to_string(w) + "x" + std::to_string(h) +
                       " pixels is outside the accepted size");
    // Source and target sizes are equal, so only the pixel format changes. RGB32 is a
    // native-endian 32-bit value with alpha in the top byte, the same layout as cairo's ARGB32.
    std::unique_ptr<SwsContext, SwsFreer> sws(sws_getContext(w, h, static_cast<AVPixelFormat>(frame.format), w, h,
                                                             AV_PIX_FMT_RGB32, SWS_BILINEAR, nullptr, nullptr,
                                                             nullptr));
    if (!sws) return failure("cannot convert the video frame's pixel format");
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    // Cairo reports a failed creation through the status, not through a null pointer. The surface
    // has no RAII owner here, so each early return from here on has to destroy it.
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return failure("cannot allocate a " + std::to_string(w) + "x" + std::to_string(h) + " image");
    }
    // Cairo requires a flush before its pixels are touched directly and mark_dirty afterwards.
    cairo_surface_flush(surface);
    unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    // The converter writes whole vector blocks, past the end of a row whose width is
    // no multiple of the block: it converts into rows with room to spare.
    const int padded = (w + 31) / 32 * 32 * 4;
    // Rows are rounded up to 32 pixels: a width of 33 gives 64 pixels, or 256 bytes per row. The
    // 64 bytes at the end give the last row room too.
    std::vector<uint8_t> pixels(static_cast<size_t>(padded) * h + 64);
    uint8_t* dst[4] = {pixels.data(), nullptr, nullptr, nullptr};
    int dstStride[4] = {padded, 0, 0, 0};
    if (sws_scale(sws.get(), frame.data, frame.linesize, 0, h, dst, dstStride) != h) {
        cairo_surface_destroy(surface);
        return failure("cannot convert the video frame's pixels");
    }
    // A video frame is opaque whatever the converter left in the alpha byte.
    for (int y = 0; y < h; ++y) {
        // The cairo stride and the padded stride can differ, so rows are copied one by one and
        // only w * 4 bytes of each are taken.
        unsigned char* row = data + static_cast<size_t>(y) * stride;
        std::memcpy(row, pixels.data() + static_cast<size_t>(y) * padded, static_cast<size_t>(w) * 4);
        for (int x = 0; x < w; ++x) {
            uint32_t v;
            std::memcpy(&v, row + x * 4, 4);
            // ARGB32 is premultiplied; with full alpha the colour bytes stand as they are.
            v |= 0xff000000u;
            std::memcpy(row + x * 4, &v, 4);
        }
    }
    cairo_surface_mark_dirty(surface);
    return {std::make_shared<gfx::Image>(surface, 1.0), {}};
}

}  // namespace

namespace {
// Declared ahead because previewOf uses both, while their definitions come further down.
VideoThumbnail::Result frameOf(av::Input format, const std::string& name, int maxSide);
VideoThumbnail::Result turned(VideoThumbnail::Result frame, const gfx::AffineTransform& t);

// The facts first (they need no packet), then the frame from the same input.
base::Result<VideoThumbnail::Preview> previewOf(base::Result<av::Input> opened, const std::string& name) {
    if (!opened) return opened.error();
    auto asset = av::assetOf(**opened, name);
    if (!asset) return asset.error();
    // The frame starts out as a failure, which stays when the movie has no video. The preview
    // itself still succeeds then, and so it does when decoding fails: only the frame carries that
    // error.
    VideoThumbnail::Preview preview{*asset, failure(name + " holds no video")};
    if (asset->hasVideo)
        preview.frame = turned(frameOf(std::move(*opened), name, VideoThumbnail::kMaxSide), asset->preferredTransform);
    return preview;
}
}  // namespace

VideoThumbnail::Result VideoThumbnail::frameAtStart(const std::filesystem::path& path, int maxSide) {
    auto opened = av::openFile(path);
    if (!opened) return failure(opened.error().message);
    // The smaller bound wins: 32 stays 32, while 1 << 30 becomes 8192. The picture is returned as
    // stored, without the track's turn.
    return frameOf(std::move(*opened), path.string(), std::min(maxSide, kMaxSide));
}

namespace {

VideoThumbnail::Result frameOf(av::Input format, const std::string& name, int maxSide) {
    int rc = 0;

    const AVCodec* decoder = nullptr;
    const int stream = av_find_best_stream(format.get(), AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
    if (stream < 0 || !decoder) return failure(name + " holds no decodable video stream");
    const AVCodecParameters* par = format->streams[stream]->codecpar;
    // Refuses on the stated size before a decoder is set up. A stated size of 0 passes, and
    // toImage then judges the real frame.
    if (par->width > maxSide || par->height > maxSide || par->width < 0 || par->height < 0)
        return failure("video of " + std::to_string(par->width) + "x" + std::to_string(par->height) +
                       " pixels is outside the accepted size");

    std::unique_ptr<AVCodecContext, CodecFreer> codec(avcodec_alloc_context3(decoder));
    if (!codec) return failure("cannot allocate a video decoder");
    rc = avcodec_parameters_to_context(codec.get(), par);
    if (rc < 0) return failure("cannot set up the video decoder: " + av::errorText(rc));
    // With frame threading the decoder would hold back extra pictures before giving the first one.
    codec->thread_count = 1;
    rc = avcodec_open2(codec.get(), decoder, nullptr);
    if (rc < 0) return failure("cannot open the video decoder: " + av::errorText(rc));

    std::unique_ptr<AVPacket, PacketFreer> packet(av_packet_alloc());
    std::unique_ptr<AVFrame, FrameFreer> frame(av_frame_alloc());
    if (!packet || !frame) return failure("out of memory");

    // The first picture the decoder gives is the one shown at time 0.
    auto receive = [&]() -> int { return avcodec_receive_frame(codec.get(), frame.get()); };
    bool flushed = false;
    // Packets of other streams count towards the limit too, so a long file without video packets
    // also ends.
    for (int packets = 0; packets < kMaxPackets; ++packets) {
        rc = av_read_frame(format.get(), packet.get());
        // A read error is treated like the end of the file: the decoder may still hold a picture
        // from the packets before it.
        if (rc < 0) {
            avcodec_send_packet(codec.get(), nullptr);  // drain what the decoder holds
            flushed = true;
        } else {
            const bool ours = packet->stream_index == stream;
            if (ours) avcodec_send_packet(codec.get(), packet.get());  // a bad packet is skipped
            // The packet is reused, so its data must be released before the next read, whichever
            // stream it came from.
            av_packet_unref(packet.get());
            if (!ours) continue;
        }
        const int got = receive();
        if (got == 0) return toImage(*frame, maxSide);
        // A decoder that merely wants more input leads to another round. After the drain there is
        // no more input, so one failed attempt ends the search.
        if (flushed || got == AVERROR_EOF) break;
    }
    return failure(name + " has no decodable video frame");
}

}  // namespace

VideoThumbnail::Result VideoThumbnail::imageOf(const AVFrame& frame, int maxSide) {
    return toImage(frame, std::min(maxSide, kMaxSide));
}

VideoThumbnail::Result VideoThumbnail::upright(Result frame, const gfx::AffineTransform& transform) {
    return turned(std::move(frame), transform);
}

VideoThumbnail::Result VideoThumbnail::uprightFrameAtStart(const std::filesystem::path& path) {
    auto preview = VideoThumbnail::preview(path);
    // Only a movie that cannot be opened or described fails here; a missing picture comes back
    // with the frame's own text.
    if (!preview) return failure(preview.error().message);
    return std::move(preview->frame);
}

base::Result<VideoThumbnail::Preview> VideoThumbnail::preview(const std::filesystem::path& path) {
    return previewOf(av::openFile(path), path.string());
}

base::Result<VideoThumbnail::Preview> VideoThumbnail::previewOfAddress(const std::string& url) {
    // The address doubles as the name in error texts.
    return previewOf(av::openLoopbackAddress(url), url);
}

namespace {

VideoThumbnail::Result turned(VideoThumbnail::Result frame, const gfx::AffineTransform& t) {
    // A failed frame passes through unchanged and keeps its reason; an identity transform needs no
    // redraw.
    if (!frame || t.isIdentity()) return frame;
    const gfx::Size natural = frame.image->size();
    // The box around the turned picture: a quarter turn of 640 x 480 gives 480 x 640, possibly
    // with a negative origin.
    const gfx::Rect shown = t.apply(gfx::Rect{0, 0, natural.width, natural.height});
    auto turned = gfx::Image::drawn(
        shown.size,
        [&](cairo_t* cr) {
            // Cairo applies the latest transform to a point first, so t acts before this shift
            // although it is set after it. With an origin at x = -480 the shift is +480, which
            // brings the picture back to start at 0.
            cairo_translate(cr, -shown.origin.x, -shown.origin.y);
            cairo_matrix_t m{t.a, t.b, t.c, t.d, t.tx, t.ty};
            cairo_transform(cr, &m);
            frame.image->draw(cr, {0, 0, natural.width, natural.height});
        },
        1.0);
    return {turned, {}};
}

}  // namespace

}  // namespace media
