// WindowComposer: the picture of every shown window, as a desktop shows them: each
// drawn at a scale (Window::render) and placed at its frame times that scale over
// black, the lowest level first. The picture is composed into an image the composer
// keeps from frame to frame, and the windows draw into images they keep, so a frame
// of an unchanged size takes no new memory; a new size makes a new image. The highest
// window that paints every pixel opaque is drawn straight into the picture, and the
// windows under it and the black are not drawn.
// Main thread only.
#pragma once

#include <cairo.h>

#include <memory>

namespace ui {

class WindowComposer {
public:
    // Composes the shown windows at `scale` into the kept image of `width` x `height`
    // pixels and returns it (the composer's, drawn over at the next call).
    cairo_surface_t* compose(double scale, int width, int height);

private:
    struct Destroy {
        void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
    };
    std::unique_ptr<cairo_surface_t, Destroy> image_;
};

}  // namespace ui
