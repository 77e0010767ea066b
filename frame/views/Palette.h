// Palette: the application's own colours, named by their use, so that a colour the
// screens share is written once. Plain values; any thread.
#pragma once

#include "platform/graphics/Color.h"

namespace frame::palette {

// The accent: the library's underlines, hot words and result marks, the picked
// type of a class post, the date picker's title, a camera's place.
inline gfx::Color rose() { return gfx::Color::fromRGB(254, 116, 114); }
// The backgrounds of panels, fields and form pages.
inline gfx::Color panelGrey() { return gfx::Color::fromRGB(238, 238, 238); }
// A form's main button (cards, password, phone binding).
inline gfx::Color actionOrange() { return gfx::Color::fromRGB(230, 101, 17); }
// A form's second button and the check-code countdown.
inline gfx::Color mint() { return gfx::Color::fromRGB(113, 211, 152); }
// Text and selection on the coloured bars.
inline gfx::Color barYellow() { return gfx::Color::fromRGB(255, 240, 151); }
// Names in the class feed and in the answer list.
inline gfx::Color nameBlue() { return gfx::Color::fromRGB(108, 118, 163); }
// Quiet text (times) and the date picker's backdrop.
inline gfx::Color mutedGrey() { return gfx::Color::fromRGB(181, 181, 182); }
// The sign-in screen's check box and button.
inline gfx::Color linen() { return gfx::Color::fromRGB(242, 242, 234); }

}  // namespace frame::palette
