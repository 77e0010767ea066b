/*
 * Checks where content modes place an image, how an image view draws and animates, and that
 * pictures cut to round corners match ordinary clipped drawing. The corner tests render the same
 * scene twice, once through the view and once by hand under a cairo clip, and compare the surfaces
 * byte by byte. The animation test moves the fixture's clock by hand, so its results don't depend
 * on real time.
 */
#include "platform/ui/ImageView.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "platform/ui/Painter.h"
#include "platform/ui/testing/UiTestSupport.h"

namespace ui {
namespace {

class ImageViewTest : public testing::UiTest {};

TEST_F(ImageViewTest, ContentModesPlaceTheImage) {
    gfx::Rect box{0, 0, 100, 50};
    gfx::Size image{40, 40};
    // A 40 x 40 image in a 100 x 50 box: fit scales by 50 / 40 = 1.25 to 50 x 50 and centres it at
    // x = 25, while fill scales by 100 / 40 = 2.5 to 100 x 100 and overhangs by 25 above and
    // below. The remaining modes keep the natural size and only move it.
    struct Case {
        ContentMode mode;
        gfx::Rect expected;
    } cases[] = {
        {ContentMode::ScaleToFill, {0, 0, 100, 50}},
        {ContentMode::ScaleAspectFit, {25, 0, 50, 50}},
        {ContentMode::ScaleAspectFill, {0, -25, 100, 100}},
        {ContentMode::Center, {30, 5, 40, 40}},
        {ContentMode::TopLeft, {0, 0, 40, 40}},
        {ContentMode::BottomRight, {60, 10, 40, 40}},
        {ContentMode::Left, {0, 5, 40, 40}},
    };
    for (auto& c : cases) EXPECT_EQ(Painter::fit(image, box, c.mode), c.expected) << int(c.mode);
}

TEST_F(ImageViewTest, NaturalSizeNoTouchesAndAspectFitDrawing) {
    auto img = gfx::Image::colorImage(gfx::Color::red(), {40, 20});
    auto v = std::make_shared<ImageView>(img);
    EXPECT_EQ(v->frame(), (gfx::Rect{0, 0, 40, 20}));
    EXPECT_FALSE(v->isUserInteractionEnabled());
    v->setFrame({0, 0, 100, 100});
    v->setContentMode(ContentMode::ScaleAspectFit);
    window_->setBackgroundColor(gfx::Color::white());
    window_->addSubview(v);
    Surface s = window_->render();
    auto* data = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(s.get()));
    // Cairo gives the stride in bytes; dividing by 4 lets it index whole 32-bit pixels, which read
    // as alpha, red, green, blue from the top byte down.
    int stride = cairo_image_surface_get_stride(s.get()) / 4;
    // Fitting 40 x 20 into 100 x 100 scales by 2.5 to 100 x 50, so the band runs from y = 25 to y
    // = 75.
    EXPECT_EQ(data[50 * stride + 50], 0xFFFF0000u);  // the fitted band across the middle
    EXPECT_EQ(data[10 * stride + 50], 0xFFFFFFFFu);  // above it, nothing
}

TEST_F(ImageViewTest, AnimationImagesFollowTheClockAndStopAfterTheRepeats) {
    auto a = gfx::Image::colorImage(gfx::Color::red()), b = gfx::Image::colorImage(gfx::Color::blue());
    auto v = std::make_shared<ImageView>();
    v->setImage(a);
    v->setAnimationImages({a, b});
    v->setAnimationDuration(1.0);
    v->setAnimationRepeatCount(2);
    v->startAnimating();
    EXPECT_EQ(v->displayedImage(), a);
    clock_->advance(0.6);
    // At 0.6 of a 1 second cycle the second of the two images is due.
    EXPECT_EQ(v->displayedImage(), b);
    clock_->advance(1.0);
    // 1.6 seconds have passed of the 2 that two repeats take; the next step makes it 2.1 and ends
    // the animation.
    EXPECT_TRUE(v->isAnimating());
    clock_->advance(0.5);
    EXPECT_FALSE(v->isAnimating());
    EXPECT_EQ(v->displayedImage(), a);  // back to the still image
}

// How far two surfaces of one size differ: the largest difference of one channel and
// the number of pixels that differ at all.
struct Difference {
    int maxLevel = 0, pixels = 0;
};
// Both surfaces must have the same size and a format of four bytes per pixel, because the width,
// height and stride of the first are used to walk both. Callers flush their surfaces before the
// bytes are read.
Difference compare(cairo_surface_t* a, cairo_surface_t* b) {
    Difference d;
    const int w = cairo_image_surface_get_width(a), h = cairo_image_surface_get_height(a);
    const int stride = cairo_image_surface_get_stride(a);
    for (int y = 0; y < h; ++y) {
        const unsigned char* pa = cairo_image_surface_get_data(a) + y * stride;
        const unsigned char* pb = cairo_image_surface_get_data(b) + y * stride;
        for (int x = 0; x < w * 4; x += 4) {
            int most = 0;
            // The four bytes are compared alike, so their order in memory doesn't matter and a
            // difference in alpha counts too.
            for (int c = 0; c < 4; ++c) most = std::max(most, std::abs(pa[x + c] - pb[x + c]));
            d.maxLevel = std::max(d.maxLevel, most);
            d.pixels += most > 0;
        }
    }
    return d;
}

// A portrait-like picture: a gradient, a translucent disc and thin lines, at scale 2.
std::shared_ptr<gfx::Image> detailedImage(double hue, gfx::Size size = {40, 40}) {
    return gfx::Image::drawn(
        size,
        [&](cairo_t* cr) {
            // The gradient line ends at (40, 40) whatever the size; in the 60 x 40 picture the far
            // corner lies past its end and takes the last colour.
            cairo_pattern_t* g = cairo_pattern_create_linear(0, 0, 40, 40);
            cairo_pattern_add_color_stop_rgb(g, 0, hue, 0.2, 0.9);
            cairo_pattern_add_color_stop_rgb(g, 1, 0.9, hue, 0.1);
            cairo_set_source(cr, g);
            cairo_paint(cr);
            // The context holds its own reference to the pattern, so this one can be dropped once
            // the painting is done.
            cairo_pattern_destroy(g);
            cairo_set_source_rgba(cr, 1, 1, 1, 0.6);
            cairo_arc(cr, 20, 16, 9, 0, 2 * M_PI);
            cairo_fill(cr);
            cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
            cairo_set_line_width(cr, 0.7);
            // Parallel diagonals from the bottom edge to the right edge, from (0, 40)-(40, 0) to
            // (36, 40)-(40, 36). Such thin slanted lines make small errors in scaling or position
            // show up as differing pixels.
            for (int i = 0; i < 40; i += 6) {
                cairo_move_to(cr, i, 40);
                cairo_line_to(cr, 40, i);
            }
            cairo_stroke(cr);
        },
        2);
}

// An icon with transparent surroundings, 68 pixels.
std::shared_ptr<gfx::Image> iconImage() {
    return gfx::Image::drawn(
        {34, 34},
        [](cairo_t* cr) {
            cairo_set_source_rgb(cr, 0.4, 0.4, 0.45);
            cairo_set_line_width(cr, 1.5);
            cairo_arc(cr, 17, 17, 14, 0, 2 * M_PI);
            cairo_stroke(cr);
            cairo_move_to(cr, 10, 17);
            cairo_line_to(cr, 24, 17);
            cairo_stroke(cr);
        },
        2);
}

// A picture cut to round corners (a portrait) painted from its copy scaled once comes
// out as scaling it in place under the corners' clip, within one level per channel and
// in few pixels; off whole device pixels, or translucent, it is scaled in place through
// a mask of the corners, with the same pixels; a view given another picture shows
// that one.
TEST_F(ImageViewTest, CutPictureGivesThePixelsOfTheClipWithinOneLevel) {
    const auto portrait = detailedImage(0.3), other = detailedImage(0.7), icon = iconImage();
    const auto wide = detailedImage(0.5, {60, 40});
    struct Case {
        double scale, x, y, side, radius;
        gfx::Color background;
        const std::shared_ptr<gfx::Image>* image;
        // When false, small differences are allowed and the last round swaps in another picture.
        bool exact;  // through the mask, so every pixel is the same
    };
    const gfx::Color grey = gfx::Color::fromRGB(235, 235, 235), green = gfx::Color::fromRGB(30, 160, 90);
    // Position times scale decides whether a case lies on whole device pixels: y = 37.5 at scale 2
    // is row 75, but x = 10.25 is 20.5 and y = 100.13 at scale 3 is 300.39. The icon sits on whole
    // pixels at (41, 200) and is exact because it is translucent.
    const Case cases[] = {
        {2, 10, 10, 46, 23, gfx::Color::white(), &portrait, false},
        {2, 264, 37.5, 46, 23, grey, &portrait, false},
        {2, 10, 10, 46, 4, green, &portrait, false},
        {3, 10, 7, 46, 23, gfx::Color::white(), &portrait, false},
        {2, 10.25, 10, 46, 23, gfx::Color::white(), &portrait, true},
        {2, 10, 100.3, 46, 23, grey, &portrait, true},
        {3, 10, 100.13, 46, 4, green, &portrait, true},
        {2, 10.2, 100.77, 46, 4, grey, &wide, true},
        {2, 20.5, 100, 30, 8, grey, &icon, true},
    };
    for (const Case& c : cases) {
        // The scene is 320 x 200 points, so the surface is 640 x 400 pixels at scale 2 and 960 x
        // 600 at scale 3.
        const int w = int(320 * c.scale), h = int(200 * c.scale);
        auto surface = [&] {
            return Surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h), cairo_surface_destroy);
        };
        // The reference drawing: background, then the picture scaled in place under a rounded
        // clip. The clip also cuts what aspect fill leaves outside the square; the 60 x 40 picture
        // becomes 69 x 46 in a 46 point side.
        auto inPlace = [&](const gfx::Image& image) {
            Surface s = surface();
            cairo_t* cr = cairo_create(s.get());
            cairo_scale(cr, c.scale, c.scale);
            c.background.setSource(cr);
            cairo_paint(cr);
            cairo_translate(cr, c.x, c.y);
            if (c.radius > 0) {
                Painter::roundedRect(cr, {0, 0, c.side, c.side}, c.radius);
                cairo_clip(cr);
            }
            Painter::drawImage(cr, image, {0, 0, c.side, c.side}, ContentMode::ScaleAspectFill);
            cairo_destroy(cr);
            // Cairo needs a flush before the surface's bytes are read directly.
            cairo_surface_flush(s.get());
            return s;
        };
        // The parent covers the whole surface, so its background matches the reference's full
        // paint and differences can come only from the picture.
        auto parent = std::make_shared<View>(gfx::Rect{0, 0, 320, 200});
        parent->setBackgroundColor(c.background);
        auto view = std::make_shared<ImageView>(gfx::Rect{c.x, c.y, c.side, c.side});
        view->setContentMode(ContentMode::ScaleAspectFill);
        view->setCornerRadius(c.radius);
        view->setClipsToBounds(c.radius > 0);
        parent->addSubview(view);
        auto rendered = [&] {
            Surface s = surface();
            cairo_t* cr = cairo_create(s.get());
            cairo_scale(cr, c.scale, c.scale);
            parent->renderInContext(cr);
            cairo_destroy(cr);
            cairo_surface_flush(s.get());
            return s;
        };
        const std::string where = "scale " + std::to_string(c.scale) + " at " + std::to_string(c.x) + ", " +
                                  std::to_string(c.y) + " radius " + std::to_string(c.radius);
        {
            Surface s = surface();
            cairo_t* cr = cairo_create(s.get());
            cairo_scale(cr, c.scale, c.scale);
            cairo_translate(cr, c.x, c.y);
            // Asks the painter directly whether it accepts the case. Without this the comparison
            // below could pass with the view merely falling back to the ordinary clip.
            EXPECT_TRUE(Painter::drawImageCutToCorners(cr, **c.image, {0, 0, c.side, c.side},
                                                       ContentMode::ScaleAspectFill, c.radius))
                << where;
            cairo_destroy(cr);
        }
        // Drawn twice (the second time from the copy), then given another picture.
        for (const auto* image : {c.image, c.image, c.exact ? c.image : &other}) {
            view->setImage(*image);
            // Both temporary surfaces live until the end of this statement, which is long enough
            // for the comparison.
            const Difference d = compare(rendered().get(), inPlace(**image).get());
            if (c.exact) {
                EXPECT_EQ(d.pixels, 0) << where;
                continue;
            }
            EXPECT_LE(d.maxLevel, 1) << where;
            // At most one pixel in twenty of the square may differ: 46 points at scale 2 cover
            // 8464 pixels, so the limit is 423.
            EXPECT_LE(d.pixels, int(c.side * c.side * c.scale * c.scale / 20)) << where;
        }
    }
}

