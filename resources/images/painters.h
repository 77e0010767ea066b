// The painters of cubby-draw-images (draw_images.cpp): the drawing helpers over cairo
// (rounded rectangles, centred text, the icon font's pictograms) and the painters each
// image is made of, a function of the cairo context and the image's size in points,
// with the palette they share. Build-time code, one thread.
#pragma once

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "platform/graphics/Color.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/TextLayout.h"

namespace painters {

using gfx::Color;
using gfx::Font;
using gfx::Rect;
using gfx::Size;

// Turns colours, text and options into drawing closures: a factory such as badge or star captures
// its arguments by value and draws nothing until the returned callable gets a cairo context and a
// size. Inside, a painter traces a path, sets the source colour, then fills or strokes, which also
// empties the path. Coordinates come mostly from the given size, so shapes scale with the image,
// though some margins and line widths are fixed in points. The context is shared state: a colour,
// line style or operator set by one painter stays for the next unless save and restore surround
// it, as layers does for its parts.
inline constexpr double kPi = 3.14159265358979323846;
// ---- drawing helpers -------------------------------------------------------------------

inline void roundedRect(cairo_t* cr, double x, double y, double w, double h, double r) {
    // Limits the radius to half the shorter side so that opposite corners cannot overlap: a 40 by
    // 10 box asked for radius 8 gets 5, and its ends become half circles.
    r = std::min({r, w / 2, h / 2});
    // Starts without a current point; otherwise cairo_arc would first draw a line from wherever
    // the previous path ended.
    cairo_new_sub_path(cr);
    // Angles grow clockwise because y points down, so -kPi / 2 is the top. The corners run from
    // top right round to top left; cairo joins consecutive arcs with straight lines, which form
    // the sides, and closing the path adds the top edge.
    cairo_arc(cr, x + w - r, y + r, r, -kPi / 2, 0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0, kPi / 2);
    cairo_arc(cr, x + r, y + h - r, r, kPi / 2, kPi);
    cairo_arc(cr, x + r, y + r, r, kPi, 3 * kPi / 2);
    cairo_close_path(cr);
}

inline void set(cairo_t* cr, const Color& c) { c.setSource(cr); }

// Text centred in `box`, font size relative to the box height unless given.
inline void label(cairo_t* cr, const std::string& text, const Rect& box, const Color& color, double fontSize,
                  bool bold = false) {
    Font font = bold ? Font::boldSystemFont(fontSize) : Font::systemFont(fontSize);
    Size s = gfx::TextLayout::lineSize(text, font);
    // The measured line is centred by hand in both directions. The box only positions the text:
    // nothing here shrinks a line that is wider than it.
    Rect r(box.midX() - s.width / 2, box.midY() - s.height / 2, s.width, s.height);
    // The negative inset widens the rectangle by a point at both ends, leaving slack around the
    // measured width, and centred alignment keeps the text in the middle.
    gfx::TextLayout::drawText(cr, text, r.insetBy(-1, 0), font, color, gfx::TextAlignment::Center);
}

// A round or rounded-square badge holding a short text.
inline auto badge(Color bg, std::string text, Color fg = Color::white(), bool circle = true) {
    return [=](cairo_t* cr, Size s) {
        // The margin is 4% of the shorter side: a 50 by 50 badge gets 2 points, hence a circle of
        // radius 23 or a 46-point square with corners of 10.
        double m = std::min(s.width, s.height) * 0.04;
        if (circle)
            cairo_arc(cr, s.width / 2, s.height / 2, std::min(s.width, s.height) / 2 - m, 0, 2 * kPi);
        else
            roundedRect(cr, m, m, s.width - 2 * m, s.height - 2 * m, std::min(s.width, s.height) * 0.2);
        set(cr, bg);
        cairo_fill(cr);
        // Empty text leaves just the background, which iconBadge relies on to put a pictogram
        // there instead.
        if (!text.empty()) label(cr, text, Rect(0, 0, s.width, s.height), fg, std::min(s.width, s.height) * 0.5, true);
    };
}

// Pictograms of the icon font, by code point.
namespace icons {
// These lie in Unicode's private use area, so they mean something only in the icon font that
// pictogram selects. They are between 0x800 and 0xFFFF, so utf8 encodes them in three bytes.
constexpr char32_t kAccount = 0xF004, kBackspace = 0xF06E, kBullhorn = 0xF0E6, kCalendarCheck = 0xF0EF,
                   kCamera = 0xF100, kCameraIris = 0xF104, kCellphone = 0xF11C, kChevronLeft = 0xF141,
                   kClipboardText = 0xF14E, kCommentOutline = 0xF182, kFile = 0xF214, kFolderDownload = 0xF24D,
                   kForum = 0xF28C, kHeadphones = 0xF2CB, kImage = 0xF2E9, kKeyVariant = 0xF30B, kKeyboard = 0xF30C,
                   kLibraryBooks = 0xF332, kLightbulb = 0xF335, kMapMarker = 0xF34E, kMessageText = 0xF369,
                   kMusicNote = 0xF387, kPencil = 0xF3EB, kPlay = 0xF40A, kPause = 0xF3E4, kSchool = 0xF474,
                   kStar = 0xF4CE, kTelevision = 0xF502, kThumbUp = 0xF513, kVideo = 0xF567, kBookOpen = 0xF0BD,
                   kBellOff = 0xF09B, kHumanChild = 0xF2E7;
}  // namespace icons

inline std::string utf8(char32_t c) {
    std::string out;
    // The ranges are tested in ascending order, so the shortest encoding is chosen. The lead
    // byte's high bits tell the length, and the following bytes carry six bits each under the 0x80
    // mark.
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        // For 0xF004 the top four bits give 0xEF, the middle six give 0x80 and the low six give
        // 0x84, so the string is EF 80 84.
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
    return out;
}

// One pictogram centred in `box`, `size` points high.
inline void pictogram(cairo_t* cr, char32_t code, const Rect& box, const Color& color, double size) {
    // The size is the font size, independent of the box, so callers derive it from the image
    // themselves. Centring uses the measured line, not the inked outline of the glyph.
    Font font = Font::named("Material Design Icons", size);
    std::string text = utf8(code);
    Size s = gfx::TextLayout::lineSize(text, font);
    Rect r(box.midX() - s.width / 2, box.midY() - s.height / 2, s.width, s.height);
    gfx::TextLayout::drawText(cr, text, r.insetBy(-1, 0), font, color, gfx::TextAlignment::Center);
}

// A bare pictogram filling most of the image.
inline auto icon(char32_t code, Color fg, double fill = 0.9) {
    return [=](cairo_t* cr, Size s) {
        // The shorter side governs, so the pictogram fits images that are not square: 40 by 60 at
        // the default fill gives a font size of 36.
        pictogram(cr, code, Rect(0, 0, s.width, s.height), fg, std::min(s.width, s.height) * fill);
    };
}

// A round or rounded-square badge holding a pictogram.
inline auto iconBadge(Color bg, char32_t code, Color fg = Color::white(), bool circle = true) {
    return [=](cairo_t* cr, Size s) {
        // Keeps the badge's source colour from outliving the background. The pictogram is then
        // drawn over it, so this order must stay.
        cairo_save(cr);
        badge(bg, "", fg, circle)(cr, s);
        cairo_restore(cr);
        pictogram(cr, code, Rect(0, 0, s.width, s.height), fg, std::min(s.width, s.height) * 0.6);
    };
}

// A bare glyph in a colour.
inline auto glyph(std::string text, Color fg) {
    return [=](cairo_t* cr, Size s) {
        label(cr, text, Rect(0, 0, s.width, s.height), fg, std::min(s.width, s.height) * 0.6, true);
    };
}

// A chevron pointing left, right, up or down.
inline auto chevron(char direction, Color fg, double weight = 0.12) {
    return [=](cairo_t* cr, Size s) {
        // The chevron covers 30% to 70% of the image along its direction and 15% to 85% across it.
        // In a 100 by 100 image 'l' runs from (70, 15) to its tip at (30, 50) and back to (70,
        // 85).
        double w = s.width, h = s.height, k = 0.3;
        switch (direction) {
            case 'l':
                cairo_move_to(cr, w * (1 - k), h * 0.15);
                cairo_line_to(cr, w * k, h / 2);
                cairo_line_to(cr, w * (1 - k), h * 0.85);
                break;
            case 'r':
                cairo_move_to(cr, w * k, h * 0.15);
                cairo_line_to(cr, w * (1 - k), h / 2);
                cairo_line_to(cr, w * k, h * 0.85);
                break;
            case 'u':
                cairo_move_to(cr, w * 0.15, h * (1 - k));
                cairo_line_to(cr, w / 2, h * k);
                cairo_line_to(cr, w * 0.85, h * (1 - k));
                break;
            // Down is the fallback, so a character other than 'l', 'r' or 'u' also draws a
            // downward chevron.
            default:
                cairo_move_to(cr, w * 0.15, h * k);
                cairo_line_to(cr, w / 2, h * (1 - k));
                cairo_line_to(cr, w * 0.85, h * k);
                break;
        }
        set(cr, fg);
        // The weight is a fraction of the shorter side, 12 points for a 100-point image at the
        // default. Round caps and joins extend the ends and soften the tip.
        cairo_set_line_width(cr, std::min(w, h) * weight);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
        cairo_stroke(cr);
    };
}

// A speech bubble with its tail on the left (received) or right (sent); the screens
// stretch it with cap insets, so the middle is plain.
inline auto bubble(Color fill, bool tailRight, Color border = Color::clear()) {
    return [=](cairo_t* cr, Size s) {
        double t = 6;  // tail width
        // The body leaves room for the tail on one side and a point at the edges. At width 60 it
        // spans 1 to 53 with the tail on the right, or 7 to 59 with it on the left.
        double x = tailRight ? 1 : t + 1, w = s.width - t - 2;
        roundedRect(cr, x, 1, w, s.height - 2, 8);
        // The tail's height is fixed in points, not relative to the image: it spans 9 to 19 from
        // the top, starting where the 8-point corner ends, so a taller bubble keeps it in the same
        // place.
        double ty = 14;
        if (tailRight) {
            cairo_move_to(cr, x + w - 1, ty - 5);
            cairo_line_to(cr, s.width - 1, ty);
            cairo_line_to(cr, x + w - 1, ty + 5);
        } else {
            cairo_move_to(cr, x + 1, ty - 5);
            cairo_line_to(cr, 1, ty);
            cairo_line_to(cr, x + 1, ty + 5);
        }
        cairo_close_path(cr);
        set(cr, fill);
        // Keeps the path after filling so that the border can stroke the same outline.
        cairo_fill_preserve(cr);
        if (!border.isClear()) {
            set(cr, border);
            cairo_set_line_width(cr, 1);
            cairo_stroke(cr);
        }
        // With a clear border nothing has consumed the preserved path. Cairo does not include the
        // path in save and restore, so without this it would join the next painter's shape, even
        // inside layers.
        cairo_new_path(cr);
    };
}

// A vertical gradient filling the whole image.
inline auto gradient(Color top, Color bottom) {
    return [=](cairo_t* cr, Size s) {
        // The gradient's axis runs from the top edge to the bottom one, so the colour depends on y
        // alone. Paint covers the whole clip area and needs no path.
        cairo_pattern_t* p = cairo_pattern_create_linear(0, 0, 0, s.height);
        cairo_pattern_add_color_stop_rgba(p, 0, top.r(), top.g(), top.b(), top.alpha());
        cairo_pattern_add_color_stop_rgba(p, 1, bottom.r(), bottom.g(), bottom.b(), bottom.alpha());
        cairo_set_source(cr, p);
        cairo_paint(cr);
        // The context holds its own reference to its source, so this releases only the one from
        // creation and is correct after cairo_set_source.
        cairo_pattern_destroy(p);
    };
}

// A rounded tile with a pictogram and a caption, as on the home screen.
inline auto tile(Color bg, char32_t code, std::string caption) {
    return [=](cairo_t* cr, Size s) {
        roundedRect(cr, 2, 2, s.width - 4, s.height - 4, 12);
        set(cr, bg);
        cairo_fill(cr);
        // Both font sizes follow the height alone. In a tile 100 points high the pictogram is 42
        // points within 10 to 60, and the caption 13 points within 62 to 92; a narrow tile does
        // not reduce either.
        pictogram(cr, code, Rect(0, s.height * 0.1, s.width, s.height * 0.5), Color::white(), s.height * 0.42);
        label(cr, caption, Rect(0, s.height * 0.62, s.width, s.height * 0.3), Color::white(), s.height * 0.13, true);
    };
}

// Sound waves: a dot and `arcs` arcs, facing right or left.
inline auto waves(int arcs, bool facingRight, Color fg) {
    return [=](cairo_t* cr, Size s) {
        cairo_save(cr);
        if (!facingRight) {
            // Mirrors the drawing, mapping x to width - x, so the dot at 20% lands at 80%. The
            // translation must precede the scaling, or it would itself be flipped and push the
            // drawing out of the image.
            cairo_translate(cr, s.width, 0);
            cairo_scale(cr, -1, 1);
        }
        // Radii grow by a quarter of the width from a centre at 20%. The third arc reaches 95%, or
        // 99.5% with half its line width, so three is the most that fits.
        double cx = s.width * 0.2, cy = s.height / 2, step = s.width * 0.25;
        set(cr, fg);
        cairo_arc(cr, cx, cy, s.width * 0.07, 0, 2 * kPi);
        cairo_fill(cr);
        cairo_set_line_width(cr, s.width * 0.09);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        for (int i = 1; i <= arcs; ++i) {
            cairo_arc(cr, cx, cy, step * i, -kPi / 4, kPi / 4);
            // Stroking inside the loop empties the path; otherwise cairo would draw a line from
            // the end of one arc to the start of the next.
            cairo_stroke(cr);
        }
        cairo_restore(cr);
    };
}

// A microphone.
inline auto microphone(Color fg) {
    return [=](cairo_t* cr, Size s) {
        double w = s.width, h = s.height;
        set(cr, fg);
        roundedRect(cr, w * 0.35, h * 0.1, w * 0.3, h * 0.5, w * 0.15);
        cairo_fill(cr);
        cairo_set_line_width(cr, std::min(w, h) * 0.06);
        // From 0 to kPi the arc passes through the bottom, as y points down, and makes the cradle
        // under the capsule.
        cairo_arc(cr, w / 2, h * 0.45, w * 0.25, 0, kPi);
        // The stem starts at the lowest point of the cradle: in a 100 by 100 image it runs from 70
        // to 88, where the foot crosses it. The moves keep the pieces apart while one stroke draws
        // them.
        cairo_move_to(cr, w / 2, h * 0.45 + w * 0.25);
        cairo_line_to(cr, w / 2, h * 0.88);
        cairo_move_to(cr, w * 0.32, h * 0.88);
        cairo_line_to(cr, w * 0.68, h * 0.88);
        cairo_stroke(cr);
    };
}

// Volume bars lit up to `level` of `of`, from the bottom.
inline auto volume(int level, int of, Color fg) {
    return [=](cairo_t* cr, Size s) {
        double gap = s.height / of;
        for (int i = 0; i < of; ++i) {
            // A bar takes the middle 60% of its slot. With height 100 and five bars the slot is 20
            // points, and the lowest bar runs from 84 to 96.
            double y = s.height - (i + 1) * gap + gap * 0.2;
            // Bars widen upwards, with five of them from 44% to 100% of the width. Multiplying by
            // 0.7 first keeps the division in floating point; (i + 1) / of alone would truncate to
            // 0 below the top bar.
            double w = s.width * (0.3 + 0.7 * (i + 1) / of);
            roundedRect(cr, 0, y, w, gap * 0.6, gap * 0.2);
            set(cr, i < level ? fg : fg.withAlpha(0.2));
            cairo_fill(cr);
        }
    };
}

// A smiling (or not) face for emoji picture `n`: each number gets its own colour and
// expression so neighbouring pictures are told apart.
inline auto face(int n) {
    return [=](cairo_t* cr, Size s) {
        // The half point taken off leaves room for the 0.6-point outline, of which 0.3 falls
        // outside the circle.
        double w = s.width, h = s.height, r = std::min(w, h) / 2 - 0.5;
        // Not a hue angle but a mixing factor from 0 to 1 for non-negative n, which raises green
        // and lowers blue. The step of 0.137 wraps round: n = 1 gives 0.137, n = 8 gives 0.096.
        double hue = std::fmod(n * 0.137, 1.0);
        Color skin(1.0, 0.78 + 0.15 * hue, 0.2 + 0.3 * (1 - hue), 1);
        cairo_arc(cr, w / 2, h / 2, r, 0, 2 * kPi);
        set(cr, skin);
        cairo_fill_preserve(cr);
        set(cr, Color::fromRGB(180, 120, 0));
        cairo_set_line_width(cr, 0.6);
        cairo_stroke(cr);
        set(cr, Color::fromRGB(60, 40, 20));
        double eyeY = h * 0.4, eyeDx = w * 0.17;
        // The eyes have three sizes and the mouth four shapes, so the pair repeats only after
        // twelve numbers. The size step is in points and so shows more in a small image.
        cairo_arc(cr, w / 2 - eyeDx, eyeY, r * 0.12 + (n % 3) * 0.2, 0, 2 * kPi);
        cairo_fill(cr);
        cairo_arc(cr, w / 2 + eyeDx, eyeY, r * 0.12 + (n % 3) * 0.2, 0, 2 * kPi);
        cairo_fill(cr);
        cairo_set_line_width(cr, 1.0);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        double mouthY = h * 0.62;
        switch (n % 4) {
            case 0:
                // The arc passes through the bottom of its circle, which curves it upwards at the
                // ends; the next case passes through the top and turns it over. The stroke after
                // the switch draws whichever mouth was chosen.
                cairo_arc(cr, w / 2, mouthY - r * 0.25, r * 0.45, kPi * 0.2, kPi * 0.8);
                break;  // smile
            case 1:
                cairo_arc(cr, w / 2, mouthY + r * 0.35, r * 0.4, kPi * 1.2, kPi * 1.8);
                break;  // frown
            case 2:
                cairo_move_to(cr, w * 0.35, mouthY + 1);
                cairo_line_to(cr, w * 0.65, mouthY + 1);
                break;  // flat
            default:
                cairo_arc(cr, w / 2, mouthY + 1, r * 0.16, 0, 2 * kPi);
                break;  // surprise
        }
        cairo_stroke(cr);
    };
}

// A portrait placeholder: a head and shoulders on a tinted square.
inline auto portrait(Color bg) {
    return [=](cairo_t* cr, Size s) {
        double w = s.width, h = s.height;
        roundedRect(cr, 0, 0, w, h, w * 0.1);
        set(cr, bg);
        cairo_fill(cr);
        set(cr, Color::white(1, 0.9));
        cairo_arc(cr, w / 2, h * 0.38, w * 0.18, 0, 2 * kPi);
        cairo_fill(cr);
        // The upper half of a circle, which filling closes along its diameter. In a 100 by 100
        // image the shoulders begin at 63 and the head ends at 56, leaving a gap for the neck.
        cairo_arc(cr, w / 2, h * 0.95, w * 0.32, kPi, 2 * kPi);
        cairo_fill(cr);
    };
}

// Several painters over one another.
inline auto layers(std::vector<std::function<void(cairo_t*, Size)>> parts) {
    return [=](cairo_t* cr, Size s) {
        // Vector order is drawing order, so later parts cover earlier ones. Save and restore
        // confine a part's transform, line style and operator, but an empty function in the list
        // would throw when called.
        for (const auto& p : parts) {
            cairo_save(cr);
            p(cr, s);
            cairo_restore(cr);
        }
    };
}

// A square outline (optionally ticked), for check boxes and focus frames.
inline auto frame(Color fg, bool tick, double radius = 3, double weight = 1.5) {
    return [=](cairo_t* cr, Size s) {
        // A stroke lies half on either side of its path, so insetting by the full weight keeps the
        // outline inside the image with half a weight to spare.
        roundedRect(cr, weight, weight, s.width - 2 * weight, s.height - 2 * weight, radius);
        set(cr, fg);
        cairo_set_line_width(cr, weight);
        cairo_stroke(cr);
        // The tick scales with the image while its thickness follows the weight, 2.1 points at the
        // default of 1.5. It reuses the colour set for the outline.
        if (tick) {
            cairo_move_to(cr, s.width * 0.25, s.height * 0.52);
            cairo_line_to(cr, s.width * 0.43, s.height * 0.7);
            cairo_line_to(cr, s.width * 0.77, s.height * 0.3);
            cairo_set_line_width(cr, weight * 1.4);
            cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
            cairo_stroke(cr);
        }
    };
}

// A filled round-cornered bar (buttons, inputs, progress), stretchable.
inline auto bar(Color fill, double radius, Color border = Color::clear()) {
    return [=](cairo_t* cr, Size s) {
        // The half-point inset puts the one-point border exactly within the image's edge; on the
        // edge itself, half of it would be cut off.
        roundedRect(cr, 0.5, 0.5, s.width - 1, s.height - 1, radius);
        set(cr, fill);
        cairo_fill_preserve(cr);
        if (!border.isClear()) {
            set(cr, border);
            cairo_set_line_width(cr, 1);
            cairo_stroke(cr);
        }
        // Discards the path that the preserving fill leaves when there is no border, for the same
        // reason as in bubble.
        cairo_new_path(cr);
    };
}

// A five-petal flower.
inline auto flower(Color petals) {
    return [=](cairo_t* cr, Size s) {
        double cx = s.width / 2, cy = s.height / 2, r = std::min(s.width, s.height) / 2;
        set(cr, petals);
        for (int i = 0; i < 5; ++i) {
            // Petals start at the top and follow at 72 degrees. They reach 95% of the radius and
            // overlap their neighbours; being filled one by one, translucent petals would show
            // darker where they meet.
            double a = -kPi / 2 + i * 2 * kPi / 5;
            cairo_arc(cr, cx + std::cos(a) * r * 0.5, cy + std::sin(a) * r * 0.5, r * 0.45, 0, 2 * kPi);
            cairo_fill(cr);
        }
        set(cr, Color::fromRGB(255, 220, 60));
        cairo_arc(cr, cx, cy, r * 0.3, 0, 2 * kPi);
        cairo_fill(cr);
    };
}

// A star (favourites), filled or outlined.
inline auto star(Color fg, bool filled) {
    return [=](cairo_t* cr, Size s) {
        // The centre sits 4% low because the two bottom tips reach only about 81% of R below it
        // while the top tip reaches all of R. In a square image this leaves about 8% free above
        // and 9% below.
        double cx = s.width / 2, cy = s.height / 2 + s.height * 0.04, R = std::min(s.width, s.height) * 0.46,
               r = R * 0.45;
        for (int i = 0; i < 10; ++i) {
            // Ten corners at 36 degrees alternate between tips on R at even i and notches on r at
            // odd i, beginning with the top tip.
            double a = -kPi / 2 + i * kPi / 5, rr = (i % 2) ? r : R;
            if (i == 0)
                cairo_move_to(cr, cx + std::cos(a) * rr, cy + std::sin(a) * rr);
            else
                cairo_line_to(cr, cx + std::cos(a) * rr, cy + std::sin(a) * rr);
        }
        cairo_close_path(cr);
        set(cr, fg);
        if (filled)
            cairo_fill(cr);
        else {
            cairo_set_line_width(cr, 1.5);
            cairo_stroke(cr);
        }
    };
}

// A downward arrow into a tray (downloads).
inline auto download(Color fg) {
    return [=](cairo_t* cr, Size s) {
        double w = s.width, h = s.height;
        set(cr, fg);
        cairo_set_line_width(cr, std::min(w, h) * 0.1);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
        // The shaft, the arrowhead and the tray are separate open paths in one stroke. The head's
        // tip at 65% lies just beyond the shaft's end at 62%, so the round cap merges into it.
        cairo_move_to(cr, w / 2, h * 0.12);
        cairo_line_to(cr, w / 2, h * 0.62);
        cairo_move_to(cr, w * 0.3, h * 0.45);
        cairo_line_to(cr, w / 2, h * 0.65);
        cairo_line_to(cr, w * 0.7, h * 0.45);
        cairo_move_to(cr, w * 0.15, h * 0.7);
        cairo_line_to(cr, w * 0.15, h * 0.86);
        cairo_line_to(cr, w * 0.85, h * 0.86);
        cairo_line_to(cr, w * 0.85, h * 0.7);
        cairo_stroke(cr);
    };
}

// A gear (settings).
inline auto gear(Color fg) {
    return [=](cairo_t* cr, Size s) {
        double cx = s.width / 2, cy = s.height / 2, R = std::min(s.width, s.height) * 0.45;
        set(cr, fg);
        for (int i = 0; i < 8; ++i) {
            // Restoring after a tooth returns to the unturned axes; without it the rotations would
            // add up and the teeth would miss their 45-degree places.
            cairo_save(cr);
            cairo_translate(cr, cx, cy);
            cairo_rotate(cr, i * kPi / 4);
            cairo_rectangle(cr, -R * 0.14, -R, R * 0.28, R * 0.4);
            cairo_fill(cr);
            cairo_restore(cr);
        }
        // The disc reaches 72% of R and the teeth begin at 60%, so it hides their inner ends.
        cairo_arc(cr, cx, cy, R * 0.72, 0, 2 * kPi);
        cairo_fill(cr);
        // Erases the hub to transparency instead of painting it, so it must come last, and within
        // layers it also cuts through the parts below. The operator stays set on return; later
        // drawing needs a save and restore around this painter.
        cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
        cairo_arc(cr, cx, cy, R * 0.3, 0, 2 * kPi);
        cairo_fill(cr);
    };
}

// A map pin.
inline auto pin(Color fg) {
    return [=](cairo_t* cr, Size s) {
        double w = s.width, h = s.height;
        // The arc runs over the top for 252 degrees and leaves the bottom open. The line to the
        // tip and the closing line form the point.
        cairo_arc(cr, w / 2, h * 0.35, w * 0.3, kPi * 0.8, kPi * 2.2);
        cairo_line_to(cr, w / 2, h * 0.95);
        cairo_close_path(cr);
        set(cr, fg);
        cairo_fill(cr);
        set(cr, Color::white());
        // The centre is a white disc, not a hole as in gear, so it stays white on a coloured
        // background.
        cairo_arc(cr, w / 2, h * 0.35, w * 0.12, 0, 2 * kPi);
        cairo_fill(cr);
    };
}

// A play triangle in a translucent circle (video thumbnails).
inline auto playMark() {
    return [=](cairo_t* cr, Size s) {
        double cx = s.width / 2, cy = s.height / 2, r = std::min(s.width, s.height) * 0.3;
        cairo_arc(cr, cx, cy, r, 0, 2 * kPi);
        set(cr, Color(0, 0, 0, 0.45));
        cairo_fill(cr);
        // In a 100 by 100 image the circle's radius is 30 and the triangle spans 39.5 to 66.5
        // across and 35 to 65 down, set slightly right of the centre.
        cairo_move_to(cr, cx - r * 0.35, cy - r * 0.5);
        cairo_line_to(cr, cx + r * 0.55, cy);
        cairo_line_to(cr, cx - r * 0.35, cy + r * 0.5);
        cairo_close_path(cr);
        set(cr, Color::white());
        cairo_fill(cr);
    };
}

// A picture-frame placeholder (mountains and sun).
inline auto picture(Color bg) {
    return [=](cairo_t* cr, Size s) {
        double w = s.width, h = s.height;
        cairo_rectangle(cr, 0, 0, w, h);
        set(cr, bg);
        cairo_fill(cr);
        set(cr, Color::white(1, 0.8));
        // One polygon makes both mountains, with peaks at 40% and 72% of the width and a dip
        // between them. The sun stands above the lower peak, sized by the shorter side so that it
        // stays round.
        cairo_move_to(cr, w * 0.1, h * 0.8);
        cairo_line_to(cr, w * 0.4, h * 0.4);
        cairo_line_to(cr, w * 0.6, h * 0.65);
        cairo_line_to(cr, w * 0.72, h * 0.5);
        cairo_line_to(cr, w * 0.9, h * 0.8);
        cairo_close_path(cr);
        cairo_fill(cr);
        cairo_arc(cr, w * 0.72, h * 0.28, std::min(w, h) * 0.08, 0, 2 * kPi);
        cairo_fill(cr);
    };
}

// Being inline, the palette is one set of objects shared by the sources that include it. fromRGB
// takes components from 0 to 255, unlike the Color constructor in face and playMark, which takes 0
// to 1.
inline const Color kBlue = Color::fromRGB(40, 140, 230);
inline const Color kGreen = Color::fromRGB(60, 180, 90);
inline const Color kOrange = Color::fromRGB(245, 150, 40);
inline const Color kRed = Color::fromRGB(230, 70, 60);
inline const Color kGrey = Color::fromRGB(150, 150, 150);
inline const Color kDark = Color::fromRGB(70, 70, 70);
inline const Color kPink = Color::fromRGB(240, 110, 150);
inline const Color kPurple = Color::fromRGB(140, 100, 210);

}  // namespace painters
