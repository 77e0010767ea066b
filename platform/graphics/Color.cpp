/*
 * Builds image-tiling colours and installs a colour as a cairo source, with patterns bypassing the
 * colour components entirely.
 */
#include "platform/graphics/Color.h"

#include "platform/graphics/Image.h"

namespace gfx {

Color Color::patternImage(std::shared_ptr<Image> image) {
    Color c(0, 0, 0, 1);
    c.pattern_ = std::move(image);
    return c;
}

void Color::setSource(cairo_t* cr, double opacity) const {
    if (pattern_) {
        cairo_pattern_t* p = cairo_pattern_create_for_surface(pattern_->surface());
        cairo_matrix_t m;
        // Pattern space is in pixels; user space in points.
        cairo_matrix_init_scale(&m, pattern_->scale(), pattern_->scale());
        // The matrix maps user space to pattern space: at image scale 2, 10 points of drawing span
        // 20 image pixels.
        cairo_pattern_set_matrix(p, &m);
        cairo_pattern_set_extend(p, CAIRO_EXTEND_REPEAT);
        cairo_set_source(cr, p);
        cairo_pattern_destroy(p);
        return;
    }
    cairo_set_source_rgba(cr, r_, g_, b_, a_ * opacity);
}

}  // namespace gfx
