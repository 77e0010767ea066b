#include "platform/graphics/Image.h"

#include "platform/graphics/Resources.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/base/testing/TestDir.h"

namespace gfx {
namespace {

// Four coloured quadrants, 20x20 points at scale 2.
std::shared_ptr<Image> quadrants() {
    return Image::drawn({20, 20}, [](cairo_t* cr) {
        Color colors[4] = {Color::red(), Color::green(), Color::blue(), Color::white()};
        for (int i = 0; i < 4; ++i) {
            colors[i].setSource(cr);
            cairo_rectangle(cr, (i % 2) * 10, (i / 2) * 10, 10, 10);
            cairo_fill(cr);
        }
    });
}

void expectColor(const Color& got, const Color& want, double tolerance, const char* where) {
    EXPECT_NEAR(got.r(), want.r(), tolerance) << where;
    EXPECT_NEAR(got.g(), want.g(), tolerance) << where;
    EXPECT_NEAR(got.b(), want.b(), tolerance) << where;
    EXPECT_NEAR(got.alpha(), want.alpha(), tolerance) << where;
}

TEST(Image, DrawnImageHasPointSizeAndScale) {
    auto image = quadrants();
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size(), (Size{20, 20}));
    EXPECT_EQ(image->pixelWidth(), 40);
    EXPECT_EQ(image->scale(), 2);
    expectColor(image->pixel(5, 5), Color::red(), 0, "top left");
    expectColor(image->pixel(35, 35), Color::white(), 0, "bottom right");
    auto dot = Image::colorImage(Color::fromRGB(10, 20, 30));
    EXPECT_EQ(dot->pixelWidth(), 1);
    EXPECT_EQ(dot->size(), (Size{1, 1}));
    expectColor(dot->pixel(0, 0), Color::fromRGB(10, 20, 30), 0.003, "colour image");
}

TEST(Image, PngRoundTripKeepsPixelsIncludingAlpha) {
    auto image = Image::drawn(
        {4, 4},
        [](cairo_t* cr) {
            cairo_set_source_rgba(cr, 0.2, 0.4, 0.6, 0.5);
            cairo_paint(cr);
        },
        1.0);
    auto png = image->pngData();
    ASSERT_TRUE(png);
    auto back = Image::fromData(*png);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->size(), image->size());
    expectColor(back->pixel(1, 1), image->pixel(1, 1), 0.01, "png");
    EXPECT_NEAR(back->pixel(1, 1).alpha(), 0.5, 0.01);
}

TEST(Image, JpegRoundTripKeepsSizeAndApproximateColour) {
    auto image = quadrants();
    auto low = image->jpegData(0.1), high = image->jpegData(1.0);
    ASSERT_TRUE(low && high);
    EXPECT_LT(low->size(), high->size());
    auto back = Image::fromData(*high, 2.0);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->pixelWidth(), 40);
    EXPECT_EQ(back->size(), (Size{20, 20}));
    expectColor(back->pixel(5, 5), Color::red(), 0.15, "jpeg red");
    expectColor(back->pixel(30, 30), Color::white(), 0.15, "jpeg white");
    EXPECT_EQ(back->pixel(25, 25).alpha(), 1.0);
}

