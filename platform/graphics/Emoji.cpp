#include "platform/graphics/Emoji.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb-ft.h>
#include <hb.h>
#include <unicode/uchar.h>
#include <unicode/utf16.h>

#include <cstdio>
#include <cstring>
#include <mutex>
#include <unordered_map>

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

    unsigned glyphFor(std::string_view utf8) {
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
    cairo_save(cr);
    cairo_translate(cr, box.midX() - w * k / 2, box.midY() - h * k / 2);
    cairo_scale(cr, k, k);
    cairo_set_source_surface(cr, picture, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    cairo_rectangle(cr, 0, 0, w, h);
    cairo_fill(cr);
    cairo_restore(cr);
    return true;
}

}  // namespace gfx
