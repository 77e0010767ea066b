// DevicePixels: whether what is about to be drawn lines up with the device pixels of a
// cairo context. Pixels drawn once and painted again 1:1 (cached chevrons, pictures)
// come out as drawing them in place would only where these hold. Any thread.
#pragma once

#include <cairo.h>

#include "platform/graphics/Geometry.h"

namespace gfx {

// Whether the context's matrix only scales (by positive factors) and moves.
bool scalesAndMoves(cairo_t* cr);
// Whether the user-space point `p` falls on a device pixel corner, under a matrix
// that only scales and moves.
bool onWholePixels(cairo_t* cr, Point p);
// Whether `r` (user space) has its edges on device pixel edges, under a matrix that
// only scales and moves.
bool onWholePixels(cairo_t* cr, const Rect& r);
// Whether the clip in force cuts no device pixel in part: there is none, or it is a
// set of whole-pixel boxes. (Under a clip that cuts a pixel in part, what is drawn
// there blends with what was drawn before.)
bool clipIsWholePixels(cairo_t* cr);

}  // namespace gfx
