#include "platform/graphics/DevicePixels.h"

#include <cmath>

namespace gfx {

namespace {

bool wholeNumber(double v) { return std::abs(v - std::round(v)) < 1e-6; }

}  // namespace

bool scalesAndMoves(cairo_t* cr) {
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    return m.xy == 0 && m.yx == 0 && m.xx > 0 && m.yy > 0;
}

bool onWholePixels(cairo_t* cr, Point p) {
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    if (m.xy != 0 || m.yx != 0) return false;
    cairo_user_to_device(cr, &p.x, &p.y);
    return wholeNumber(p.x) && wholeNumber(p.y);
}

bool onWholePixels(cairo_t* cr, const Rect& r) {
    return onWholePixels(cr, Point{r.minX(), r.minY()}) && onWholePixels(cr, Point{r.maxX(), r.maxY()});
}

bool clipIsWholePixels(cairo_t* cr) {
    cairo_rectangle_list_t* list = cairo_copy_clip_rectangle_list(cr);
    const cairo_status_t status = list->status;
    cairo_rectangle_list_destroy(list);
    // cairo lists a clip only when it is whole-pixel boxes.
    if (status == CAIRO_STATUS_SUCCESS) return true;
    if (status != CAIRO_STATUS_CLIP_NOT_REPRESENTABLE) return false;
    // No clip at all cannot be listed either: it holds points far off every edge.
    for (double x : {-1e6, 1e6}) {
        for (double y : {-1e6, 1e6}) {
            double ux = x, uy = y;
            cairo_device_to_user(cr, &ux, &uy);
            if (!cairo_in_clip(cr, ux, uy)) return false;
        }
    }
    return true;
}

}  // namespace gfx