TEST(Image, APictureForABoxIsDecodedNoSmallerThanTheBoxNeeds) {
    // 1600 x 1200: the decoder reduces by eighths, so 200 x 150 is the smallest it gives.
    auto big = Image::drawn(
        {1600, 1200},
        [](cairo_t* cr) {
            cairo_set_source_rgb(cr, 0.9, 0.2, 0.2);
            cairo_paint(cr);
        },
        1.0);
    const std::string path = ::testing::TempDir() + "/box.jpg";
    {
        std::ofstream out(path, std::ios::binary);
        out << *big->jpegData(0.9);
    }
    const struct {
        Size box;
        bool covering;
        int w, h;
    } cases[] = {
        {{640, 1136}, false, 800, 600},     // fitted 640 x 480: the quarter covers it
        {{150, 150}, false, 200, 150},      // fitted 150 x 112
        {{150, 150}, true, 200, 150},       // covering 200 x 150
        {{300, 300}, true, 400, 300},       // covering 400 x 300
        {{4000, 4000}, false, 1600, 1200},  // no reduction when the box is larger
    };
    for (const auto& c : cases) {
        auto image = Image::fromFileForBox(path, c.box, c.covering);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->pixelWidth(), c.w) << c.box.width << (c.covering ? " covering" : "");
        EXPECT_EQ(image->pixelHeight(), c.h);
    }
    EXPECT_FALSE(Image::fromFileForBox(path + ".missing", {10, 10}));
}

TEST(Image, BytesThatAreNotAnImageGiveNull) {
    for (std::string bytes : {std::string(), std::string("hello"), std::string("\x89PNG\r\n\x1a\nbroken", 14),
                              std::string("\xff\xd8\xff\xe0garbage", 11)}) {
        EXPECT_EQ(Image::fromData(bytes), nullptr) << bytes.size();
    }
    EXPECT_EQ(Image::fromFile("/nonexistent/file.png"), nullptr);
}

TEST(Image, HugeStatedSizeIsRefusedBeforeDecoding) {
    // A valid 1x1 PNG whose header is edited to claim 30000 x 30000 pixels.
    std::string png = *Image::colorImage(Color::red())->pngData();
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) png[at + i] = static_cast<char>(v >> (24 - 8 * i));
    };
    put32(16, 30000);
    put32(20, 30000);
    EXPECT_EQ(Image::fromData(png), nullptr);
    // The same for a JPEG: the frame header (SOF0) holds height then width.
    std::string jpeg = *Image::colorImage(Color::red(), {8, 8})->jpegData(0.9);
    size_t sof = jpeg.find("\xff\xc0");
    ASSERT_NE(sof, std::string::npos);
    jpeg[sof + 5] = '\x75';
    jpeg[sof + 6] = '\x30';  // 30000
    jpeg[sof + 7] = '\x75';
    jpeg[sof + 8] = '\x30';
    EXPECT_EQ(Image::fromData(jpeg), nullptr);
}

TEST(Image, StretchableKeepsCornersAndStretchesTheMiddle) {
    auto image = quadrants()->stretchable({5, 5, 5, 5});
    ASSERT_TRUE(image->isStretchable());
    auto out = Image::drawn(
        {100, 60}, [&](cairo_t* cr) { image->draw(cr, Rect(0, 0, 100, 60)); }, 1.0);
    // Corners keep their 5-point size and colour.
    expectColor(out->pixel(2, 2), Color::red(), 0.02, "top-left corner");
    expectColor(out->pixel(97, 2), Color::green(), 0.02, "top-right corner");
    expectColor(out->pixel(2, 57), Color::blue(), 0.02, "bottom-left corner");
    expectColor(out->pixel(97, 57), Color::white(), 0.02, "bottom-right corner");
    // The middle slice of the source is the 10x10 centre, half of each colour: the
    // stretched middle therefore splits at the centre, not at the corner size.
    expectColor(out->pixel(30, 20), Color::red(), 0.02, "middle, top-left");
    expectColor(out->pixel(70, 40), Color::white(), 0.02, "middle, bottom-right");
    // A plain image drawn at the same size scales its quadrants instead.
    auto plain = Image::drawn(
        {100, 60}, [&](cairo_t* cr) { quadrants()->draw(cr, Rect(0, 0, 100, 60)); }, 1.0);
    expectColor(plain->pixel(45, 25), Color::red(), 0.02, "plain");
    // Smaller than the caps: corners shrink in proportion and still meet.
    auto tiny = Image::drawn(
        {6, 6}, [&](cairo_t* cr) { image->draw(cr, Rect(0, 0, 6, 6)); }, 1.0);
    expectColor(tiny->pixel(0, 0), Color::red(), 0.05, "tiny");
    expectColor(tiny->pixel(5, 5), Color::white(), 0.05, "tiny");
}

