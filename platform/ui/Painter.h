// Painter: small cairo helpers the views share (rounded-rect paths, fitting an image
// into a rect by content mode). Stateless; any thread.
#pragma once

#include <cairo.h>

#include <memory>

#include "platform/graphics/Font.h"
#include "platform/graphics/Geometry.h"
#include "platform/ui/View.h"

namespace gfx {
class Image;
}

namespace ui {

class Painter {
public:
    // Adds a rect path with corners of `radius` (clamped to half the shorter side).
    static void roundedRect(cairo_t* cr, const gfx::Rect& r, double radius);
    // Where an image of `content` size lands inside `box` under `mode`.
    static gfx::Rect fit(gfx::Size content, const gfx::Rect& box, ContentMode mode);
    // Draws `image` into `box` by `mode`, clipped to `box` for the modes that overflow.
    static void drawImage(cairo_t* cr, const gfx::Image& image, const gfx::Rect& box, ContentMode mode,
                          double alpha = 1.0);
    // Draws `image` into `box` by `mode` as drawImage() would under a clip of the rounded
    // rect `box` with corners of `radius`, without such a clip (an avatar scaled under
    // its corners' clip costs more than the rest of its row). On whole device pixels,
    // an opaque image comes from a copy scaled and cut once per image, box size, mode,
    // corners and scale, painted pixel for pixel; its pixels differ from drawing in
    // place by at most one level per channel, where the corners cut a pixel in part or
    // scaling rounds otherwise. Elsewhere the image is scaled in place through a mask
    // of the corners, with the same pixels as under the clip. Returns false, drawing
    // nothing, for a matrix that does more than scale and move, a target that is not
    // an image surface or a stretchable image. The caller keeps a clip of whole pixels
    // (or none) in force.
    static bool drawImageCutToCorners(cairo_t* cr, const gfx::Image& image, const gfx::Rect& box, ContentMode mode,
                                      double radius);
    // An input method's composing text over a plain background at a caret whose
    // top-left is `at`, underlined; returns its width (the caret goes after it).
    static double drawMarkedText(cairo_t* cr, gfx::Point at, double lineHeight, const std::string& text,
                                 const gfx::Font& font, const gfx::Color& color);
};

}  // namespace ui