// Under a turn, or for a stretchable picture, the cut picture is left to the clip.
TEST_F(ImageViewTest, CutPictureIsRefusedWhereItCannotStandForTheClip) {
    const auto portrait = detailedImage(0.3);
    Surface s(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 200, 200), cairo_surface_destroy);
    cairo_t* cr = cairo_create(s.get());
    cairo_scale(cr, 2, 2);
    // This check comes before the rotation, so the stretchable picture is the only reason to
    // refuse; the next one uses a plain picture, leaving the turn as the reason.
    EXPECT_FALSE(Painter::drawImageCutToCorners(cr, *portrait->stretchable({10, 10, 10, 10}), {10, 10, 46, 46},
                                                ContentMode::ScaleToFill, 4));
    cairo_rotate(cr, 0.3);
    EXPECT_FALSE(Painter::drawImageCutToCorners(cr, *portrait, {10, 10, 46, 46}, ContentMode::ScaleAspectFill, 4));
    cairo_destroy(cr);
    cairo_surface_flush(s.get());
    const unsigned char* data = cairo_image_surface_get_data(s.get());
    // A new image surface starts as all zero bytes, so any paint would show here. A refusal must
    // leave the target untouched, since the caller then draws the picture itself.
    EXPECT_TRUE(std::all_of(data, data + cairo_image_surface_get_stride(s.get()) * 200,
                            [](unsigned char b) { return b == 0; }));  // nothing drawn
}

}  // namespace
}  // namespace ui
