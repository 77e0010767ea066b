/*
 * Turns a font's name, size and weight into Pango descriptions, cache keys and measured metrics.
 * The accessors at the end go through metrics(), which looks up key() in a process-wide map and
 * lays out sample text only on a miss. The map and the registry's Pango context are both used
 * under the registry's lock, which metrics() takes itself.
 */
#include "platform/graphics/Font.h"

#include "platform/graphics/FontRegistry.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <unordered_map>

namespace gfx {

Font Font::named(const std::string& name, double size) {
    bool bold = false;
    // The search starts at the first dash, so "Foo-BoldItalic" is bold while "Boldface" is not.
    // The whole name, suffix included, stays the family name.
    if (auto dash = name.find('-'); dash != std::string::npos) bold = name.find("Bold", dash) != std::string::npos;
    return Font(name, size, bold);
}

Font Font::preferred(TextStyle style) {
    switch (style) {
        case TextStyle::Headline:
            return boldSystemFont(17);
        case TextStyle::Subheadline:
            return systemFont(15);
        case TextStyle::Body:
            return systemFont(17);
        case TextStyle::Footnote:
            return systemFont(13);
        case TextStyle::Caption1:
            return systemFont(12);
        case TextStyle::Caption2:
            return systemFont(11);
    }
    // Reached only by a value matching no case, which gets the body size.
    return systemFont(17);
}

// The caller owns the result and must release it with pango_font_description_free().
PangoFontDescription* Font::newDescription() const {
    PangoFontDescription* desc = pango_font_description_new();
    pango_font_description_set_family(desc, name_.c_str());
    // A negative size would trip pango; it measures as nothing, like size 0.
    pango_font_description_set_absolute_size(desc, std::max(0.0, size_) * PANGO_SCALE);
    pango_font_description_set_weight(desc, bold_ ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    return desc;
}

std::string Font::key() const {
    // Every measurement looks its font up by this key: to_chars writes what "%.4f"
    // would, without printf's cost.
    char buf[64];
    char* end = buf;
    *end++ = '|';
    // Size 17 in bold gives "|17.0000|b" after the name. The bytes held back leave room for the
    // closing separator and weight letter. Sizes equal to four decimals share a key.
    end = std::to_chars(end, buf + sizeof buf - 3, size_, std::chars_format::fixed, 4).ptr;
    *end++ = '|';
    *end++ = bold_ ? 'b' : 'r';
    std::string key;
    key.reserve(name_.size() + static_cast<size_t>(end - buf));
    key += name_;
    key.append(buf, end);
    return key;
}

Font::Metrics Font::metrics() const {
    FontRegistry& registry = FontRegistry::shared();
    auto lock = registry.lock();
    // Read and filled only with the lock held; entries are never dropped.
    static std::unordered_map<std::string, Metrics> known;
    std::string k = key();
    if (auto it = known.find(k); it != known.end()) return it->second;

    // Measured from laid-out glyphs so the numbers agree with every text measurement:
    // the logical box of one line gives ascent and descent, the ink of "x" and "H"
    // the x-height and cap height.
    PangoLayout* layout = pango_layout_new(registry.context());
    PangoFontDescription* desc = newDescription();
    pango_layout_set_font_description(layout, desc);
    pango_font_description_free(desc);
    auto measureInk = [&](const char* text, double baseline) {
        pango_layout_set_text(layout, text, -1);
        PangoRectangle ink, logical;
        pango_layout_get_extents(layout, &ink, &logical);
        // Ink is measured downwards from the layout's top: a baseline at 14 and ink starting at 5
        // give a height of 9.
        return baseline - double(ink.y) / PANGO_SCALE;
    };
    pango_layout_set_text(layout, "x", -1);
    PangoRectangle logical;
    pango_layout_get_extents(layout, nullptr, &logical);
    double baseline = double(pango_layout_get_baseline(layout)) / PANGO_SCALE;
    Metrics m{};
    m.ascender = baseline - double(logical.y) / PANGO_SCALE;
    // Both distances are positive below and above the baseline: a box from 0 to 20 with its
    // baseline at 15 gives ascender 15 and descender 5, which lineHeight() adds back to 20.
    m.descender = double(logical.y + logical.height) / PANGO_SCALE - baseline;
    m.xHeight = measureInk("x", baseline);
    m.capHeight = measureInk("H", baseline);
    g_object_unref(layout);
    known.emplace(k, m);
    return m;
}

double Font::ascender() const { return metrics().ascender; }
double Font::descender() const { return metrics().descender; }
double Font::lineHeight() const {
    Metrics m = metrics();
    return m.ascender + m.descender;
}
double Font::xHeight() const { return metrics().xHeight; }
double Font::capHeight() const { return metrics().capHeight; }

}  // namespace gfx
