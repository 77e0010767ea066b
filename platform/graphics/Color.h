// Color: an RGBA colour (components 0..1) or a pattern made by tiling an image.
// A plain value; any thread. setSource() installs it on a cairo context.
#pragma once

#include <cairo.h>

#include <memory>

namespace gfx {

class Image;

class Color {
public:
    Color() = default;  // clear
    Color(double r, double g, double b, double a = 1.0) : r_(r), g_(g), b_(b), a_(a) {}

    // Components in 255ths, alpha 0..1.
    static Color fromRGB(double r255, double g255, double b255, double alpha = 1.0) {
        return {r255 / 255.0, g255 / 255.0, b255 / 255.0, alpha};
    }
    // 0xRRGGBB
    static Color fromHex(unsigned rgb, double alpha = 1.0) {
        return fromRGB((rgb >> 16) & 0xff, (rgb >> 8) & 0xff, rgb & 0xff, alpha);
    }
    static Color white(double level, double alpha = 1.0) { return {level, level, level, alpha}; }
    static Color clear() { return {0, 0, 0, 0}; }
    static Color black() { return {0, 0, 0, 1}; }
    static Color white() { return {1, 1, 1, 1}; }
    static Color gray() { return {0.5, 0.5, 0.5, 1}; }
    static Color lightGray() { return white(2.0 / 3.0); }
    static Color darkGray() { return white(1.0 / 3.0); }
    static Color red() { return {1, 0, 0, 1}; }
    static Color green() { return {0, 1, 0, 1}; }
    static Color blue() { return {0, 0, 1, 1}; }
    static Color yellow() { return {1, 1, 0, 1}; }
    static Color orange() { return {1, 0.5, 0, 1}; }
    // Fills by tiling `image` from the origin of the space it is drawn in.
    static Color patternImage(std::shared_ptr<Image> image);

    double r() const { return r_; }
    double g() const { return g_; }
    double b() const { return b_; }
    double alpha() const { return a_; }
    const std::shared_ptr<Image>& pattern() const { return pattern_; }
    bool isPattern() const { return pattern_ != nullptr; }
    bool isClear() const { return !pattern_ && a_ <= 0; }

    Color withAlpha(double alpha) const {
        Color c = *this;
        c.a_ = alpha;
        return c;
    }

    // Makes this colour the source of `cr`, its alpha multiplied by `opacity` (a pattern
    // ignores `opacity`: paint it with an alpha instead).
    void setSource(cairo_t* cr, double opacity = 1.0) const;

    bool operator==(const Color& o) const {
        return r_ == o.r_ && g_ == o.g_ && b_ == o.b_ && a_ == o.a_ && pattern_ == o.pattern_;
    }

private:
    double r_ = 0, g_ = 0, b_ = 0, a_ = 0;
    std::shared_ptr<Image> pattern_;
};

}  // namespace gfx
