#include "platform/ui/WindowComposer.h"

#include "platform/ui/Window.h"

namespace ui {

cairo_surface_t* WindowComposer::compose(double scale, int width, int height) {
    if (!image_ || cairo_image_surface_get_width(image_.get()) != width ||
        cairo_image_surface_get_height(image_.get()) != height)
        image_.reset(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height));
    cairo_t* cr = cairo_create(image_.get());
    // Painted whole each frame: nothing of the frame before shows through.
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_paint(cr);
    for (Window* win : Window::windows()) {  // lowest level first
        if (win->isHidden()) continue;
        Surface drawn = win->render(scale);
        const gfx::Rect f = win->frame();
        cairo_set_source_surface(cr, drawn.get(), f.minX() * scale, f.minY() * scale);
        cairo_paint(cr);
    }
    cairo_destroy(cr);
    cairo_surface_flush(image_.get());
    return image_.get();
}

}  // namespace ui
