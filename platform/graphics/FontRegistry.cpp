#include "platform/graphics/FontRegistry.h"

#include "platform/graphics/Emoji.h"
#include "platform/graphics/Resources.h"

#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>

#include <filesystem>
#include <cstdio>

namespace gfx {

namespace {

std::filesystem::path fontsConfPath() {
    std::filesystem::path inResources = Resources::folder() / "fonts" / "fonts.conf";
    std::error_code ec;
    if (std::filesystem::exists(inResources, ec)) return inResources;
    return CUBBY_SOURCE_FONTS_CONF;
}

// Draws the boxes text layouts set aside: those that carry a cluster's UTF-8 are
// emoji (the others, picture slots, the layout draws itself).
void drawShape(cairo_t* cr, PangoAttrShape* shape, gboolean doPath, gpointer) {
    if (doPath || !shape->data) return;
    double x = 0, y = 0;
    cairo_get_current_point(cr, &x, &y);
    const PangoRectangle& r = shape->logical_rect;
    Rect box(x + double(r.x) / PANGO_SCALE, y + double(r.y) / PANGO_SCALE, double(r.width) / PANGO_SCALE,
             double(r.height) / PANGO_SCALE);
    Emoji::draw(cr, *static_cast<const std::string*>(shape->data), box);
}

}  // namespace

FontRegistry& FontRegistry::shared() {
    // Never destroyed: layouts may outlive static destruction order.
    static FontRegistry* registry = new FontRegistry();
    return *registry;
}

FontRegistry::FontRegistry() {
    FcConfig* config = FcConfigCreate();
    std::string conf = fontsConfPath().string();
    if (!FcConfigParseAndLoad(config, reinterpret_cast<const FcChar8*>(conf.c_str()), FcTrue))
        std::fprintf(stderr, "graphics: cannot load font configuration %s\n", conf.c_str());
    for (const char* file : {CUBBY_CJK_FONT_FILE, CUBBY_ICON_FONT_FILE})
        if (!FcConfigAppFontAddFile(config, reinterpret_cast<const FcChar8*>(file)))
            std::fprintf(stderr, "graphics: cannot add font file %s\n", file);

    fontMap_ = pango_cairo_font_map_new_for_font_type(CAIRO_FONT_TYPE_FT);
    pango_fc_font_map_set_config(PANGO_FC_FONT_MAP(fontMap_), config);
    FcConfigDestroy(config);  // the font map holds its own reference
    pango_cairo_font_map_set_resolution(PANGO_CAIRO_FONT_MAP(fontMap_), 72.0);

    context_ = pango_font_map_create_context(fontMap_);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    pango_cairo_context_set_font_options(context_, options);
    cairo_font_options_destroy(options);
    pango_context_set_round_glyph_positions(context_, FALSE);
    pango_context_set_language(context_, pango_language_from_string("zh-cn"));
    pango_context_set_base_dir(context_, PANGO_DIRECTION_LTR);
    pango_cairo_context_set_shape_renderer(context_, drawShape, nullptr, nullptr);

    PangoFontDescription* desc = pango_font_description_from_string("System 12px");
    if (PangoFont* font = pango_font_map_load_font(fontMap_, context_, desc)) {
        PangoFontDescription* got = pango_font_describe(font);
        if (const char* family = pango_font_description_get_family(got)) resolvedFamily_ = family;
        pango_font_description_free(got);
        g_object_unref(font);
    }
    pango_font_description_free(desc);
}

}  // namespace gfx

// fontconfig keeps parsed patterns for the life of the process and frees them
// nowhere we can reach; leak checkers in sanitizer builds are told so here, once, for
// every program that uses text.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
