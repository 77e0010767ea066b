/*
 * Draws pictures and a PDF page with cairo and encodes a tone and a small movie, all returned as
 * bytes in a string. The drawing functions share fillCircle and appendBytes, and animalsJpeg
 * places the four animals on one scene. Encoder and image failures come back as an empty string,
 * which callers must check before they store the result. Only clipMp4 touches the disk, through a
 * scratch file that its caller has to remove.
 */
#include "standin/packages/SampleMedia.h"

#include <cairo-pdf.h>
#include <cairo.h>

#include <algorithm>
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

// Cairo hands over its output piece by piece. The closure must be a std::string, as it is in both
// picturePng and worksheetPdf.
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

// The key selects the scene through its seed, so callers pass a different key, such as a library
// id, for each picture.
std::string sceneJpeg(int w, int h, const std::string& key) {
    auto image = gfx::Image::drawn(
        {double(w), double(h)}, [&](cairo_t* cr) { media::drawSampleScene(cr, w, h, media::sceneSeed(key)); }, 1.0);
    auto jpeg = image ? image->jpegData(0.85) : std::nullopt;
    return jpeg.value_or("");
}

namespace {

// Leaves its colour set as the current source, so code that draws something else afterwards has to
// set its own. The fill also clears the path, so the next arc starts afresh.
void fillCircle(cairo_t* cr, double x, double y, double r, double red, double green, double blue) {
    cairo_set_source_rgb(cr, red, green, blue);
    cairo_arc(cr, x, y, r, 0, 2 * M_PI);
    cairo_fill(cr);
}

void eyes(cairo_t* cr, double x, double y, double apart, double r) {
    fillCircle(cr, x - apart, y, r, 0.1, 0.1, 0.1);
    fillCircle(cr, x + apart, y, r, 0.1, 0.1, 0.1);
}

// Each animal drawn around (x, y) at size u.
void cat(cairo_t* cr, double x, double y, double u) {
    cairo_set_source_rgb(cr, 0.95, 0.6, 0.25);
    // The side factor mirrors one ear to the left and right. The ears come before the head, which
    // then covers their lower edges.
    for (double side : {-1.0, 1.0}) {
        cairo_move_to(cr, x + side * 0.8 * u, y - 0.4 * u);
        cairo_line_to(cr, x + side * 0.75 * u, y - 1.35 * u);
        cairo_line_to(cr, x + side * 0.15 * u, y - 0.85 * u);
        cairo_fill(cr);
    }
    fillCircle(cr, x, y, u, 0.95, 0.6, 0.25);
    eyes(cr, x, y - 0.15 * u, 0.35 * u, 0.1 * u);
    fillCircle(cr, x, y + 0.2 * u, 0.09 * u, 0.85, 0.35, 0.4);
    cairo_set_source_rgb(cr, 0.3, 0.2, 0.1);
    cairo_set_line_width(cr, 0.03 * u);
    // Collects four separate lines, two on each side, into one path; the single stroke after the
    // loops draws them all.
    for (double side : {-1.0, 1.0})
        for (double dy : {0.15, 0.3}) {
            cairo_move_to(cr, x + side * 0.25 * u, y + dy * u);
            cairo_line_to(cr, x + side * 0.9 * u, y + (dy - 0.05) * u);
        }
    cairo_stroke(cr);
}

void dog(cairo_t* cr, double x, double y, double u) {
    fillCircle(cr, x, y, u, 0.8, 0.65, 0.45);
    for (double side : {-1.0, 1.0}) {
        // Scaling turns the circle into an ellipse 0.35 u by 0.75 u from its centre. Save and
        // restore keep the move and the scale from affecting what follows, and drawing after the
        // head lets the ears hang over it.
        cairo_save(cr);
        cairo_translate(cr, x + side * 0.95 * u, y - 0.1 * u);
        cairo_scale(cr, 0.35, 0.75);
        fillCircle(cr, 0, 0, u, 0.45, 0.3, 0.2);
        cairo_restore(cr);
    }
    eyes(cr, x, y - 0.2 * u, 0.35 * u, 0.1 * u);
    fillCircle(cr, x, y + 0.35 * u, 0.35 * u, 0.95, 0.88, 0.75);
    fillCircle(cr, x, y + 0.22 * u, 0.13 * u, 0.15, 0.1, 0.1);
}

void duck(cairo_t* cr, double x, double y, double u) {
    cairo_save(cr);
    cairo_translate(cr, x + 0.1 * u, y + 0.45 * u);
    cairo_scale(cr, 1.0, 0.6);
    fillCircle(cr, 0, 0, u, 1.0, 0.85, 0.2);
    cairo_restore(cr);
    // The head goes over the body, towards the left, where the beak's tip reaches x - 1.45 u.
    fillCircle(cr, x - 0.45 * u, y - 0.35 * u, 0.55 * u, 1.0, 0.85, 0.2);
    fillCircle(cr, x - 0.55 * u, y - 0.45 * u, 0.08 * u, 0.1, 0.1, 0.1);
    cairo_set_source_rgb(cr, 1.0, 0.5, 0.1);
    cairo_move_to(cr, x - 0.95 * u, y - 0.35 * u);
    cairo_line_to(cr, x - 1.45 * u, y - 0.2 * u);
    cairo_line_to(cr, x - 0.95 * u, y - 0.1 * u);
    cairo_fill(cr);
}

void rabbit(cairo_t* cr, double x, double y, double u) {
    // Each ear spans y - 2 u to y - 0.4 u, and the head drawn next hides the lower end. The pink
    // inner circle is squeezed by the same scale.
    for (double side : {-1.0, 1.0}) {
        cairo_save(cr);
        cairo_translate(cr, x + side * 0.35 * u, y - 1.2 * u);
        cairo_scale(cr, 0.25, 0.8);
        fillCircle(cr, 0, 0, u, 0.97, 0.97, 0.97);
        fillCircle(cr, 0, 0, 0.55 * u, 1.0, 0.75, 0.8);
        cairo_restore(cr);
    }
    fillCircle(cr, x, y, 0.85 * u, 0.97, 0.97, 0.97);
    eyes(cr, x, y - 0.15 * u, 0.3 * u, 0.09 * u);
    fillCircle(cr, x, y + 0.15 * u, 0.08 * u, 1.0, 0.5, 0.6);
}

}  // namespace

