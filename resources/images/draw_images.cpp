// cubby-draw-images: draws every image the application asks for by name, as PNG files
// at scale 2 ("name@2x.png"), into the folder given on the command line, and writes
// names.txt there: one line per name, spelled as the application spells it.
//
// The pictures are simple vector drawings: a shape, a colour and a pictogram from the
// icon font (or a plain shape), at the size the screens lay them out at. They are generated at build time so the
// repository holds no binary artwork.
#include "platform/graphics/Color.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/TextLayout.h"

#include <cairo.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

using gfx::Color;
using gfx::Font;
using gfx::Rect;
using gfx::Size;

namespace {

constexpr double kPi = 3.14159265358979323846;
// Emoji pictures are named by their number; the feed's codes use small numbers.
constexpr int kEmojiCount = 105;

struct Entry {
    std::string name;  // as the application asks for it ("Btn_trash.png", "Kestwin.bundle/up", "movie_thumb")
    Size size;
    std::function<void(cairo_t*, Size)> paint;
};

// ---- drawing helpers -------------------------------------------------------------------

void roundedRect(cairo_t* cr, double x, double y, double w, double h, double r) {
    r = std::min({r, w / 2, h / 2});
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - r, y + r, r, -kPi / 2, 0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0, kPi / 2);
    cairo_arc(cr, x + r, y + h - r, r, kPi / 2, kPi);
    cairo_arc(cr, x + r, y + r, r, kPi, 3 * kPi / 2);
    cairo_close_path(cr);
}

void set(cairo_t* cr, const Color& c) { c.setSource(cr); }

// Text centred in `box`, font size relative to the box height unless given.
void label(cairo_t* cr, const std::string& text, const Rect& box, const Color& color, double fontSize,
           bool bold = false) {
    Font font = bold ? Font::boldSystemFont(fontSize) : Font::systemFont(fontSize);
    Size s = gfx::TextLayout::lineSize(text, font);
    Rect r(box.midX() - s.width / 2, box.midY() - s.height / 2, s.width, s.height);
    gfx::TextLayout::drawText(cr, text, r.insetBy(-1, 0), font, color, gfx::TextAlignment::Center);
}

// A round or rounded-square badge holding a short text.
auto badge(Color bg, std::string text, Color fg = Color::white(), bool circle = true) {
    return [=](cairo_t* cr, Size s) {
        double m = std::min(s.width, s.height) * 0.04;
        if (circle)
            cairo_arc(cr, s.width / 2, s.height / 2, std::min(s.width, s.height) / 2 - m, 0, 2 * kPi);
        else
            roundedRect(cr, m, m, s.width - 2 * m, s.height - 2 * m, std::min(s.width, s.height) * 0.2);
        set(cr, bg);
        cairo_fill(cr);
        if (!text.empty()) label(cr, text, Rect(0, 0, s.width, s.height), fg, std::min(s.width, s.height) * 0.5, true);
    };
}

// Pictograms of the icon font, by code point.
namespace icons {
constexpr char32_t kAccount = 0xF004, kBackspace = 0xF06E, kBullhorn = 0xF0E6, kCalendarCheck = 0xF0EF,
                   kCamera = 0xF100, kCameraIris = 0xF104, kCellphone = 0xF11C, kChevronLeft = 0xF141,
                   kClipboardText = 0xF14E, kCommentOutline = 0xF182, kFile = 0xF214, kFolderDownload = 0xF24D,
                   kForum = 0xF28C, kHeadphones = 0xF2CB, kImage = 0xF2E9, kKeyVariant = 0xF30B, kKeyboard = 0xF30C,
                   kLibraryBooks = 0xF332, kLightbulb = 0xF335, kMapMarker = 0xF34E, kMessageText = 0xF369,
                   kMusicNote = 0xF387, kPencil = 0xF3EB, kPlay = 0xF40A, kPause = 0xF3E4, kSchool = 0xF474,
                   kStar = 0xF4CE, kTelevision = 0xF502, kThumbUp = 0xF513, kVideo = 0xF567, kBookOpen = 0xF0BD,
                   kBellOff = 0xF09B, kHumanChild = 0xF2E7;
}  // namespace icons

