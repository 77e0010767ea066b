// Emoji painted from the copies kept for their sizes: the same picture as scaling the
// font's full picture in place, within one level per channel, at every size and
// screen scale, over any background, the first time and from the kept copy.
#include "platform/graphics/Emoji.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/graphics/Color.h"

namespace gfx {
namespace {

// A `w` x `h` pixel surface filled with `background`, drawn on in points at `scale`.
struct Canvas {
    Canvas(int w, int h, double scale, const Color& background) {
        surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
        cr = cairo_create(surface);
        cairo_set_source_rgba(cr, background.r(), background.g(), background.b(), background.alpha());
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_paint(cr);
        cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
        cairo_scale(cr, scale, scale);
    }
    ~Canvas() {
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
    }
    cairo_surface_t* surface;
    cairo_t* cr;
};

// The largest difference of one channel between two surfaces of one size.
int largestDifference(cairo_surface_t* a, cairo_surface_t* b) {
    cairo_surface_flush(a);
    cairo_surface_flush(b);
    const int h = cairo_image_surface_get_height(a), stride = cairo_image_surface_get_stride(a);
    const unsigned char* pa = cairo_image_surface_get_data(a);
    const unsigned char* pb = cairo_image_surface_get_data(b);
    int worst = 0;
    for (int i = 0; i < h * stride; ++i) {
        worst = std::max(worst, std::abs(int(pa[i]) - int(pb[i])));
    }
    return worst;
}

// How many pixels differ from the background: the emoji must have been drawn at all.
int inkedPixels(cairo_surface_t* drawn, cairo_surface_t* background) {
    const int w = cairo_image_surface_get_width(drawn), h = cairo_image_surface_get_height(drawn);
    const int stride = cairo_image_surface_get_stride(drawn);
    int inked = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            inked += std::memcmp(cairo_image_surface_get_data(drawn) + y * stride + x * 4,
                                 cairo_image_surface_get_data(background) + y * stride + x * 4, 4) != 0;
    return inked;
}

// The reference is the font's full picture scaled in place by cairo from the device
// pixel corner nearest the place the picture fits at, as every draw once did. Its
// pixels are taken near the device origin: cairo's transform is fixed-point, and as a
// picture moves further right or down, its scaling in place moves by up to two levels
// in a few pixels (a 32-point emoji at scale 3 does so from one pixel to the next);
// the copy is scaled near its own origin, where it is exact.
TEST(EmojiDraw, KeptCopiesPaintThePictureScalingItInPlaceWould) {
    struct Case {
        const char* emoji;
        Size box;  // points
        double scale;
        Point at;  // where the fitted picture's top-left falls, in device pixels
        Color background;
    };
    const Color white = Color::white(1), clear = Color::white(0), blue = Color::fromRGB(40, 90, 200);
    // Chat and post text sizes and the board's, at whole and part pixels; one emoji at
    // several sizes in a row, so a copy kept for one size never stands in for another.
    const Case cases[] = {
        {"😀", {17.28, 18.4}, 2, {4, 5}, white},
        {"😀", {17.28, 18.4}, 2, {5.3, 6.6}, white},
        {"😀", {39.74, 42.3}, 2, {4.5, 4}, clear},
        {"😀", {39.74, 42.3}, 3, {6.2, 7.4}, blue},
        {"😀", {12, 12}, 1, {4, 4}, blue},
        {"😀", {16.2, 17.25}, 3, {5.5, 4.49}, white},
        {"👍🏻", {20, 21}, 2, {7.4, 4.6}, white},
        {"🇨🇳", {15.12, 16.1}, 1.5, {4.7, 6.1}, clear},
        {"❤️", {30, 30}, 2, {4.2, 5.9}, white},
        {"😭", {34.56, 36.8}, 3, {4, 6}, blue},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.emoji) + " of " + std::to_string(c.box.width) + " points at scale " +
                     std::to_string(c.scale) + ", " + std::to_string(c.at.x) + "," + std::to_string(c.at.y));
        cairo_surface_t* picture = Emoji::picture(c.emoji);
        ASSERT_NE(picture, nullptr);
        const double w = cairo_image_surface_get_width(picture), h = cairo_image_surface_get_height(picture);
        // The box whose fitted, centred picture starts at `at`.
        const double k = std::min(c.box.width / w, c.box.height / h);
        const Rect box(c.at.x / c.scale - (c.box.width - w * k) / 2, c.at.y / c.scale - (c.box.height - h * k) / 2,
                       c.box.width, c.box.height);
        const int wide = int(std::ceil((box.maxX() + 2) * c.scale)), tall = int(std::ceil((box.maxY() + 2) * c.scale));

        Canvas expected(wide, tall, c.scale, c.background);
        cairo_identity_matrix(expected.cr);
        cairo_translate(expected.cr, std::round(c.at.x), std::round(c.at.y));
        cairo_scale(expected.cr, k * c.scale, k * c.scale);
        cairo_set_source_surface(expected.cr, picture, 0, 0);
        cairo_pattern_set_filter(cairo_get_source(expected.cr), CAIRO_FILTER_GOOD);
        cairo_rectangle(expected.cr, 0, 0, w, h);
        cairo_fill(expected.cr);
        cairo_surface_destroy(picture);

        Canvas background(wide, tall, c.scale, c.background);
        ASSERT_GT(inkedPixels(expected.surface, background.surface), 0);
        for (int time = 0; time < 2; ++time) {
            Canvas drawn(wide, tall, c.scale, c.background);
            ASSERT_TRUE(Emoji::draw(drawn.cr, c.emoji, box));
            EXPECT_LE(largestDifference(drawn.surface, expected.surface), 1) << "drawing " << time;
        }
    }
}

// Under a matrix that turns, there is no copy to paint: the picture is scaled in place.
TEST(EmojiDraw, TurnedContextsStillDrawThePicture) {
    Canvas drawn(80, 80, 1, Color::white(1));
    Canvas blank(80, 80, 1, Color::white(1));
    cairo_translate(drawn.cr, 40, 0);
    cairo_rotate(drawn.cr, 0.5);
    ASSERT_TRUE(Emoji::draw(drawn.cr, "😀", {10, 10, 30, 30}));
    EXPECT_GT(inkedPixels(drawn.surface, blank.surface), 400);
}

}  // namespace
}  // namespace gfx
