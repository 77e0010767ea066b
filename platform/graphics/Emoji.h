// Emoji: colour emoji drawn from the emoji font's own colour bitmaps, scaled to the
// box they are given. Text layouts set each emoji cluster aside as a box sized for
// its font (TextLayout) and draw it through here, so an emoji is as tall as the
// text around it whatever size the font has. A picture is scaled once for each size
// it is drawn at in device pixels and painted from that copy (a bounded cache, the
// least recently drawn going first). Any thread; drawing is serialised.
#pragma once

#include <cairo.h>

#include <string_view>

#include "platform/graphics/Geometry.h"

namespace gfx {

class Emoji {
public:
    // Whether a grapheme cluster (UTF-16) shows as a colour emoji: a character drawn
    // as a picture by default, one asked to be (U+FE0F), a keycap or a flag.
    static bool isEmoji(std::u16string_view cluster);
    // False only when no cluster of `text` can be an emoji (no isEmoji call can be
    // true): a quick look at each character that spares finding the clusters.
    static bool mayHoldEmoji(std::u16string_view text);
    // Draws the emoji for `utf8` filling `box`; false when the font has no picture for it.
    // Under a matrix that only scales and moves, the picture comes from its copy for
    // that size, put on the device pixel corner nearest the place it fits at; its
    // pixels are those of scaling the full picture there, within one level per channel.
    static bool draw(cairo_t* cr, std::string_view utf8, const Rect& box);
    // The font's own picture for `utf8`, full size (a new reference for the caller), or
    // nullptr when it has none.
    static cairo_surface_t* picture(std::string_view utf8);
};

}  // namespace gfx