std::string utf8(char32_t c) {
    std::string out;
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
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
void pictogram(cairo_t* cr, char32_t code, const Rect& box, const Color& color, double size) {
    Font font = Font::named("Material Design Icons", size);
    std::string text = utf8(code);
    Size s = gfx::TextLayout::lineSize(text, font);
    Rect r(box.midX() - s.width / 2, box.midY() - s.height / 2, s.width, s.height);
    gfx::TextLayout::drawText(cr, text, r.insetBy(-1, 0), font, color, gfx::TextAlignment::Center);
}

// A bare pictogram filling most of the image.
auto icon(char32_t code, Color fg, double fill = 0.9) {
    return [=](cairo_t* cr, Size s) {
        pictogram(cr, code, Rect(0, 0, s.width, s.height), fg, std::min(s.width, s.height) * fill);
    };
}

// A round or rounded-square badge holding a pictogram.
auto iconBadge(Color bg, char32_t code, Color fg = Color::white(), bool circle = true) {
    return [=](cairo_t* cr, Size s) {
        cairo_save(cr);
        badge(bg, "", fg, circle)(cr, s);
        cairo_restore(cr);
        pictogram(cr, code, Rect(0, 0, s.width, s.height), fg, std::min(s.width, s.height) * 0.6);
    };
}

// A bare glyph in a colour.
auto glyph(std::string text, Color fg) {
    return [=](cairo_t* cr, Size s) {
        label(cr, text, Rect(0, 0, s.width, s.height), fg, std::min(s.width, s.height) * 0.6, true);
    };
}

// A chevron pointing left, right, up or down.
auto chevron(char direction, Color fg, double weight = 0.12) {
    return [=](cairo_t* cr, Size s) {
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
            default:
                cairo_move_to(cr, w * 0.15, h * k);
                cairo_line_to(cr, w / 2, h * (1 - k));
                cairo_line_to(cr, w * 0.85, h * k);
                break;
        }
        set(cr, fg);
        cairo_set_line_width(cr, std::min(w, h) * weight);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
        cairo_stroke(cr);
    };
}

// A speech bubble with its tail on the left (received) or right (sent); the screens
// stretch it with cap insets, so the middle is plain.
auto bubble(Color fill, bool tailRight, Color border = Color::clear()) {
    return [=](cairo_t* cr, Size s) {
        double t = 6;  // tail width
        double x = tailRight ? 1 : t + 1, w = s.width - t - 2;
        roundedRect(cr, x, 1, w, s.height - 2, 8);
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
        cairo_fill_preserve(cr);
        if (!border.isClear()) {
            set(cr, border);
            cairo_set_line_width(cr, 1);
            cairo_stroke(cr);
        }
        cairo_new_path(cr);
    };
}

// A vertical gradient filling the whole image.
auto gradient(Color top, Color bottom) {
    return [=](cairo_t* cr, Size s) {
        cairo_pattern_t* p = cairo_pattern_create_linear(0, 0, 0, s.height);
        cairo_pattern_add_color_stop_rgba(p, 0, top.r(), top.g(), top.b(), top.alpha());
        cairo_pattern_add_color_stop_rgba(p, 1, bottom.r(), bottom.g(), bottom.b(), bottom.alpha());
        cairo_set_source(cr, p);
        cairo_paint(cr);
        cairo_pattern_destroy(p);
    };
}

// A rounded tile with a pictogram and a caption, as on the home screen.
auto tile(Color bg, char32_t code, std::string caption) {
    return [=](cairo_t* cr, Size s) {
        roundedRect(cr, 2, 2, s.width - 4, s.height - 4, 12);
        set(cr, bg);
        cairo_fill(cr);
        pictogram(cr, code, Rect(0, s.height * 0.1, s.width, s.height * 0.5), Color::white(), s.height * 0.42);
        label(cr, caption, Rect(0, s.height * 0.62, s.width, s.height * 0.3), Color::white(), s.height * 0.13, true);
    };
}

// Sound waves: a dot and `arcs` arcs, facing right or left.
auto waves(int arcs, bool facingRight, Color fg) {
    return [=](cairo_t* cr, Size s) {
        cairo_save(cr);
        if (!facingRight) {
            cairo_translate(cr, s.width, 0);
            cairo_scale(cr, -1, 1);
        }
        double cx = s.width * 0.2, cy = s.height / 2, step = s.width * 0.25;
        set(cr, fg);
        cairo_arc(cr, cx, cy, s.width * 0.07, 0, 2 * kPi);
        cairo_fill(cr);
        cairo_set_line_width(cr, s.width * 0.09);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        for (int i = 1; i <= arcs; ++i) {
            cairo_arc(cr, cx, cy, step * i, -kPi / 4, kPi / 4);
            cairo_stroke(cr);
        }
        cairo_restore(cr);
    };
}

// A microphone.
auto microphone(Color fg) {
    return [=](cairo_t* cr, Size s) {
        double w = s.width, h = s.height;
        set(cr, fg);
        roundedRect(cr, w * 0.35, h * 0.1, w * 0.3, h * 0.5, w * 0.15);
        cairo_fill(cr);
        cairo_set_line_width(cr, std::min(w, h) * 0.06);
        cairo_arc(cr, w / 2, h * 0.45, w * 0.25, 0, kPi);
        cairo_move_to(cr, w / 2, h * 0.45 + w * 0.25);
        cairo_line_to(cr, w / 2, h * 0.88);
        cairo_move_to(cr, w * 0.32, h * 0.88);
        cairo_line_to(cr, w * 0.68, h * 0.88);
        cairo_stroke(cr);
    };
}

