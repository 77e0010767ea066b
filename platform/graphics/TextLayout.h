// TextLayout: measuring, laying out, hit testing and drawing text with pango.
//
// The static functions measure plain text in one font (results are cached in a
// bounded LRU keyed by text, font, width and options) and draw text into a rect.
// A TextLayout object lays out an AttributedString at a width and answers per-line
// questions (line ranges, origins, ascent and descent, index at a point, caret at an
// index) in UTF-16 indices.
//
// Sizes are fractional points; callers that want whole points take the ceiling. A
// width of 0 or less means "no width limit": each paragraph is one line.
//
// Thread safety: every function may be called from any thread (pango work is
// serialised inside). A TextLayout object is immutable after construction.
#pragma once

#include "platform/graphics/AttributedString.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/Geometry.h"
#include "platform/graphics/ParagraphStyle.h"

#include <cairo.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace gfx {

// Options of boundingSize, with the values the application passes.
enum MeasureOption : unsigned {
    // Measure wrapped lines from the top of the first line. Without it the text is
    // measured as a single line whatever the width.
    kUsesLineFragmentOrigin = 1,
    kUsesFontLeading = 2,
    // With a height limit: the last line that fits ends in an ellipsis.
    kTruncatesLastVisibleLine = 32,
};

class TextLayout {
public:
    // ---- Measuring plain text (cached) --------------------------------------------

    // The size of `text` on one line (newlines still start new lines). Empty -> 0x0.
    static Size lineSize(std::string_view text, const Font& font);

    // The size `text` takes when wrapped within `maxSize.width` (<= 0: no limit) and
    // cut to the lines that fit in `maxSize.height` (<= 0: no limit; at least one line
    // is always counted). Empty -> 0x0.
    static Size boundingSize(std::string_view text, const Font& font, Size maxSize,
                             unsigned options = kUsesLineFragmentOrigin | kUsesFontLeading,
                             LineBreakMode mode = LineBreakMode::WordWrap);
    static Size boundingSize(const AttributedString& text, Size maxSize,
                             unsigned options = kUsesLineFragmentOrigin | kUsesFontLeading);

    // The size of `text` laid out in at most `numberOfLines` lines (0: any) within
    // `width` (<= 0: no limit), as a label shows it.
    static Size fittingSize(std::string_view text, const Font& font, double width, int numberOfLines,
                            LineBreakMode mode = LineBreakMode::TruncateTail);

    // How many lines `text` takes at `width` (<= 0: no limit). Empty -> 0.
    static int lineCount(std::string_view text, const Font& font, double width,
                         LineBreakMode mode = LineBreakMode::WordWrap);

    // The text as shown on one line of `width` with `mode` (TruncateHead/Tail/Middle
    // insert "…"; Clip and the wrap modes cut at the last whole character that fits).
    static std::string truncated(std::string_view text, const Font& font, double width, LineBreakMode mode);

    struct CacheStats {
        size_t hits = 0;
        size_t misses = 0;
        size_t entries = 0;
        size_t capacity = 0;
    };
    static CacheStats cacheStats();
    // The cache's entry under `key`, or compute()'s result, kept there: for measurers
    // of other kinds (the typesetter's line count). Their keys start with an
    // upper-case letter; this class's own start with a lower-case one.
    static Size cachedMeasurement(const std::string& key, const std::function<Size()>& compute);
    // The layout of `text` on one line with no width limit (as TextLayout(text, font, 0,
    // 1, mode) makes it), shared: a short text laid out lately is handed out again (a
    // label measuring a text another label showed).
    static std::shared_ptr<const TextLayout> sharedLine(const std::string& text, const Font& font, LineBreakMode mode);
    // Empties the measurement cache and the shared lines, zeroes the counters and sets
    // the measurement cache's capacity.
    static void resetCache(size_t capacity = kDefaultCacheCapacity);
    static constexpr size_t kDefaultCacheCapacity = 1024;

    // Room in the measurement cache for `entries` more measurements while the object
    // lives: a screen that measures a long list again at every load (a feed of
    // hundreds of posts) keeps room for all of them, so that a load measures only what
    // it has not measured before. The cache holds its capacity plus the room of every
    // room alive, at most kMostCacheRoom more; the least recently used go beyond it.
    // Any thread.
    class CacheRoom {
    public:
        CacheRoom() = default;
        ~CacheRoom() { reserve(0); }
        CacheRoom(const CacheRoom&) = delete;
        CacheRoom& operator=(const CacheRoom&) = delete;
        void reserve(size_t entries);
        size_t entries() const { return entries_; }

