#include "platform/graphics/Emoji.h"

#include <ft2build.h>
#include <freetype/freetype.h>
#include <hb-ft.h>
#include <hb.h>
#include <unicode/uchar.h>
#include <unicode/utf16.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <list>
#include <map>
#include <mutex>
#include <unordered_map>

#include "platform/graphics/DevicePixels.h"

namespace gfx {

namespace {

// The emoji font, opened on first use at its bitmap strike, and the glyphs drawn so far.
struct EmojiFont {
    std::mutex mutex;
    bool tried = false;
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    hb_font_t* shaper = nullptr;
    std::unordered_map<unsigned, cairo_surface_t*> glyphs;
    // A long chat holds a few dozen different emoji; past this the cache starts over.
    static constexpr size_t kMaxGlyphs = 512;

    bool open() {
        if (tried) return shaper != nullptr;
        tried = true;
        if (FT_Init_FreeType(&library) != 0) return false;
        if (FT_New_Face(library, CUBBY_EMOJI_FONT_FILE, 0, &face) != 0) {
            std::fprintf(stderr, "graphics: cannot open emoji font %s\n", CUBBY_EMOJI_FONT_FILE);
            return false;
        }
        // A bitmap font: its pictures come in fixed sizes; take the first.
        if (face->num_fixed_sizes > 0) FT_Select_Size(face, 0);
        shaper = hb_ft_font_create_referenced(face);
        return true;
    }

    // The glyph of each cluster shaped so far: shaping costs more than painting a kept
    // copy. Past this the map starts over.
    std::unordered_map<std::string, unsigned> clusters;
    static constexpr size_t kMaxClusters = 1024;

    unsigned glyphFor(std::string_view utf8) {
        std::string key(utf8);
        if (auto it = clusters.find(key); it != clusters.end()) return it->second;
        if (clusters.size() >= kMaxClusters) clusters.clear();
        const unsigned glyph = shape(utf8);
        clusters.emplace(std::move(key), glyph);
        return glyph;
    }

    unsigned shape(std::string_view utf8) {
        hb_buffer_t* buffer = hb_buffer_create();
        hb_buffer_add_utf8(buffer, utf8.data(), static_cast<int>(utf8.size()), 0, static_cast<int>(utf8.size()));
        hb_buffer_guess_segment_properties(buffer);
        hb_shape(shaper, buffer, nullptr, 0);
        unsigned count = 0;
        hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer, &count);
        unsigned glyph = count > 0 ? info[0].codepoint : 0;
        hb_buffer_destroy(buffer);
        return glyph;
    }

    cairo_surface_t* picture(unsigned glyph) {
        if (auto it = glyphs.find(glyph); it != glyphs.end()) return it->second;
        if (FT_Load_Glyph(face, glyph, FT_LOAD_COLOR) != 0) return nullptr;
        const FT_Bitmap& bm = face->glyph->bitmap;
        if (bm.pixel_mode != FT_PIXEL_MODE_BGRA || bm.width == 0 || bm.rows == 0) return nullptr;
        // FreeType's colour bitmaps are premultiplied BGRA: cairo's ARGB32 in memory.
        cairo_surface_t* s =
            cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(bm.width), static_cast<int>(bm.rows));
        cairo_surface_flush(s);
        unsigned char* dst = cairo_image_surface_get_data(s);
        int stride = cairo_image_surface_get_stride(s);
        for (unsigned y = 0; y < bm.rows; ++y)
            std::memcpy(dst + y * stride, bm.buffer + static_cast<long>(y) * bm.pitch, bm.width * 4);
        cairo_surface_mark_dirty(s);
        if (glyphs.size() >= kMaxGlyphs) {
            for (auto& [_, old] : glyphs) cairo_surface_destroy(old);
            glyphs.clear();
        }
        glyphs.emplace(glyph, s);
        return s;
    }

    // Copies of the pictures scaled to device pixels, kept for the sizes drawn lately:
    // scaling a full-size picture with interpolation costs as much as a screen of
    // text, while a copy is painted pixel for pixel. Bounded by count and by bytes,
    // the least recently drawn going first.
    struct ScaledKey {
        unsigned glyph;
        double kx, ky;
        auto operator<=>(const ScaledKey&) const = default;
    };
    struct Scaled {
        ScaledKey key;
        cairo_surface_t* surface;
        size_t bytes;
    };
    std::list<Scaled> scaled;  // the most recently drawn first
    std::map<ScaledKey, std::list<Scaled>::iterator> scaledIndex;
    size_t scaledBytes = 0;
    static constexpr size_t kMaxScaled = 512;
    static constexpr size_t kMaxScaledBytes = size_t{8} << 20;
    // Larger copies than a board's emoji are not kept.
    static constexpr int kMaxScaledSide = 256;
    // Pixels of each copy left and above the picture.
    static constexpr int kMargin = 4;