TEST(Image, CapsThatLeaveNoMiddleStillFillTheMiddle) {
    // Caps of 80% and 20% meet: the middle is the pixel where they meet.
    auto image = quadrants()->stretchable({16, 16, 4, 4});
    auto out = Image::drawn(
        {100, 100}, [&](cairo_t* cr) { image->draw(cr, Rect(0, 0, 100, 100)); }, 1.0);
    for (int y = 0; y < 100; y += 3)
        for (int x = 0; x < 100; x += 3) ASSERT_GT(out->pixel(x, y).alpha(), 0.99) << x << "," << y;
    expectColor(out->pixel(50, 50), Color::white(), 0.05, "middle");
    expectColor(out->pixel(2, 2), Color::red(), 0.02, "corner");
}

// A middle of one opaque pixel filled as its colour comes out as the stretched pixel
// does (drawn here under a round clip far around the picture: one that cuts no pixel
// but is not whole-pixel boxes, so the image is scaled): at whole and at part pixels, and with a middle that shows through.
TEST(Image, AStretchedOnePixelMiddleDrawsTheSameFilledAsScaled) {
    for (double middleAlpha : {1.0, 0.5}) {
        auto source = Image::drawn({20, 20}, [&](cairo_t* cr) {
            Color(0.2, 0.5, 0.9, 1).setSource(cr);
            cairo_paint(cr);
            cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
            Color(0.8, 0.45, 0.15, middleAlpha).setSource(cr);
            cairo_rectangle(cr, 6, 6, 8, 8);
            cairo_fill(cr);
        });
        // Caps of 80% and 20% meet: the middle is the one pixel where they do.
        auto image = source->stretchable({16, 16, 4, 4});
        for (const Rect& rect : {Rect(3, 4, 90, 70), Rect(0.5, 1, 60.5, 33)}) {
            auto draw = [&](bool clipped) {
                auto out = Image::drawn(
                    {100, 80},
                    [&](cairo_t* cr) {
                        cairo_set_source_rgb(cr, 1, 1, 1);
                        cairo_paint(cr);
                        if (clipped) {
                            cairo_arc(cr, 50, 40, 1000, 0, 2 * M_PI);
                            cairo_clip(cr);
                        }
                        image->draw(cr, rect);
                    },
                    2.0);
                std::vector<Color> pixels;
                for (int y = 0; y < out->pixelHeight(); ++y)
                    for (int x = 0; x < out->pixelWidth(); ++x) pixels.push_back(out->pixel(x, y));
                return pixels;
            };
            EXPECT_TRUE(draw(false) == draw(true)) << middleAlpha << " at " << rect.origin.x;
        }
    }
}