    private:
        size_t entries_ = 0;
    };
    static constexpr size_t kMostCacheRoom = 16384;

    // ---- Drawing plain text ---------------------------------------------------------

    // Draws `text` inside `rect` from its top, aligned horizontally, wrapped and cut as
    // `mode` and `numberOfLines` (0: as many as fit in the rect height) say.
    static void drawText(cairo_t* cr, std::string_view text, const Rect& rect, const Font& font, const Color& color,
                         TextAlignment alignment = TextAlignment::Left, LineBreakMode mode = LineBreakMode::WordWrap,
                         int numberOfLines = 0);

    // ---- A laid-out block -------------------------------------------------------------

    struct Line {
        TextRange range;      // UTF-16 range of the line's characters (its newline included)
        Rect frame;           // logical box, in layout coordinates (top-left at 0,0)
        double baseline = 0;  // y of the baseline, in layout coordinates
        double width = 0;     // typographic width (advance of the glyphs)
        double ascent = 0;    // above the baseline
        double descent = 0;   // below the baseline
    };

    struct RunBox {
        TextRange range;                             // UTF-16 range of this run
        Rect frame;                                  // logical box, in layout coordinates
        const TextAttributes* attributes = nullptr;  // points into text()
    };

    // Lays `text` out at `width` (<= 0: no limit) with at most `maxLines` lines (0: any)
    // and, when maxHeight > 0, only the lines that fit in it (at least one). Fonts and
    // colours missing from a run are `defaultFont` / black; the paragraph style of the
    // first character decides line breaking and alignment:
    //   WordWrap, and every mode on lines before the last: wrap at words, breaking
    //     inside a word only when it is longer than the line (no hyphen is added);
    //   CharWrap: wrap at any grapheme cluster;
    //   TruncateHead/Tail/Middle: the last visible line ends (starts) with "…" when
    //     lines were dropped;
    //   Clip with maxLines 1: one unwrapped line (drawText clips it at the rect's edge).
    // Spaces where a line wraps take no width.
    TextLayout(AttributedString text, double width, int maxLines = 0, double maxHeight = 0,
               Font defaultFont = Font::systemFont(17));
    TextLayout(std::string_view text, const Font& font, double width, int maxLines = 0,
               LineBreakMode mode = LineBreakMode::WordWrap, TextAlignment alignment = TextAlignment::Left);
    ~TextLayout();
    TextLayout(TextLayout&&) noexcept;
    TextLayout& operator=(TextLayout&&) noexcept;

    const AttributedString& text() const;
    // Width of the widest line (or the layout width when aligned within it) and height
    // of the visible lines.
    Size size() const;
    const std::vector<Line>& lines() const;
    // True when lines were dropped or ellipsized.
    bool isTruncated() const;
    // The text as drawn: the visible lines only, an ellipsized part read as "…".
    // The whole text when nothing was cut.
    std::string shownText() const;

    // The UTF-16 index of the character whose box holds `p`, or nullopt when `p` is
    // above, below or beside every line.
    std::optional<size_t> characterIndexAt(Point p) const;
    // The nearest caret position (UTF-16, at a grapheme boundary) to `p`, clamped to
    // the lines.
    size_t caretIndexAt(Point p) const;
    // The caret for UTF-16 `index` (clamped to the text): x at the caret, y at the top of
    // its line; height is the line height.
    Rect caretRect(size_t index) const;
    // The line holding UTF-16 `index` (the last line for the end of the text).
    size_t lineIndexFor(size_t index) const;
    // The runs of line `line` (attribute runs split at line ends), in text order.
    std::vector<RunBox> runs(size_t line) const;
    // Boxes of the inline slots, in layout coordinates, with their ranges.
    std::vector<RunBox> slotBoxes() const;

    // Draws the text with its top-left at `origin`; runs with no colour use
    // `defaultColor`. Inline slots with an image draw the image in their box.
    void draw(cairo_t* cr, Point origin, const Color& defaultColor = Color::black()) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace gfx
