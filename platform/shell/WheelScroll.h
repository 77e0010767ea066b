// WheelScroll: what the desktop's plain mouse wheel does over the phone's screen, for
// the desktop window and a tour's `wheel` step alike. The view under the pointer, or
// the nearest of its superviews, that turns by the wheel (Responder::wheelTurned: a
// picker's wheels) takes the notches; else the innermost scroll view under the
// pointer that can still move that way moves, kWheelNotch points a notch, within its
// content. Main thread only.
#pragma once

#include "platform/graphics/Geometry.h"

namespace shell {

inline constexpr double kWheelNotch = 40;  // points per notch, about two lines of text

// `dx`, `dy`: notches at `screenPoint` (dy positive: away from the user, up the
// page). False when nothing there took them.
bool wheelScroll(gfx::Point screenPoint, double dx, double dy);

}  // namespace shell
