// Preparing a picked 12-megapixel photo for sending, as the chat does it: the
// library's full-screen picture (fitted within 640 x 1136 pixels), the message's
// thumbnail (within 240 x 240), the kept copy at JPEG quality 1.0 written to the image
// cache, and the upload copy (within 960 x 960, quality 0.85). The baseline does the
// same scales and encodes with libjpeg-turbo alone: a scaled decode, a plain box
// filter, two compressions and the same file write.
#include <benchmark/benchmark.h>

#include <turbojpeg.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "messaging/client/KWImageMessage.h"
#include "messaging/client/KWUtilities.h"
#include "platform/base/Files.h"
#include "platform/base/testing/TestDir.h"
#include "platform/media/PhotoLibrary.h"

namespace {

// Also used by BM_TurboJpegAlone to work out the fitted size, so they must stay the real size of
// the picture in the file.
constexpr int kWidth = 4000, kHeight = 3000;

// A camera-like picture: gradients, shapes and grain, so the JPEG has real detail.
std::string cameraJpeg() {
    auto image = gfx::Image::drawn(
        {kWidth, kHeight},
        [](cairo_t* cr) {
            cairo_pattern_t* sky = cairo_pattern_create_linear(0, 0, kWidth, kHeight);
            cairo_pattern_add_color_stop_rgb(sky, 0, 0.3, 0.6, 0.9);
            cairo_pattern_add_color_stop_rgb(sky, 1, 0.9, 0.5, 0.2);
            cairo_set_source(cr, sky);
            cairo_paint(cr);
            cairo_pattern_destroy(sky);
            // Positions, sizes and colours come from i alone, so each run draws the same picture:
            // circle 5 sits at (4985 % 4000, 3065 % 3000) = (985, 65) with radius 80 + 145 = 225.
            for (int i = 0; i < 60; ++i) {
                cairo_set_source_rgba(cr, (i * 37 % 100) / 100.0, (i * 53 % 100) / 100.0, (i * 71 % 100) / 100.0, 0.6);
                cairo_arc(cr, (i * 997) % kWidth, (i * 613) % kHeight, 80 + (i * 29) % 300, 0, 2 * M_PI);
                cairo_fill(cr);
            }
        },
        1.0);
    // Grain: a byte pattern over the pixels.
    cairo_surface_t* s = image->surface();
    // Cairo requires a flush before its pixels are touched directly and a mark_dirty afterwards,
    // or it may work from stale contents.
    cairo_surface_flush(s);
    unsigned char* p = cairo_image_surface_get_data(s);
    // Rows are stepped by the stride, as cairo may pad them beyond width * 4 bytes.
    const int stride = cairo_image_surface_get_stride(s);
    uint32_t seed = 7;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth * 4; x += 4) {
            // A linear congruential step, wrapping at 32 bits. The top four bits are used because
            // the low bits of such a generator repeat quickly; they give 0 to 15, so d runs from
            // -8 to 7. The first step from seed 7 gives 1025555898, whose top bits are 3, so d =
            // -5.
            seed = seed * 1664525u + 1013904223u;
            const int d = static_cast<int>(seed >> 28) - 8;
            // The same d goes to three bytes of the pixel, and the fourth is left alone. The clamp
            // keeps a bright byte from wrapping to dark: 252 + 7 becomes 255, not 3.
            for (int c = 0; c < 3; ++c)
                p[y * stride + x + c] = static_cast<unsigned char>(std::clamp(p[y * stride + x + c] + d, 0, 255));
        }
    cairo_surface_mark_dirty(s);
    return *image->jpegData(0.9);
}

// The order of the members matters: file is built from dir, so dir must be declared first.
struct Photo {
    base::TestDir dir;
    std::filesystem::path file;
    std::string bytes;
    Photo() : file(dir.path() / "IMG_1200.JPG"), bytes(cameraJpeg()) { (void)base::writeFileAtomic(file, bytes); }
};

// Made on the first call and shared by both benchmarks. Each calls it before its timed loop, so
// drawing and encoding the source picture is not counted.
Photo& photo() {
    static Photo p;
    return p;
}

void BM_ChatPreparesPickedPhoto(benchmark::State& state) {
    auto& p = photo();
    media::Asset asset("A1", media::AssetType::Photo, p.file, 0);
    const auto cache = p.dir.path() / "Image_1";
    for (auto _ : state) {
        auto picture = asset.fullScreenImage();
        auto content = KWImageMessage::messageWithImage(picture);
        auto kept = content->originalImage->jpegData(1.0);
        (void)base::writeFileAtomic(cache, *kept);
        // Starts from the message's picture, not from the asset again, so the file's decode is not
        // repeated for the upload.
        auto upload = KWUtilities::compressedImageAndScalingSizePercent(content->originalImage, {960, 960}, 0.85);
        benchmark::DoNotOptimize(upload);
        benchmark::DoNotOptimize(content->thumbnailImage());
    }
}