    // The copy of `picture` (glyph `glyph`) scaled by `kx` x `ky` into device pixels,
    // its top-left kMargin pixels in from the copy's, to be painted pixel for pixel;
    // nullptr when too large to keep.
    cairo_surface_t* scaledPicture(unsigned glyph, cairo_surface_t* picture, double kx, double ky) {
        const ScaledKey key{glyph, kx, ky};
        if (auto it = scaledIndex.find(key); it != scaledIndex.end()) {
            scaled.splice(scaled.begin(), scaled, it->second);
            return it->second->surface;
        }
        const double w = cairo_image_surface_get_width(picture), h = cairo_image_surface_get_height(picture);
        const int cw = static_cast<int>(std::ceil(w * kx - 1e-9)) + kMargin;
        const int ch = static_cast<int>(std::ceil(h * ky - 1e-9)) + kMargin;
        if (cw > kMaxScaledSide || ch > kMaxScaledSide) return nullptr;
        cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, cw, ch);
        if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
            cairo_surface_destroy(s);
            return nullptr;
        }
        // The picture filled into its scaled rect as drawing in place fills it, the
        // pixels its edges cut taking their part, kMargin pixels in from the copy's
        // corner: cairo's transform is fixed-point, and scaled at the very origin of a
        // target the picture rounds a level or two otherwise than in place.
        cairo_t* c = cairo_create(s);
        cairo_translate(c, kMargin, kMargin);
        cairo_scale(c, kx, ky);
        fill(c, picture);
        cairo_destroy(c);
        cairo_surface_flush(s);
        const size_t bytes = static_cast<size_t>(cw) * static_cast<size_t>(ch) * 4;
        while (!scaled.empty() && (scaled.size() >= kMaxScaled || scaledBytes + bytes > kMaxScaledBytes)) {
            scaledBytes -= scaled.back().bytes;
            cairo_surface_destroy(scaled.back().surface);
            scaledIndex.erase(scaled.back().key);
            scaled.pop_back();
        }
        scaled.push_front({key, s, bytes});
        scaledIndex.emplace(key, scaled.begin());
        scaledBytes += bytes;
        return s;
    }

    // Fills the picture's rect at the origin of `cr`, scaled as the matrix says.
    static void fill(cairo_t* cr, cairo_surface_t* picture) {
        cairo_set_source_surface(cr, picture, 0, 0);
        cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
        cairo_rectangle(cr, 0, 0, cairo_image_surface_get_width(picture), cairo_image_surface_get_height(picture));
        cairo_fill(cr);
    }
};

EmojiFont& emojiFont() {
    // Never destroyed: text may be drawn while the process exits.
    static EmojiFont* font = new EmojiFont();
    return *font;
}

}  // namespace

bool Emoji::isEmoji(std::u16string_view cluster) {
    if (cluster.empty()) return false;
    UChar32 first;
    size_t i = 0;
    U16_NEXT(cluster.data(), i, cluster.size(), first);
    if (u_hasBinaryProperty(first, UCHAR_EMOJI_PRESENTATION)) return true;
    if (first >= 0x1F1E6 && first <= 0x1F1FF) return true;  // a flag's regional indicators
    bool asked = cluster.find(u'\uFE0F') != std::u16string_view::npos;
    bool keycap = cluster.find(u'\u20E3') != std::u16string_view::npos;
    return (asked && u_hasBinaryProperty(first, UCHAR_EXTENDED_PICTOGRAPHIC)) || keycap;
}

bool Emoji::mayHoldEmoji(std::u16string_view text) {
    for (char16_t c : text) {
        // Flags and most pictures lie beyond the first plane; U+FE0F and U+20E3 make
        // other characters emoji; the rest must show as pictures by themselves.
        if (U16_IS_SURROGATE(c) || c == 0xFE0F || c == 0x20E3) return true;
        if (c >= 0x231A && u_hasBinaryProperty(c, UCHAR_EMOJI_PRESENTATION)) return true;
    }
    return false;
}

bool Emoji::draw(cairo_t* cr, std::string_view utf8, const Rect& box) {
    EmojiFont& font = emojiFont();
    std::lock_guard lock(font.mutex);
    if (!font.open()) return false;
    unsigned glyph = font.glyphFor(utf8);
    if (glyph == 0) return false;
    cairo_surface_t* picture = font.picture(glyph);
    if (!picture) return false;
    double w = cairo_image_surface_get_width(picture), h = cairo_image_surface_get_height(picture);
    // Fit the picture into the box, keeping its shape.
    double k = std::min(box.width() / w, box.height() / h);
    double x = box.midX() - w * k / 2, y = box.midY() - h * k / 2;
    if (scalesAndMoves(cr)) {
        // Painted from the copy for its size in device pixels, put on the nearest pixel
        // corner as the glyphs around it are.
        cairo_matrix_t m;
        cairo_get_matrix(cr, &m);
        const double kx = k * m.xx, ky = k * m.yy;
        if (cairo_surface_t* copy = font.scaledPicture(glyph, picture, kx, ky)) {
            cairo_user_to_device(cr, &x, &y);
            x = std::round(x);
            y = std::round(y);
            cairo_save(cr);
            cairo_identity_matrix(cr);
            cairo_set_source_surface(cr, copy, x - EmojiFont::kMargin, y - EmojiFont::kMargin);
            cairo_rectangle(cr, x, y, cairo_image_surface_get_width(copy) - EmojiFont::kMargin,
                            cairo_image_surface_get_height(copy) - EmojiFont::kMargin);
            cairo_fill(cr);
            cairo_restore(cr);
            return true;
        }
    }
    cairo_save(cr);
    cairo_translate(cr, x, y);
    cairo_scale(cr, k, k);
    EmojiFont::fill(cr, picture);
    cairo_restore(cr);
    return true;
}

cairo_surface_t* Emoji::picture(std::string_view utf8) {
    EmojiFont& font = emojiFont();
    std::lock_guard lock(font.mutex);
    if (!font.open()) return nullptr;
    const unsigned glyph = font.glyphFor(utf8);
    cairo_surface_t* picture = glyph != 0 ? font.picture(glyph) : nullptr;
    return picture ? cairo_surface_reference(picture) : nullptr;
}

}  // namespace gfx