// One opaque pixel filled as its colour gives the pixels of that pixel scaled (as
// cairo scales it: good filter, edges padded) over whole or part device pixels, under
// a clip that cuts pixels in part or none, at two scales, over changing colours:
// within one level, in the few pixels where cairo's scaling rounds the colour.
TEST(Image, OneOpaquePixelStretchedOverPartPixelsDrawsTheSameFilledAsScaled) {
    auto pixel = Image::colorImage(Color::fromRGB(250, 248, 240));
    const Rect rects[] = {{3, 4, 90, 70}, {0.3, 1.26, 60.45, 33.3}, {10.77, 5.13, 17.5, 40.01}};
    for (double scale : {2.0, 3.0}) {
        for (const Rect& rect : rects) {
            for (bool roundClip : {false, true}) {
                auto draw = [&](bool filled) {
                    return Image::drawn(
                        {100, 80},
                        [&](cairo_t* cr) {
                            for (int i = 0; i < 100; ++i) {
                                cairo_set_source_rgb(cr, i / 100.0, 0.5, 1 - i / 100.0);
                                cairo_rectangle(cr, i, 0, 1, 80);
                                cairo_fill(cr);
                            }
                            if (roundClip) {
                                cairo_arc(cr, rect.midX(), rect.midY(), rect.width() / 2.3, 0, 2 * M_PI);
                                cairo_clip(cr);
                            }
                            if (filled) return pixel->draw(cr, rect);
                            cairo_rectangle(cr, rect.minX(), rect.minY(), rect.width(), rect.height());
                            cairo_clip(cr);
                            cairo_translate(cr, rect.minX(), rect.minY());
                            cairo_scale(cr, rect.width(), rect.height());
                            cairo_set_source_surface(cr, pixel->surface(), 0, 0);
                            cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
                            cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
                            cairo_paint(cr);
                        },
                        scale);
                };
                auto filled = draw(true), scaled = draw(false);
                cairo_surface_flush(filled->surface());
                cairo_surface_flush(scaled->surface());
                const unsigned char* a = cairo_image_surface_get_data(filled->surface());
                const unsigned char* b = cairo_image_surface_get_data(scaled->surface());
                const int bytes = cairo_image_surface_get_stride(filled->surface()) * filled->pixelHeight();
                int most = 0, differing = 0;
                for (int i = 0; i < bytes; ++i) {
                    most = std::max(most, std::abs(a[i] - b[i]));
                    differing += a[i] != b[i];
                }
                const std::string where = "scale " + std::to_string(scale) + " at " + std::to_string(rect.origin.x) +
                                          ", " + std::to_string(rect.origin.y) +
                                          (roundClip ? " under a round clip" : "");
                EXPECT_LE(most, 1) << where;
                EXPECT_LT(differing, bytes / 400) << where;
            }
        }
    }
}

// Under a turn cairo interpolates a stretched middle pixel with its neighbours, so it
// is scaled there, not filled: drawn at full opacity it gives the pixels of drawing
// it at an opacity a hair below (which never fills, and rounds to the same coverage).
TEST(Image, AStretchedMiddleUnderATurnIsScaledWithItsNeighbours) {
    // Red, then the middle column white, then green.
    const struct {
        double x, width;
        Color color;
    } stripes[] = {{0, 16, Color::red()}, {16, 0.5, Color::white()}, {16.5, 3.5, Color::green()}};
    auto source = Image::drawn({20, 20}, [&](cairo_t* cr) {
        for (const auto& stripe : stripes) {
            stripe.color.setSource(cr);
            cairo_rectangle(cr, stripe.x, 0, stripe.width, 20);
            cairo_fill(cr);
        }
    });
    auto image = source->stretchable({16, 16, 4, 4});
    auto draw = [&](double alpha) {
        return Image::drawn(
            {100, 80},
            [&](cairo_t* cr) {
                cairo_set_source_rgb(cr, 1, 1, 1);
                cairo_paint(cr);
                cairo_translate(cr, 50, 40);
                cairo_rotate(cr, 0.2);
                image->draw(cr, {-35, -25, 70, 50}, alpha);
            },
            2.0);
    };
    auto opaque = draw(1), almost = draw(0.9999);
    const unsigned char* a = cairo_image_surface_get_data(opaque->surface());
    const unsigned char* b = cairo_image_surface_get_data(almost->surface());
    int most = 0;
    for (int i = 0; i < cairo_image_surface_get_stride(opaque->surface()) * opaque->pixelHeight(); ++i)
        most = std::max(most, std::abs(a[i] - b[i]));
    EXPECT_LE(most, 1);
}

