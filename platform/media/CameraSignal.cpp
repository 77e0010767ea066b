/*
 * Draws a moving test scene as a function of time and computes a matching sine tone. drawScene
 * works in upright coordinates and serves two callers: uprightImage uses it as it is, while
 * fillFrame turns it into the sensor's orientation and converts it to YUV. Nothing is kept between
 * calls, so the same time gives the same scene and frames may be asked for in any order.
 */
#include "platform/media/CameraSignal.h"

extern "C" {
#include <libavutil/frame.h>
}

#include <cairo.h>

#include <cmath>
#include <cstdio>

#include "platform/media/AvSupport.h"

namespace media {

namespace {

constexpr double kPi = 3.14159265358979323846;

struct Bar {
    double r, g, b;
};
constexpr Bar kBars[] = {{0.75, 0.75, 0.75}, {0.75, 0.75, 0}, {0, 0.75, 0.75}, {0, 0.75, 0},
                         {0.75, 0, 0.75},    {0.75, 0, 0},    {0, 0, 0.75}};

}  // namespace

CameraSignal::CameraSignal(int width, int height, gfx::AffineTransform transform, double toneHz)
    : width_(width), height_(height), transform_(transform), toneHz_(toneHz) {}

// A quarter turn makes a 640 by 480 sensor picture 480 by 640 upright. Rounding removes the small
// errors that a rotation's sines and cosines leave.
gfx::Size CameraSignal::uprightSize() const {
    gfx::Rect r = transform_.apply(gfx::Rect{0, 0, static_cast<double>(width_), static_cast<double>(height_)});
    return {std::round(r.size.width), std::round(r.size.height)};
}

void CameraSignal::drawScene(cairo_t* cr, double seconds) const {
    const gfx::Size up = uprightSize();
    const double w = up.width, h = up.height;
    const int n = static_cast<int>(std::size(kBars));
    const double barWidth = w / n;
    // With w = 400, 5 seconds give 500, which wraps to a shift of 100.
    const double shift = std::fmod(seconds * w / 4, w);  // a full turn every 4 s
    // One bar more than there are colours, the extra one repeating the first, so the picture stays
    // covered while a bar is partly off the edge.
    for (int i = 0; i < n + 1; ++i) {
        const Bar& c = kBars[i % n];
        cairo_set_source_rgb(cr, c.r, c.g, c.b);
        // Positions wrap over the width plus one bar and then move one bar left. With w = 700 and
        // a shift of 175, bar 6 lands at 675 and bar 7 at -25.
        double x = std::fmod(i * barWidth + shift, w + barWidth) - barWidth;
        // The extra unit of width overlaps the next bar, so no thin gap shows at fractional
        // positions.
        cairo_rectangle(cr, x, 0, barWidth + 1, h * 0.75);
        cairo_fill(cr);
    }
    cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
    cairo_rectangle(cr, 0, h * 0.75, w, h * 0.25);
    cairo_fill(cr);
    // The square circles the middle once every 2 s.
    const double side = std::min(w, h) / 6;
    const double angle = seconds * kPi;
    // The path is an ellipse centred on the bars' area. Its lowest centre is about 0.54 h and half
    // the square adds at most h / 12, so it stays above the dark strip at 0.75 h.
    const double cx = w / 2 + std::cos(angle) * w / 4, cy = h * 0.375 + std::sin(angle) * h / 6;
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_rectangle(cr, cx - side / 2, cy - side / 2, side, side);
    cairo_fill(cr);
    // An arrow pointing up shows which way the picture is held.
    cairo_move_to(cr, w / 2, h * 0.78);
    // y grows downward, so the base lies at a larger y than the tip.
    cairo_line_to(cr, w / 2 - side / 3, h * 0.78 + side / 2);
    cairo_line_to(cr, w / 2 + side / 3, h * 0.78 + side / 2);
    cairo_close_path(cr);
    cairo_fill(cr);
    char text[32];
    // Pads with zeros to six characters, so 3.5 is shown as "003.50 s" and the text keeps its
    // width up to 999.99.
    std::snprintf(text, sizeof text, "%06.2f s", seconds);
    cairo_select_font_face(cr, "monospace", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    cairo_set_font_size(cr, h / 16);
    cairo_move_to(cr, w * 0.05, h * 0.95);
    cairo_show_text(cr, text);
}

std::shared_ptr<gfx::Image> CameraSignal::uprightImage(double seconds) const {
    const gfx::Size up = uprightSize();
    return gfx::Image::drawn(
        up, [&](cairo_t* cr) { drawScene(cr, seconds); }, 1.0);
}

// The caller supplies a frame whose size, planes and line sizes are already set up for writing
// YUV420P.
void CameraSignal::fillFrame(double seconds, AVFrame* frame) const {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width_, height_);
    cairo_t* cr = cairo_create(surface);
    // User space is the upright picture; the device is the sensor.
    const gfx::AffineTransform toSensor = transform_.inverted();
    cairo_matrix_t m{toSensor.a, toSensor.b, toSensor.c, toSensor.d, toSensor.tx, toSensor.ty};
    cairo_set_matrix(cr, &m);
    drawScene(cr, seconds);
    cairo_destroy(cr);
    // Finishes pending drawing before the pixels are read directly from memory.
    cairo_surface_flush(surface);
    const uint8_t* src[4] = {cairo_image_surface_get_data(surface), nullptr, nullptr, nullptr};
    const int srcStride[4] = {cairo_image_surface_get_stride(surface), 0, 0, 0};
    // Cairo's RGB24 uses 32 bits per pixel in the machine's byte order, which FFmpeg's RGB32
    // matches. The output size comes from the frame, so a different size would be scaled.
    av::Sws sws(sws_getContext(width_, height_, AV_PIX_FMT_RGB32, frame->width, frame->height, AV_PIX_FMT_YUV420P,
                               SWS_BILINEAR, nullptr, nullptr, nullptr));
    // If no converter can be made, the frame's contents are left as they were.
    if (sws) sws_scale(sws.get(), src, srcStride, 0, height_, frame->data, frame->linesize);
    // Must follow the conversion, because src points into the surface's own memory.
    cairo_surface_destroy(surface);
}

// The phase comes from the absolute sample number, so a block starting at 1024 continues one that
// covered 0 to 1023 without a click. The peak is 0.3 of full scale, and rate must not be 0.
void CameraSignal::fillTone(int64_t first, int count, int rate, float* out) const {
    for (int i = 0; i < count; ++i)
        out[i] = static_cast<float>(0.3 * std::sin(2 * kPi * toneHz_ * static_cast<double>(first + i) / rate));
}

}  // namespace media