// Volume bars lit up to `level` of `of`, from the bottom.
auto volume(int level, int of, Color fg) {
    return [=](cairo_t* cr, Size s) {
        double gap = s.height / of;
        for (int i = 0; i < of; ++i) {
            double y = s.height - (i + 1) * gap + gap * 0.2;
            double w = s.width * (0.3 + 0.7 * (i + 1) / of);
            roundedRect(cr, 0, y, w, gap * 0.6, gap * 0.2);
            set(cr, i < level ? fg : fg.withAlpha(0.2));
            cairo_fill(cr);
        }
    };
}

// A smiling (or not) face for emoji picture `n`: each number gets its own colour and
// expression so neighbouring pictures are told apart.
auto face(int n) {
    return [=](cairo_t* cr, Size s) {
        double w = s.width, h = s.height, r = std::min(w, h) / 2 - 0.5;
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
        cairo_arc(cr, w / 2 - eyeDx, eyeY, r * 0.12 + (n % 3) * 0.2, 0, 2 * kPi);
        cairo_fill(cr);
        cairo_arc(cr, w / 2 + eyeDx, eyeY, r * 0.12 + (n % 3) * 0.2, 0, 2 * kPi);
        cairo_fill(cr);
        cairo_set_line_width(cr, 1.0);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        double mouthY = h * 0.62;
        switch (n % 4) {
            case 0:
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
auto portrait(Color bg) {
    return [=](cairo_t* cr, Size s) {
        double w = s.width, h = s.height;
        roundedRect(cr, 0, 0, w, h, w * 0.1);
        set(cr, bg);
        cairo_fill(cr);
        set(cr, Color::white(1, 0.9));
        cairo_arc(cr, w / 2, h * 0.38, w * 0.18, 0, 2 * kPi);
        cairo_fill(cr);
        cairo_arc(cr, w / 2, h * 0.95, w * 0.32, kPi, 2 * kPi);
        cairo_fill(cr);
    };
}

// Several painters over one another.
auto layers(std::vector<std::function<void(cairo_t*, Size)>> parts) {
    return [=](cairo_t* cr, Size s) {
        for (const auto& p : parts) {
            cairo_save(cr);
            p(cr, s);
            cairo_restore(cr);
        }
    };
}

// A square outline (optionally ticked), for check boxes and focus frames.
auto frame(Color fg, bool tick, double radius = 3, double weight = 1.5) {
    return [=](cairo_t* cr, Size s) {
        roundedRect(cr, weight, weight, s.width - 2 * weight, s.height - 2 * weight, radius);
        set(cr, fg);
        cairo_set_line_width(cr, weight);
        cairo_stroke(cr);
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
auto bar(Color fill, double radius, Color border = Color::clear()) {
    return [=](cairo_t* cr, Size s) {
        roundedRect(cr, 0.5, 0.5, s.width - 1, s.height - 1, radius);
        set(cr, fill);
        cairo_fill_preserve(cr);
        if (!border.isClear()) {
            set(cr, border);
            cairo_set_line_width(cr, 1);
            cairo_stroke(cr);
        }
        cairo_new_path(cr);
    };
}

// A five-petal flower.
auto flower(Color petals) {
    return [=](cairo_t* cr, Size s) {
        double cx = s.width / 2, cy = s.height / 2, r = std::min(s.width, s.height) / 2;
        set(cr, petals);
        for (int i = 0; i < 5; ++i) {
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
auto star(Color fg, bool filled) {
    return [=](cairo_t* cr, Size s) {
        double cx = s.width / 2, cy = s.height / 2 + s.height * 0.04, R = std::min(s.width, s.height) * 0.46,
               r = R * 0.45;
        for (int i = 0; i < 10; ++i) {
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
auto download(Color fg) {
    return [=](cairo_t* cr, Size s) {
        double w = s.width, h = s.height;
        set(cr, fg);
        cairo_set_line_width(cr, std::min(w, h) * 0.1);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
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
auto gear(Color fg) {
    return [=](cairo_t* cr, Size s) {
        double cx = s.width / 2, cy = s.height / 2, R = std::min(s.width, s.height) * 0.45;
        set(cr, fg);
        for (int i = 0; i < 8; ++i) {
            cairo_save(cr);
            cairo_translate(cr, cx, cy);
            cairo_rotate(cr, i * kPi / 4);
            cairo_rectangle(cr, -R * 0.14, -R, R * 0.28, R * 0.4);
            cairo_fill(cr);
            cairo_restore(cr);
        }
        cairo_arc(cr, cx, cy, R * 0.72, 0, 2 * kPi);
        cairo_fill(cr);
        cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
        cairo_arc(cr, cx, cy, R * 0.3, 0, 2 * kPi);
        cairo_fill(cr);
    };
}

// A map pin.
auto pin(Color fg) {
    return [=](cairo_t* cr, Size s) {
        double w = s.width, h = s.height;
        cairo_arc(cr, w / 2, h * 0.35, w * 0.3, kPi * 0.8, kPi * 2.2);
        cairo_line_to(cr, w / 2, h * 0.95);
        cairo_close_path(cr);
        set(cr, fg);
        cairo_fill(cr);
        set(cr, Color::white());
        cairo_arc(cr, w / 2, h * 0.35, w * 0.12, 0, 2 * kPi);
        cairo_fill(cr);
    };
}

// A play triangle in a translucent circle (video thumbnails).
auto playMark() {
    return [=](cairo_t* cr, Size s) {
        double cx = s.width / 2, cy = s.height / 2, r = std::min(s.width, s.height) * 0.3;
        cairo_arc(cr, cx, cy, r, 0, 2 * kPi);
        set(cr, Color(0, 0, 0, 0.45));
        cairo_fill(cr);
        cairo_move_to(cr, cx - r * 0.35, cy - r * 0.5);
        cairo_line_to(cr, cx + r * 0.55, cy);
        cairo_line_to(cr, cx - r * 0.35, cy + r * 0.5);
        cairo_close_path(cr);
        set(cr, Color::white());
        cairo_fill(cr);
    };
}

// A picture-frame placeholder (mountains and sun).
auto picture(Color bg) {
    return [=](cairo_t* cr, Size s) {
        double w = s.width, h = s.height;
        cairo_rectangle(cr, 0, 0, w, h);
        set(cr, bg);
        cairo_fill(cr);
        set(cr, Color::white(1, 0.8));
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

const Color kBlue = Color::fromRGB(40, 140, 230);
const Color kGreen = Color::fromRGB(60, 180, 90);
const Color kOrange = Color::fromRGB(245, 150, 40);
const Color kRed = Color::fromRGB(230, 70, 60);
const Color kGrey = Color::fromRGB(150, 150, 150);
const Color kDark = Color::fromRGB(70, 70, 70);
const Color kPink = Color::fromRGB(240, 110, 150);
const Color kPurple = Color::fromRGB(140, 100, 210);

// Adds one image to the table.
using Add = std::function<void(std::string name, Size size, std::function<void(cairo_t*, Size)> paint)>;

// The application's own screens: backgrounds, buttons, tabs, list marks and icons.
void addApplicationImages(const Add& add) {
    // The home screen writes the school's name in white near the bottom: the page
    // deepens towards there so the name stands out.
    add("Bg_MainPage.png", {320, 568}, gradient(Color::fromRGB(110, 180, 235), Color::fromRGB(35, 100, 175)));
    add("Bg_PreView.png", {320, 460},
        layers({gradient(Color::fromRGB(255, 210, 120), Color::fromRGB(255, 245, 220)), [](cairo_t* cr, Size s) {
                    label(cr, "Cubby", Rect(0, s.height * 0.35, s.width, 60), kOrange, 40, true);
                }}));
    // The class picker's panel (drawn at its phone size, stretched to fill it): a band
    // in the bar colour under the white heading "请选择", white below for the rows.
    add("Bg_pop.png", {262, 302}, [](cairo_t* cr, Size s) {
        set(cr, Color::white());
        cairo_paint(cr);
        set(cr, Color::fromRGB(254, 116, 114));
        cairo_rectangle(cr, 0, 0, s.width, s.height * 0.12);
        cairo_fill(cr);
    });
    add("Btn_Person.png", {30, 30}, portrait(kBlue));
    add("Btn_cam.png", {30, 30}, iconBadge(kDark, icons::kVideo));
    add("Btn_yes.png", {20, 20}, frame(kGreen, true, 10));
    add("Btn_no.png", {20, 20}, frame(kGrey, false, 10));
    add("Btn_trash.png", {20, 20}, glyph("✕", kRed));
    // The chosen post type's button background, stretched to the button.
    add("Btn_redSelected.png", {80, 30}, bar(kRed, 5));
    add("Btn_favor.png", {24, 24}, star(kOrange, false));
    add("Btn_favorSelected.png", {24, 24}, star(kOrange, true));
    add("Btndownload.png", {30, 30}, download(kBlue));
    add("Btndownload_press.png", {30, 30}, download(kBlue.withAlpha(0.5)));
    add("Btn_Mystore.png", {60, 60}, iconBadge(kOrange, icons::kStar, Color::white(), false));
    add("Btn_Myload.png", {60, 60}, iconBadge(kBlue, icons::kFolderDownload, Color::white(), false));
    add("Btn_Education.png", {60, 60}, iconBadge(kGreen, icons::kBookOpen, Color::white(), false));
    add("Btn_Teaching.png", {60, 60}, iconBadge(kPurple, icons::kLightbulb, Color::white(), false));
    const std::pair<const char*, char32_t> tabs[] = {{"Btn_bblisten", icons::kHeadphones},
                                                     {"Btn_bblook", icons::kTelevision},
                                                     {"Btn_bbstudy", icons::kSchool},
                                                     {"Btn_bbmy", icons::kAccount}};
    for (auto [name, code] : tabs) {
        add(name, {30, 30}, icon(code, kGrey));
        add(std::string(name) + "ed", {30, 30}, icon(code, kBlue));
    }
    add("But_Noti.png", {120, 120}, tile(kOrange, icons::kBullhorn, "通知"));
    add("But_SCAssignment.png", {120, 120}, tile(kBlue, icons::kClipboardText, "作业"));
    add("But_SCContact.png", {120, 120}, tile(kGreen, icons::kForum, "家校联系"));
    add("But_ClassCircle.png", {120, 120}, tile(kPink, icons::kCameraIris, "班级圈"));
    add("But_SCSignIn.png", {120, 120}, tile(kPurple, icons::kCalendarCheck, "签到"));
    add("But_Treasury.png", {120, 120}, tile(Color::fromRGB(220, 170, 40), icons::kLibraryBooks, "宝库"));
    add("But_Delete.png", {20, 20}, badge(kRed, "−"));
    add("But_Edit.png", {20, 20}, iconBadge(kBlue, icons::kPencil));
    add("Log_head.png", {26, 26}, portrait(kOrange));
    add("Log_per.png", {20, 20}, icon(icons::kAccount, kGrey));
    add("Log_key.png", {20, 20}, icon(icons::kKeyVariant, kGrey));
    add("Log_remyes.png", {20, 20}, frame(kBlue, true));
    add("NavBtn_back.png", {20, 20}, icon(icons::kChevronLeft, Color::white(), 1.2));
    add("NavBtn_new.png", {20, 20}, glyph("+", Color::white()));
    add("NavBtn_search.png", {20, 20}, [](cairo_t* cr, Size s) {
        set(cr, Color::white());
        cairo_set_line_width(cr, 2);
        cairo_arc(cr, s.width * 0.42, s.height * 0.42, s.width * 0.28, 0, 2 * kPi);
        cairo_move_to(cr, s.width * 0.62, s.height * 0.62);
        cairo_line_to(cr, s.width * 0.9, s.height * 0.9);
        cairo_stroke(cr);
    });
    add("Pic_down.png", {20, 12}, chevron('d', kGrey));
    add("Pic_downpull.png", {30, 16}, chevron('d', kDark));
    add("Pic_uppull.png", {30, 16}, chevron('u', kDark));
    add("Pic_setting.png", {24, 24}, gear(kDark));
    // The phone-number field shows "Pic_pac.png" and the check-code field "Pic_phone.png":
    // the pictures follow the fields, a phone beside the number and a message beside the
    // code the message brings.
    add("Pic_pac.png", {20, 20}, icon(icons::kCellphone, kGrey));
    add("Pic_phone.png", {20, 20}, icon(icons::kMessageText, kGrey));
    add("back.png", {20, 20}, icon(icons::kChevronLeft, kDark, 1.2));
    add("btn_setting.png", {24, 24}, gear(Color::white()));
    add("Setting", {24, 24}, gear(Color::white()));
    add("calendar.png", {20, 20}, layers({bar(Color::white(), 3, kGrey), [](cairo_t* cr, Size s) {
                                              cairo_rectangle(cr, 1, 1, s.width - 2, s.height * 0.28);
                                              set(cr, kRed);
                                              cairo_fill(cr);
                                              label(cr, "31", Rect(0, s.height * 0.3, s.width, s.height * 0.7), kDark,
                                                    s.height * 0.45, true);
                                          }}));
    add("movie_thumb", {60, 60}, playMark());
    add("movie_play", {40, 40}, icon(icons::kPlay, Color::white(), 0.8));
    add("movie_pause", {40, 40}, icon(icons::kPause, Color::white(), 0.8));
    add("icon01.png", {60, 60}, badge(kOrange, "C", Color::white(), false));
    // The application's own icon (the desktop window's).
    add("AppIcon", {64, 64}, iconBadge(kOrange, icons::kHumanChild, Color::white(), false));
    add("fw_r2_c2.png", {20, 20}, icon(icons::kCommentOutline, kGrey));
    add("zan.png", {16, 16}, icon(icons::kThumbUp, kRed));
    // A plain background: the comment bar's button writes its own title on it.
    add("button_send_comment.png", {60, 30}, bar(kGreen, 4));
    add("AdPic_But", {64, 64}, layers({frame(kGrey, false, 4, 1), glyph("+", kGrey)}));
}

// The chat and answer screens: the input bar, the bubbles, the attachment rows, the
// recording and voice marks, and the emoji pictures.
void addChatImages(const Add& add) {
    add("chat_bottom_keyboard_nor.png", {30, 30}, iconBadge(Color::white(), icons::kKeyboard, kDark));
    add("chat_bottom_keyboard_press.png", {30, 30}, iconBadge(Color::white(0.85), icons::kKeyboard, kDark));
    add("chat_bottom_up_nor.png", {30, 30}, badge(Color::white(), "+", kDark));
    add("chat_bottom_up_press.png", {30, 30}, badge(Color::white(0.85), "+", kDark));
    add("chat_bottom_voice_nor.png", {30, 30}, layers({badge(Color::white(), ""), microphone(kDark)}));
    add("chat_bottom_voice_press.png", {30, 30}, layers({badge(Color::white(0.85), ""), microphone(kDark)}));
    add("chatfrom_bg_normal.png", {40, 40}, bubble(Color::white(), false, Color::fromRGB(210, 210, 210)));
    add("chatfrom_bg_focused.png", {40, 40}, bubble(Color::white(0.9), false, Color::fromRGB(210, 210, 210)));
    add("chatto_bg_normal.9", {40, 40}, bubble(Color::fromRGB(160, 230, 110), true));
    add("chatto_bg_focused.9", {40, 40}, bubble(Color::fromRGB(140, 210, 95), true));
    add("fj_other.png", {40, 40}, iconBadge(kGrey, icons::kFile, Color::white(), false));
    add("music.png", {40, 40}, iconBadge(kPurple, icons::kMusicNote, Color::white(), false));
    add("media.png", {40, 40}, iconBadge(kBlue, icons::kPlay, Color::white(), false));
    add("picture.png", {40, 40},
        iconBadge(kGreen, icons::kImage, Color::white(), false));  // a picture attachment's row
    add("flower.png", {20, 20}, flower(kPink));
    add("guangbo_icon.png", {40, 40}, iconBadge(kOrange, icons::kBullhorn));
    add("zuoye_icon.png", {40, 40}, iconBadge(kBlue, icons::kClipboardText));
    add("zuoye_icon2.png", {40, 40}, iconBadge(kGreen, icons::kPencil));
    add("record_close_normal.png", {35, 35}, glyph("✕", Color::white()));
    add("record_close_disable.png", {35, 35}, glyph("✕", Color::white(1, 0.4)));
    add("record_close_highlighted.png", {35, 35}, glyph("✕", kOrange));
    add("record_progressbar_front.png", {10, 6}, bar(kOrange, 3));
    add("touch_focus_not.png", {90, 90}, frame(kOrange, false, 0, 1.5));
    add("video_longvideo_btn_shoot.png", {70, 70}, [](cairo_t* cr, Size s) {
        cairo_arc(cr, s.width / 2, s.height / 2, s.width / 2 - 2, 0, 2 * kPi);
        set(cr, Color::white());
        cairo_set_line_width(cr, 3);
        cairo_stroke(cr);
        cairo_arc(cr, s.width / 2, s.height / 2, s.width / 2 - 8, 0, 2 * kPi);
        set(cr, kRed);
        cairo_fill(cr);
    });
    add("v.png", {60, 100}, microphone(Color::white()));
    for (int i = 1; i <= 10; ++i) add("voice" + std::to_string(i) + ".png", {30, 100}, volume(i, 10, Color::white()));
    add("voice_back.png", {60, 100}, glyph("↺", Color::white()));
    for (int i = 1; i <= 3; ++i) {
        add("voice_1_" + std::to_string(i) + ".png", {20, 20}, waves(i, false, kDark));
        add("voice_other" + std::to_string(i) + ".png", {20, 20}, waves(i, true, kDark));
    }
    add("voice_me_press.png", {20, 20}, waves(3, false, kDark));
    add("voice_other_normal.png", {20, 20}, waves(3, true, kDark));
    // Emoji pictures by number.
    for (int n = 0; n < kEmojiCount; ++n) add(std::to_string(n) + ".png", {15, 15}, face(n));
}

// The messaging kit's images, under its bundle folder.
void addKitImages(const Add& add) {
    const std::string kit = "Kestwin.bundle/";
    add(kit + "up", {16, 16}, chevron('u', kDark));
    add(kit + "arrow", {8, 13}, chevron('r', kGrey));
    add(kit + "actionbar_picture_icon", {60, 60},
        layers({bar(Color::white(), 8, Color::fromRGB(210, 210, 210)), icon(icons::kImage, kGrey, 0.55)}));
    add(kit + "actionbar_camera_icon", {60, 60},
        layers({bar(Color::white(), 8, Color::fromRGB(210, 210, 210)), icon(icons::kCamera, kGrey, 0.55)}));
    add(kit + "actionbar_location_icon", {60, 60},
        layers({bar(Color::white(), 8, Color::fromRGB(210, 210, 210)), icon(icons::kMapMarker, kGrey, 0.55)}));
    add(kit + "conversation_item_unreadcount_icon", {36, 36}, badge(kRed, "↓"));
    add(kit + "navigator_btn_back", {22, 22}, icon(icons::kChevronLeft, Color::white(), 1.2));
    add(kit + "default_portrait_msg", {40, 40}, portrait(kBlue));
    add(kit + "portrait_kefu", {40, 40}, portrait(kGreen));
    add(kit + "message_send_fail_status", {20, 20}, badge(kRed, "!"));
    add(kit + "chat_from_bg_normal", {40, 40}, bubble(Color::white(), false, Color::fromRGB(210, 210, 210)));
    add(kit + "chat_to_bg_normal", {40, 40}, bubble(Color::fromRGB(160, 230, 110), true));
    add(kit + "chat_setmode_voice_btn_normal", {34, 34}, layers({frame(kGrey, false, 17, 1), microphone(kGrey)}));
    add(kit + "chat_setmode_voice_btn_selected", {34, 34}, layers({frame(kBlue, false, 17, 1), microphone(kBlue)}));
    add(kit + "chat_setmode_key_btn_normal", {34, 34},
        layers({frame(kGrey, false, 17, 1), icon(icons::kKeyboard, kGrey, 0.6)}));
    add(kit + "chat_setmode_key_btn_selected", {34, 34},
        layers({frame(kBlue, false, 17, 1), icon(icons::kKeyboard, kBlue, 0.6)}));
    add(kit + "press_for_audio", {40, 34}, bar(Color::white(0.97), 5, Color::fromRGB(190, 190, 190)));
    add(kit + "press_for_audio_down", {40, 34}, bar(Color::white(0.85), 5, Color::fromRGB(170, 170, 170)));
    add(kit + "chatting_biaoqing_btn_normal", {34, 34}, layers({frame(kGrey, false, 17, 1), [](cairo_t* cr, Size s) {
                                                                    cairo_translate(cr, 7, 7);
                                                                    face(0)(cr, {s.width - 14, s.height - 14});
                                                                }}));
    add(kit + "chatting_biaoqing_btn_selected", {34, 34}, layers({frame(kBlue, false, 17, 1), [](cairo_t* cr, Size s) {
                                                                      cairo_translate(cr, 7, 7);
                                                                      face(1)(cr, {s.width - 14, s.height - 14});
                                                                  }}));
    add(kit + "chat_setmode_add_btn_normal", {34, 34}, layers({frame(kGrey, false, 17, 1), glyph("+", kGrey)}));
    add(kit + "emoji_btn_send_bg", {40, 30}, bar(kBlue, 4));
    add(kit + "emoji_btn_delete", {30, 22}, icon(icons::kBackspace, kDark));
    add(kit + "emoji_pagecontrol_selected", {7, 7}, badge(kDark, ""));
    add(kit + "emoji_pagecontrol_normol", {7, 7}, badge(kGrey.withAlpha(0.5), ""));
    for (int i = 0; i <= 4; ++i) add(kit + "voice_volume" + std::to_string(i), {30, 80}, volume(i, 4, Color::white()));
    add(kit + "voice_record_cancel", {80, 80}, glyph("↺", Color::white()));
    add(kit + "audio_press_short", {80, 80}, glyph("!", Color::white()));
    add(kit + "to_voice_play", {20, 20}, waves(3, false, kDark));
    add(kit + "from_voice_play", {20, 20}, waves(3, true, kDark));
    for (int i = 0; i <= 3; ++i) {
        add(kit + "to_voice_play" + std::to_string(i), {20, 20}, waves(i, false, kDark));
        add(kit + "from_voice_play" + std::to_string(i), {20, 20}, waves(i, true, kDark));
    }
    add(kit + "voice_unread", {8, 8}, badge(kRed, ""));
    add(kit + "deselect", {24, 24}, frame(Color::white(), false, 12));
    add(kit + "selected", {24, 24}, layers({badge(kGreen, ""), frame(Color::white(), true, 12)}));
    add(kit + "exclamation", {40, 40}, badge(kOrange, "!"));
    add(kit + "broken", {60, 60}, layers({picture(Color::fromRGB(200, 200, 200)), glyph("✕", kRed)}));
    add(kit + "kw_richcontentmsg_placeholder", {20, 20}, bar(Color::fromRGB(235, 235, 235), 2));
    add(kit + "map_annotation", {32, 32}, pin(kRed));
    add(kit + "pub_menu", {34, 34}, layers({frame(kGrey, false, 17, 1), glyph("≡", kGrey)}));
    add(kit + "pub_input", {34, 34}, layers({frame(kGrey, false, 17, 1), icon(icons::kKeyboard, kGrey, 0.6)}));
    // The menu group's mark before its name: three bars, readable beside 16-point text.
    add(kit + "public_serive_menu_icon", {14, 14}, [](cairo_t* cr, Size s) {
        for (double y : {0.25, 0.5, 0.75}) {
            cairo_rectangle(cr, s.width * 0.1, s.height * y - 1, s.width * 0.8, 2);
        }
        set(cr, kDark);
        cairo_fill(cr);
    });
    add(kit + "public_service_submenu_bg", {40, 40}, [](cairo_t* cr, Size s) {
        roundedRect(cr, 1, 1, s.width - 2, s.height - 8, 5);
        cairo_move_to(cr, s.width / 2 - 6, s.height - 7);
        cairo_line_to(cr, s.width / 2, s.height - 1);
        cairo_line_to(cr, s.width / 2 + 6, s.height - 7);
        cairo_close_path(cr);
        set(cr, Color::white());
        cairo_fill_preserve(cr);
        set(cr, Color::fromRGB(200, 200, 200));
        cairo_set_line_width(cr, 1);
        cairo_stroke(cr);
    });
    add(kit + "add_members", {55, 55}, layers({frame(kGrey, false, 4, 1), glyph("+", kGrey)}));
    add(kit + "delete_members", {55, 55}, layers({frame(kGrey, false, 4, 1), glyph("−", kGrey)}));
    add(kit + "delete_member_tip", {20, 20}, badge(kRed, "−"));
    add(kit + "no_message_img", {100, 100}, layers({bar(Color::fromRGB(235, 235, 235), 50), glyph("…", kGrey)}));
    add(kit + "default_portrait", {60, 60}, portrait(kBlue));
    add(kit + "default_group_portrait", {60, 60}, portrait(kGreen));
    add(kit + "default_discussion_portrait", {60, 60}, portrait(kPurple));
    add(kit + "default_collection_portrait", {60, 60}, portrait(kOrange));
    add(kit + "default_discussion_collection_portrait", {60, 60}, portrait(kPink));
    add(kit + "block_notification", {14, 14}, icon(icons::kBellOff, kGrey));
    add(kit + "network_status_warning", {20, 20}, badge(kRed, "!"));
}

std::vector<Entry> entries() {
    std::vector<Entry> e;
    const Add add = [&](std::string name, Size size, std::function<void(cairo_t*, Size)> paint) {
        e.push_back({std::move(name), size, std::move(paint)});
    };
    addApplicationImages(add);
    addChatImages(add);
    addKitImages(add);
    return e;
}

}  // namespace

// The application's icon for the desktop's icon theme, in the hicolor sizes:
// ICONS/<N>x<N>/apps/cubby.png, drawn at each size (not scaled from one picture).
constexpr int kIconSizes[] = {16, 22, 24, 32, 48, 64, 128, 256, 512};

int drawDesktopIcons(const Entry& icon, const std::filesystem::path& folder) {
    int failures = 0;
    for (int size : kIconSizes) {
        const std::string side = std::to_string(size);
        std::filesystem::path file = folder / (side + "x" + side) / "apps" / "cubby.png";
        std::error_code ec;
        std::filesystem::create_directories(file.parent_path(), ec);
        auto image = gfx::Image::drawn(
            icon.size, [&](cairo_t* cr) { icon.paint(cr, icon.size); }, size / icon.size.width);
        if (!image || !image->writePng(file)) {
            std::fprintf(stderr, "cubby-draw-images: cannot write %s\n", file.c_str());
            ++failures;
        }
    }
    return failures;
}

int main(int argc, char** argv) {
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: cubby-draw-images OUTPUT_FOLDER [ICONS_FOLDER]\n");
        return 2;
    }
    std::filesystem::path out = argv[1];
    std::string names;
    int failures = 0;
    for (const Entry& entry : entries()) {
        if (argc == 3 && entry.name == "AppIcon") failures += drawDesktopIcons(entry, argv[2]);
        std::string base = entry.name;
        if (base.size() > 4 && base.compare(base.size() - 4, 4, ".png") == 0) base.resize(base.size() - 4);
        std::filesystem::path file = out / (base + "@2x.png");
        std::error_code ec;
        std::filesystem::create_directories(file.parent_path(), ec);
        auto image = gfx::Image::drawn(
            entry.size, [&](cairo_t* cr) { entry.paint(cr, entry.size); }, 2.0);
        if (!image || !image->writePng(file)) {
            std::fprintf(stderr, "cubby-draw-images: cannot write %s\n", file.c_str());
            ++failures;
            continue;
        }
        names += entry.name + "\n";
    }
    std::ofstream(out / "names.txt", std::ios::trunc) << names;
    return failures == 0 ? 0 : 1;
}