std::string animalsJpeg(int w, int h) {
    auto image = gfx::Image::drawn(
        {double(w), double(h)},
        [&](cairo_t* cr) {
            cairo_set_source_rgb(cr, 0.75, 0.9, 1.0);
            cairo_paint(cr);
            cairo_set_source_rgb(cr, 0.55, 0.82, 0.4);
            cairo_rectangle(cr, 0, h * 0.45, w, h * 0.55);
            cairo_fill(cr);
            // The shorter side sets the size, so the animals keep their shape in any format. At
            // 640 by 480 u is about 53, and the cat's head ends near y = 207, just above the grass
            // at 216.
            const double u = std::min(w, h) / 9.0;
            cat(cr, w * 0.27, h * 0.32, u);
            dog(cr, w * 0.73, h * 0.32, u);
            duck(cr, w * 0.3, h * 0.76, u);
            rabbit(cr, w * 0.73, h * 0.8, u);
        },
        1.0);
    auto jpeg = image ? image->jpegData(0.85) : std::nullopt;
    return jpeg.value_or("");
}

std::string worksheetPdf() {
    std::string pdf;
    const double w = 595, h = 842;  // A4 in points
    cairo_surface_t* surface = cairo_pdf_surface_create_for_stream(appendBytes, &pdf, w, h);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 1.0, 0.45, 0.45);
    cairo_rectangle(cr, 40, 40, w - 80, 60);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    cairo_set_font_size(cr, 26);
    cairo_move_to(cr, 60, 80);
    cairo_show_text(cr, "Reading at home");
    cairo_set_source_rgb(cr, 0.6, 0.6, 0.6);
    for (int line = 0; line < 8; ++line) {
        cairo_rectangle(cr, 60, 140 + line * 36, line % 3 == 2 ? 300 : w - 120, 10);
        cairo_fill(cr);
    }
    cairo_save(cr);
    cairo_translate(cr, 60, 460);
    media::drawSampleScene(cr, w - 120, 300, media::sceneSeed("worksheet"));
    cairo_restore(cr);
    cairo_show_page(cr);
    cairo_destroy(cr);
    // Finishing makes cairo write out the rest of the document through appendBytes. The status is
    // read after that, to catch late errors, and before the surface is destroyed.
    cairo_surface_finish(surface);
    const bool ok = cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface);
    return ok ? pdf : std::string();
}

// A 440 Hz sine at amplitude 8000, well within the 16-bit range. One second at 44100 Hz makes
// 44100 samples, about 100 to a wave.
std::string toneMp3(double seconds, int sampleRate, int kbps) {
    auto encoder = media::Mp3Encoder::create({1, sampleRate, kbps, 3, 5});
    if (!encoder) return {};
    std::vector<int16_t> samples(size_t(seconds * sampleRate));
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = int16_t(8000 * std::sin(2 * M_PI * 440 * double(i) / sampleRate));
    std::string mp3;
    if (!(*encoder)->encode(samples.data(), samples.data(), int(samples.size()), mp3)) return {};
    // Has to follow encode, because it appends what the encoder still holds to the same string.
    if (!(*encoder)->flush(mp3)) return {};
    return mp3;
}

// The length is the frame count over 10 frames a second, so 20 frames last two seconds.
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
        // A bright bar 8 pixels wide moves over a dark ground: frame 0 lights x = 8 to 15, frame 6
        // lights 56 to 63, and frame 7 starts again at 8. Rows are addressed through linesize,
        // since they may be longer than 64 bytes.
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) frame->data[0][y * frame->linesize[0] + x] = (x / 8 == (f % 7) + 1) ? 235 : 60;
        // The two colour planes have half the width and height; 128 is neutral, so the clip is
        // grey.
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) {
                frame->data[1][y * frame->linesize[1] + x] = 128;
                frame->data[2][y * frame->linesize[2] + x] = 128;
            }
        if (!(*writer)->writeFrame()) return {};
    }
    // The file is complete only after finish, so it must come before reading the bytes back.
    if (!(*writer)->finish()) return {};
    return base::readFile(scratch).value_or("");
}

}  // namespace samplemedia
