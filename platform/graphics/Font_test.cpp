/*
 * Checks that font names lead to one installed face and that boldness is read from the name or
 * requested directly. Metrics and line widths are compared between named fonts and the system font
 * at equal size, then text is rendered to an image to compare weight.
 */
#include "platform/graphics/Font.h"

#include "platform/graphics/FontRegistry.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/TextLayout.h"

#include <gtest/gtest.h>

namespace gfx {
namespace {

TEST(Font, EveryNameResolvesToTheConfiguredFace) {
    EXPECT_EQ(FontRegistry::shared().resolvedFamily(), "WenQuanYi Micro Hei");
    // Whatever the name, the metrics and widths are those of the one face.
    Font system = Font::systemFont(16);
    for (const char* name : {"Helvetica", "Times New Roman", "STHeitiSC-Light", "HelveticaNeue"}) {
        Font named = Font::named(name, 16);
        EXPECT_DOUBLE_EQ(named.lineHeight(), system.lineHeight()) << name;
        EXPECT_DOUBLE_EQ(TextLayout::lineSize("Hello 你好", named).width,
                         TextLayout::lineSize("Hello 你好", system).width)
            << name;
    }
}

TEST(Font, BoldComesFromTheNameOrTheSystemBoldFont) {
    EXPECT_TRUE(Font::named("HelveticaNeue-Bold", 18).isBold());
    EXPECT_TRUE(Font::boldSystemFont(16).isBold());
    for (const char* name : {"Helvetica", "HelveticaNeue", "STHeitiSC-Light", "Times New Roman"})
        EXPECT_FALSE(Font::named(name, 18).isBold()) << name;
    // Bold is drawn heavier: more ink for the same text.
    auto ink = [](const Font& font) {
        // At scale 1.0 this is a bitmap of 120 by 30 pixels. Summing alpha measures coverage
        // alone, so the text colour plays no part.
        auto image = Image::drawn(
            {120, 30},
            [&](cairo_t* cr) { TextLayout::drawText(cr, "Bold 粗体", Rect(0, 0, 120, 30), font, Color::black()); },
            1.0);
        double sum = 0;
        for (int y = 0; y < image->pixelHeight(); ++y)
            for (int x = 0; x < image->pixelWidth(); ++x) sum += image->pixel(x, y).alpha();
        return sum;
    };
    // The 1.1 factor demands over ten percent more ink, so tiny antialiasing differences cannot
    // pass for bold.
    EXPECT_GT(ink(Font::named("HelveticaNeue-Bold", 18)), ink(Font::named("HelveticaNeue", 18)) * 1.1);
    EXPECT_EQ(Font::preferred(TextStyle::Headline), Font::boldSystemFont(17));
}

}  // namespace
}  // namespace gfx
