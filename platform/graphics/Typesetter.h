// Typesetter: line breaking under the caller's control, for views that place every
// line themselves (fixed line pitch, inline pictures drawn by the view). The caller
// asks where a line starting at an index must end to fit a width, then makes a
// TypesetLine for that range and draws it at its own baseline.
//
// All indices are UTF-16 units. A hard line break ("\n", "\r\n", U+2028, U+2029) ends
// a line: the suggested break includes it, and a line drawn from such a range does
// not show it.
//
// Immutable after construction; any thread (pango work is serialised inside).
#pragma once

#include "platform/graphics/AttributedString.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/TextLayout.h"

#include <cairo.h>

#include <memory>
#include <vector>

namespace gfx {

class TypesetLine {
public:
    struct GlyphRun {
        TextRange range;  // in the typesetter's text
        double x = 0;     // from the line's start
        double width = 0;
        const TextAttributes* attributes = nullptr;  // valid while the line lives
    };

    const TextRange& range() const { return range_; }
    // Typographic width (advance) and the distances above and below the baseline.
    double width() const { return width_; }
    double ascent() const { return ascent_; }
    double descent() const { return descent_; }
    // The caret x (from the line's start) at UTF-16 `index` of the typesetter's text,
    // clamped to the line.
    double offsetForIndex(size_t index) const;
    // The caret boundary nearest to `x` (from the line's start), as an index of the
    // typesetter's text.
    size_t indexForPosition(double x) const;
    // The attribute runs of the line, in text order.
    std::vector<GlyphRun> runs() const;
    // Draws the line with its start at (x, baseline); runs without a colour use
    // `defaultColor`; inline slots with an image draw it.
    void draw(cairo_t* cr, double x, double baseline, const Color& defaultColor = Color::black()) const;

private:
    friend class Typesetter;
    TypesetLine() = default;
    TextRange range_;
    size_t shownLength_ = 0;  // the range without its hard line break
    double width_ = 0, ascent_ = 0, descent_ = 0, layoutBaseline_ = 0;
    std::shared_ptr<TextLayout> layout_;  // of the shown characters; null when none
};

class Typesetter {
public:
    explicit Typesetter(AttributedString text, Font defaultFont = Font::systemFont(17));

    const AttributedString& text() const { return text_; }

    // The length of the longest run of whole grapheme clusters from `start` whose
    // advance fits `width`, ending early after a hard line break. Always at least one
    // cluster, so a caller looping over lines makes progress; 0 only at the end.
    size_t suggestClusterBreak(size_t start, double width) const;

    // The line for `range` (clamped to the text).
    TypesetLine line(TextRange range) const;

    // How many lines suggestClusterBreak makes of `text` at `width`, counting no
    // further than `maxLines` (0: all of them). Answered from the shared measurement
    // cache (TextLayout's), keyed by the text, its runs' fonts, slots and paragraph
    // styles, the default font and the width.
    static size_t lineCount(const AttributedString& text, const Font& defaultFont, double width, size_t maxLines = 0);

private:
    // UTF-16 units laid out first when looking for a break (widened as needed).
    static constexpr size_t kFirstWindow = 256;
    // The end of the longest cluster run from `start` that fits `width`, within the
    // window [start, windowEnd); 0 when the whole window fits.
    size_t fitInWindow(size_t start, size_t windowEnd, double width) const;

    AttributedString text_;
    Font defaultFont_;
    std::vector<size_t> clusters_;  // grapheme boundaries, 0 and the length included
};

}  // namespace gfx