TEST(Image, DerivedImagesShareThePixelsAndKeepTheirFlags) {
    auto base = quadrants();
    auto original = base->withRenderingMode(Image::RenderingMode::Original);
    EXPECT_EQ(base->renderingMode(), Image::RenderingMode::Automatic);
    EXPECT_EQ(original->surface(), base->surface());
    auto stretched = original->stretchable({1, 2, 3, 4});
    EXPECT_EQ(stretched->renderingMode(), Image::RenderingMode::Original);
    EXPECT_EQ(stretched->capInsets(), (EdgeInsets{1, 2, 3, 4}));
    auto half = stretched->resized({10, 10});
    EXPECT_EQ(half->size(), (Size{10, 10}));
    EXPECT_EQ(half->scale(), 2);
    EXPECT_TRUE(half->isStretchable());
    EXPECT_EQ(half->renderingMode(), Image::RenderingMode::Original);
}

TEST(Image, PatternColourTilesTheImage) {
    auto tileImage = quadrants();  // 20 points
    auto out = Image::drawn(
        {40, 40},
        [&](cairo_t* cr) {
            Color::patternImage(tileImage).setSource(cr);
            cairo_paint(cr);
        },
        1.0);
    expectColor(out->pixel(22, 2), Color::red(), 0.02, "second tile");
    expectColor(out->pixel(37, 37), Color::white(), 0.02, "last tile");
}

class NamedImages : public ::testing::Test {
protected:
    void TearDown() override {
        Resources::setFolder(saved_);
        Image::clearNamedCache();
    }
    std::filesystem::path saved_ = Resources::folder();
};

TEST_F(NamedImages, NameResolvesWithOrWithoutExtensionAndMissingIsNull) {
    auto a = Image::named("Btn_trash.png");
    auto b = Image::named("Btn_trash");
    ASSERT_TRUE(a);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a->scale(), 2);
    EXPECT_EQ(a->size(), (Size{20, 20}));
    EXPECT_TRUE(Image::named("Kestwin.bundle/arrow"));
    EXPECT_EQ(Image::named("no_such_image"), nullptr);
    EXPECT_EQ(Image::named(""), nullptr);
}

TEST_F(NamedImages, NamesCannotLeaveTheImagesFolder) {
    base::TestDir folder;
    const auto& dir = folder.path();
    std::filesystem::create_directories(dir / "res" / "images");
    ASSERT_TRUE(quadrants()->writePng(dir / "outside.png"));
    ASSERT_TRUE(quadrants()->writePng(dir / "res" / "images" / "inside.png"));
    Resources::setFolder(dir / "res");
    Image::clearNamedCache();
    auto inside = Image::named("inside");
    ASSERT_TRUE(inside);
    EXPECT_EQ(inside->scale(), 1);  // no @2x file
    for (const char* name : {"../outside", "../../outside.png", "/etc/passwd", "a/../inside", "..\\outside"})
        EXPECT_EQ(Image::named(name), nullptr) << name;
}

TEST_F(NamedImages, EveryNameTheDrawingProgramListsResolves) {
    std::ifstream in(Resources::imagesFolder() / "names.txt");
    ASSERT_TRUE(in) << Resources::imagesFolder();
    std::string name;
    int count = 0;
    while (std::getline(in, name)) {
        if (name.empty()) continue;
        ++count;
        auto image = Image::named(name);
        ASSERT_TRUE(image) << name;
        EXPECT_FALSE(image->size().isEmpty()) << name;
        // Each picture has something drawn on it.
        bool anyInk = false;
        for (int y = 0; y < image->pixelHeight() && !anyInk; y += 2)
            for (int x = 0; x < image->pixelWidth() && !anyInk; x += 2) anyInk = image->pixel(x, y).alpha() > 0;
        EXPECT_TRUE(anyInk) << name;
    }
    EXPECT_GT(count, 100);
    // Names the screens build from numbers.
    for (const char* name :
         {"voice1.png", "voice10.png", "voice_1_3.png", "0.png", "104.png", "Kestwin.bundle/voice_volume4",
          "Kestwin.bundle/from_voice_play3", "chatto_bg_normal.9", "movie_thumb", "Setting"})
        EXPECT_TRUE(Image::named(name)) << name;
}

}  // namespace
}  // namespace gfx
