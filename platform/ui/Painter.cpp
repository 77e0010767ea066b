#include "platform/ui/Painter.h"

#include <algorithm>
#include <cmath>

#include "platform/graphics/Image.h"
#include "platform/graphics/TextLayout.h"

namespace ui {

void Painter::roundedRect(cairo_t* cr, const gfx::Rect& rect, double radius) {
    gfx::Rect r = rect.standardized();
    double rad = std::min({radius, r.width() / 2, r.height() / 2});
    if (rad <= 0) {
        cairo_rectangle(cr, r.minX(), r.minY(), r.width(), r.height());
        return;
    }
    double x0 = r.minX(), y0 = r.minY(), x1 = r.maxX(), y1 = r.maxY();
    cairo_new_sub_path(cr);
    cairo_arc(cr, x1 - rad, y0 + rad, rad, -M_PI / 2, 0);
    cairo_arc(cr, x1 - rad, y1 - rad, rad, 0, M_PI / 2);
    cairo_arc(cr, x0 + rad, y1 - rad, rad, M_PI / 2, M_PI);
    cairo_arc(cr, x0 + rad, y0 + rad, rad, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

gfx::Rect Painter::fit(gfx::Size c, const gfx::Rect& box, ContentMode mode) {
    double bw = box.width(), bh = box.height();
    switch (mode) {
        case ContentMode::ScaleToFill:
        case ContentMode::Redraw:
            return box;
        case ContentMode::ScaleAspectFit:
        case ContentMode::ScaleAspectFill: {
            if (c.width <= 0 || c.height <= 0) return box;
            double sx = bw / c.width, sy = bh / c.height;
            double s = mode == ContentMode::ScaleAspectFit ? std::min(sx, sy) : std::max(sx, sy);
            double w = c.width * s, h = c.height * s;
            return {box.midX() - w / 2, box.midY() - h / 2, w, h};
        }
        default:
            break;
    }
    double x = box.midX() - c.width / 2, y = box.midY() - c.height / 2;
    switch (mode) {
        case ContentMode::Top:
            y = box.minY();
            break;
        case ContentMode::Bottom:
            y = box.maxY() - c.height;
            break;
        case ContentMode::Left:
            x = box.minX();
            break;
        case ContentMode::Right:
            x = box.maxX() - c.width;
            break;
        case ContentMode::TopLeft:
            x = box.minX();
            y = box.minY();
            break;
        case ContentMode::TopRight:
            x = box.maxX() - c.width;
            y = box.minY();
            break;
        case ContentMode::BottomLeft:
            x = box.minX();
            y = box.maxY() - c.height;
            break;
        case ContentMode::BottomRight:
            x = box.maxX() - c.width;
            y = box.maxY() - c.height;
            break;
        default:
            break;
    }
    return {x, y, c.width, c.height};
}

void Painter::drawImage(cairo_t* cr, const gfx::Image& image, const gfx::Rect& box, ContentMode mode, double alpha) {
    gfx::Rect target = image.isStretchable() && mode == ContentMode::ScaleToFill ? box : fit(image.size(), box, mode);
    bool overflow = !box.contains(target);
    if (overflow) {
        cairo_save(cr);
        cairo_rectangle(cr, box.minX(), box.minY(), box.width(), box.height());
        cairo_clip(cr);
    }
    image.draw(cr, target, alpha);
    if (overflow) cairo_restore(cr);
}

double Painter::drawMarkedText(cairo_t* cr, gfx::Point at, double lineHeight, const std::string& text,
                               const gfx::Font& font, const gfx::Color& color) {
    if (text.empty()) return 0;
    double width = gfx::TextLayout::lineSize(text, font).width;
    cairo_save(cr);
    cairo_rectangle(cr, at.x, at.y, width, lineHeight);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_fill(cr);
    gfx::TextLayout::drawText(cr, text, {at.x, at.y, width + 1, lineHeight}, font, color, gfx::TextAlignment::Left,
                              gfx::LineBreakMode::Clip, 1);
    color.setSource(cr);
    cairo_rectangle(cr, at.x, at.y + lineHeight - 1.5, width, 1);
    cairo_fill(cr);
    cairo_restore(cr);
    return width;
}

}  // namespace ui
