#include "standin/packages/SampleMedia.h"

#include <cairo.h>

#include <cmath>
#include <vector>

extern "C" {
#include <libavutil/frame.h>
}

#include "platform/base/Files.h"
#include "platform/graphics/Image.h"
#include "platform/media/Mp3Encoder.h"
#include "platform/media/MovieWriter.h"
#include "platform/media/SampleScene.h"

namespace samplemedia {
namespace {

cairo_status_t appendBytes(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

}  // namespace

std::string picturePng() {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 48, 48);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 0.55, 0.8, 0.95);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, 0.3, 0.7, 0.3);
    cairo_rectangle(cr, 0, 32, 48, 16);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 1.0, 0.8, 0.1);
    cairo_arc(cr, 34, 14, 8, 0, 2 * M_PI);
    cairo_fill(cr);
    std::string png;
    cairo_surface_write_to_png_stream(surface, appendBytes, &png);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    return png;
}

std::string sceneJpeg(int w, int h, const std::string& key) {
    auto image = gfx::Image::drawn(
        {double(w), double(h)}, [&](cairo_t* cr) { media::drawSampleScene(cr, w, h, media::sceneSeed(key)); }, 1.0);
    auto jpeg = image ? image->jpegData(0.85) : std::nullopt;
    return jpeg.value_or("");
}

std::string toneMp3(double seconds, int sampleRate, int kbps) {
    auto encoder = media::Mp3Encoder::create({1, sampleRate, kbps, 3, 5});
    if (!encoder) return {};
    std::vector<int16_t> samples(size_t(seconds * sampleRate));
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = int16_t(8000 * std::sin(2 * M_PI * 440 * double(i) / sampleRate));
    std::string mp3;
    if (!(*encoder)->encode(samples.data(), samples.data(), int(samples.size()), mp3)) return {};
    if (!(*encoder)->flush(mp3)) return {};
    return mp3;
}

std::string clipMp4(const std::filesystem::path& scratch, int frames) {
    media::MovieWriter::Options options;
    options.width = 64;
    options.height = 64;
    options.fps = 10;
    options.audio = false;
    auto writer = media::MovieWriter::create(scratch, options);
    if (!writer) return {};
    for (int f = 0; f < frames; ++f) {
        AVFrame* frame = (*writer)->nextFrame();
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) frame->data[0][y * frame->linesize[0] + x] = (x / 8 == (f % 7) + 1) ? 235 : 60;
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) {
                frame->data[1][y * frame->linesize[1] + x] = 128;
                frame->data[2][y * frame->linesize[2] + x] = 128;
            }
        if (!(*writer)->writeFrame()) return {};
    }
    if (!(*writer)->finish()) return {};
    return base::readFile(scratch).value_or("");
}

}  // namespace samplemedia
