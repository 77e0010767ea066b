#include "platform/ui/WindowComposer.h"

#include "platform/ui/Window.h"

#include <vector>

namespace ui {

cairo_surface_t* WindowComposer::compose(double scale, int width, int height) {
    if (!image_ || cairo_image_surface_get_width(image_.get()) != width ||
        cairo_image_surface_get_height(image_.get()) != height)
        image_.reset(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height));
    // The highest shown window that paints every pixel opaque hides all under it: the
    // picture starts there, drawn straight into the image. Without one the image is
    // painted black first, so nothing of the frame before shows through.
    const std::vector<Window*> windows = Window::windows();  // lowest level first
    size_t first = windows.size();
    for (size_t i = windows.size(); i-- > 0;)
        if (!windows[i]->isHidden() && windows[i]->coversImage(scale, width, height)) {
            first = i;
            break;
        }
    cairo_t* cr = cairo_create(image_.get());
    if (first == windows.size()) {
        first = 0;
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_paint(cr);
    } else {
        windows[first]->drawInto(image_.get(), scale, 0, 0);
        ++first;
    }
    for (size_t i = first; i < windows.size(); ++i) {
        Window* win = windows[i];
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