// Box filter over 4-byte pixels, what a hand-written resize does.
std::vector<unsigned char> boxScale(const std::vector<unsigned char>& src, int sw, int sh, int dw, int dh) {
    std::vector<unsigned char> out(static_cast<size_t>(dw) * dh * 4);
    for (int y = 0; y < dh; ++y) {
        // Output row y averages source rows y0 up to but not including y1. From 750 rows to 480,
        // row 0 takes source row 0 and row 1 takes rows 1 and 2. The max keeps at least one row
        // when enlarging, so n below is never 0.
        const int y0 = y * sh / dh, y1 = std::max(y0 + 1, (y + 1) * sh / dh);
        for (int x = 0; x < dw; ++x) {
            const int x0 = x * sw / dw, x1 = std::max(x0 + 1, (x + 1) * sw / dw);
            unsigned sum[4] = {0, 0, 0, 0};
            for (int yy = y0; yy < y1; ++yy)
                for (int xx = x0; xx < x1; ++xx)
                    for (int c = 0; c < 4; ++c) sum[c] += src[(static_cast<size_t>(yy) * sw + xx) * 4 + c];
            const unsigned n = static_cast<unsigned>((y1 - y0) * (x1 - x0));
            for (int c = 0; c < 4; ++c)
                out[(static_cast<size_t>(y) * dw + x) * 4 + c] = static_cast<unsigned char>(sum[c] / n);
        }
    }
    return out;
}

std::string compress(tjhandle tj, const std::vector<unsigned char>& px, int w, int h, int quality) {
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    // With jpeg null on entry the library allocates the output itself, so it must be released with
    // tjFree once copied. The pixels are expected packed, w * 4 bytes a row.
    tjCompress2(tj, px.data(), w, w * 4, h, TJPF_BGRX, &jpeg, &size, TJSAMP_420, quality, 0);
    std::string out(reinterpret_cast<const char*>(jpeg), size);
    tjFree(jpeg);
    return out;
}

void BM_TurboJpegAlone(benchmark::State& state) {
    auto& p = photo();
    const auto cache = p.dir.path() / "Image_2";
    tjhandle d = tjInitDecompress(), c = tjInitCompress();
    int factors = 0;
    tjscalingfactor* sf = tjGetScalingFactors(&factors);
    // The smallest ratio wins and 1.0 prevents enlarging: min(1, 0.16, 0.379) = 0.16, so the
    // fitted picture is 640 x 480.
    const double fit = std::min({1.0, 640.0 / kWidth, 1136.0 / kHeight});
    const int fw = static_cast<int>(std::floor(kWidth * fit)), fh = static_cast<int>(std::floor(kHeight * fit));
    for (auto _ : state) {
        auto bytes = base::readFile(p.file);
        auto* src = reinterpret_cast<const unsigned char*>(bytes->data());
        int w = 0, h = 0, sub = 0, cs = 0;
        tjDecompressHeader3(d, src, bytes->size(), &w, &h, &sub, &cs);
        // The smallest decode that still covers the fitted size.
        int dw = w, dh = h;
        // Starts from full size and takes a factor only if it is narrower yet still covers the
        // target. For 640 x 480 a quarter (1000 x 750) will do, while an eighth (500 x 375) is too
        // small.
        for (int i = 0; i < factors; ++i) {
            const int sw = TJSCALED(w, sf[i]), sh = TJSCALED(h, sf[i]);
            if (sw >= fw && sh >= fh && sw < dw) dw = sw, dh = sh;
        }
        std::vector<unsigned char> decoded(static_cast<size_t>(dw) * dh * 4);
        tjDecompress2(d, src, bytes->size(), decoded.data(), dw, dw * 4, dh, TJPF_BGRX, 0);
        auto screen = boxScale(decoded, dw, dh, fw, fh);
        // min(240 / 640, 240 / 480) = 0.375, so the thumbnail is 240 x 180, scaled from the fitted
        // picture and not from the larger decode.
        const double t = std::min(240.0 / fw, 240.0 / fh);
        auto thumb =
            boxScale(screen, fw, fh, static_cast<int>(std::round(fw * t)), static_cast<int>(std::round(fh * t)));
        (void)base::writeFileAtomic(cache, compress(c, screen, fw, fh, 100));
        // At 640 x 480 the picture already lies within 960 x 960, so the upload needs no further
        // scaling, only a second compression.
        auto upload = compress(c, screen, fw, fh, 85);
        benchmark::DoNotOptimize(upload);
        benchmark::DoNotOptimize(thumb);
    }
    tjDestroy(d);
    tjDestroy(c);
}

// An iteration is one whole photo in both rows, so their times compare directly.
BENCHMARK(BM_ChatPreparesPickedPhoto)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TurboJpegAlone)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
