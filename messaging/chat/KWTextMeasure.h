// KWTextMeasure: how the chat cells and the screen measure texts: the bounding size of
// a text in the system font within a maximum size, wrapped from the top of its first
// line and with its last visible line truncated, and whole points taken as the ceiling
// in single precision (as the row sizes have always been computed). Any thread.
#pragma once

#include <cmath>
#include <string_view>

#include "platform/graphics/Font.h"
#include "platform/graphics/TextLayout.h"

namespace kwchat {

inline constexpr unsigned kMeasureOptions =
    gfx::kUsesLineFragmentOrigin | gfx::kUsesFontLeading | gfx::kTruncatesLastVisibleLine;

inline gfx::Size measure(std::string_view text, double fontSize, gfx::Size maxSize,
                         unsigned options = kMeasureOptions) {
    if (text.empty()) return {0, 0};
    return gfx::TextLayout::boundingSize(text, gfx::Font::systemFont(fontSize), maxSize, options);
}

inline double ceilf32(double v) { return std::ceil(static_cast<float>(v)); }

}  // namespace kwchat
