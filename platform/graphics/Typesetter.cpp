#include "platform/graphics/Typesetter.h"

#include "platform/graphics/Utf16Map.h"

#include <algorithm>
#include <cstdio>

namespace gfx {

namespace {

bool isHardBreak(char16_t c) { return c == u'\n' || c == u'\r' || c == 0x2028 || c == 0x2029; }

// The hard break at `i` is one unit, or two for "\r\n".
size_t breakLength(const std::u16string& t, size_t i) {
    return (t[i] == u'\r' && i + 1 < t.size() && t[i + 1] == u'\n') ? 2 : 1;
}

}  // namespace

Typesetter::Typesetter(AttributedString text, Font defaultFont)
    : text_(std::move(text)),
      defaultFont_(std::move(defaultFont)),
      clusters_(Utf16Map::graphemeBoundaries(text_.utf16())) {}

size_t Typesetter::suggestClusterBreak(size_t start, double width) const {
    const std::u16string& t = text_.utf16();
    if (start >= t.size()) return 0;
    size_t segEnd = start;
    while (segEnd < t.size() && !isHardBreak(t[segEnd])) ++segEnd;
    size_t withBreak = segEnd < t.size() ? segEnd + breakLength(t, segEnd) : segEnd;
    if (segEnd == start) return withBreak - start;

    // Only a window of the paragraph is laid out, widened until it no longer fits:
    // a line costs what its own characters cost, not what the rest of a long
    // paragraph does (that made a long text's line count grow with its square).
    auto first = std::upper_bound(clusters_.begin(), clusters_.end(), start);
    size_t window = kFirstWindow;
    for (;;) {
        size_t windowEnd = segEnd;
        if (segEnd - start > window) {
            // At a cluster boundary at or after start + window (the segment's end at most).
            auto at = std::lower_bound(first, clusters_.end(), start + window);
            windowEnd = at == clusters_.end() ? segEnd : std::min(*at, segEnd);
        }
        const size_t found = fitInWindow(start, windowEnd, width);
        if (found != 0) return found - start;
        if (windowEnd == segEnd) return withBreak - start;
        window *= 4;
    }
}

size_t Typesetter::fitInWindow(size_t start, size_t windowEnd, double width) const {
    // Cluster boundaries after `start` up to the window's end.
    auto first = std::upper_bound(clusters_.begin(), clusters_.end(), start);
    auto last = std::upper_bound(clusters_.begin(), clusters_.end(), windowEnd);
    std::vector<size_t> bounds(first, last);
    if (bounds.empty() || bounds.back() != windowEnd) bounds.push_back(windowEnd);

    TextLayout layout(text_.substring({start, windowEnd - start}), 0, 0, 0, defaultFont_);
    // The whole window fits: the line may go on past it.
    if (layout.size().width <= width) return 0;
    // The advance grows with each cluster: find the last boundary that fits.
    size_t lo = 0, hi = bounds.size();  // answer in [lo, hi): bounds[k] fits for k < lo
    while (lo < hi) {
        size_t mid = (lo + hi) / 2;
        if (layout.caretRect(bounds[mid] - start).minX() <= width + 1e-9)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo == 0 ? bounds.front() : bounds[lo - 1];
}

size_t Typesetter::lineCount(const AttributedString& text, const Font& defaultFont, double width, size_t maxLines) {
    if (text.empty()) return 0;
    // Every run boundary is in the key: pango shapes each run apart, so where the
    // attributes change (even the colour) may move a break.
    std::string key = "T|";
    char buf[128];
    std::snprintf(buf, sizeof buf, "%.6g|%zu|", width, maxLines);
    key += buf;
    key += defaultFont.key();
    for (const AttributedString::Run& run : text.runs()) {
        const TextAttributes& a = run.attributes;
        std::snprintf(buf, sizeof buf, "\x1e%zu,%zu", run.range.location, run.range.length);
        key += buf;
        if (a.font) key += "f" + a.font->key();
        if (a.slot) {
            std::snprintf(buf, sizeof buf, "s%.6g,%.6g,%.6g", a.slot->width, a.slot->ascent, a.slot->descent);
            key += buf;
        }
        if (a.paragraph) {
            std::snprintf(buf, sizeof buf, "p%d,%d,%.6g", static_cast<int>(a.paragraph->lineBreakMode),
                          static_cast<int>(a.paragraph->alignment), a.paragraph->lineSpacing);
            key += buf;
        }
        if (a.underline) key += "u";
    }
    key += '\x1f';
    key += text.string();
    const Size counted = TextLayout::cachedMeasurement(key, [&] {
        const Typesetter typesetter(text, defaultFont);
        const size_t length = text.length();
        size_t lines = 0;
        for (size_t start = 0; start < length && (maxLines == 0 || lines < maxLines); ++lines) {
            const size_t n = typesetter.suggestClusterBreak(start, width);
            if (n == 0) break;
            start += n;
        }
        return Size{static_cast<double>(lines), 0};
    });
    return static_cast<size_t>(counted.width);
}

TypesetLine Typesetter::line(TextRange range) const {
    const std::u16string& t = text_.utf16();
    size_t start = std::min(range.location, t.size());
    size_t end = std::min(start + std::min(range.length, t.size()), t.size());
    TypesetLine line;
    line.range_ = {start, end - start};
    size_t shownEnd = end;
    if (shownEnd > start && t[shownEnd - 1] == u'\n') {
        --shownEnd;
        if (shownEnd > start && t[shownEnd - 1] == u'\r') --shownEnd;
    } else if (shownEnd > start && isHardBreak(t[shownEnd - 1])) {
        --shownEnd;
    }
    line.shownLength_ = shownEnd - start;
    if (line.shownLength_ == 0) {
        line.ascent_ = defaultFont_.ascender();
        line.descent_ = defaultFont_.descender();
        return line;
    }
    line.layout_ = std::make_shared<TextLayout>(text_.substring({start, line.shownLength_}), 0, 0, 0, defaultFont_);
    const TextLayout::Line& first = line.layout_->lines().front();
    line.width_ = line.layout_->size().width;
    line.ascent_ = first.ascent;
    line.descent_ = first.descent;
    line.layoutBaseline_ = first.baseline;
    return line;
}

double TypesetLine::offsetForIndex(size_t index) const {
    if (!layout_) return 0;
    size_t local = index <= range_.location ? 0 : std::min(index - range_.location, shownLength_);
    return layout_->caretRect(local).minX();
}

size_t TypesetLine::indexForPosition(double x) const {
    if (!layout_) return range_.location;
    return range_.location + layout_->caretIndexAt({x, layoutBaseline_});
}

std::vector<TypesetLine::GlyphRun> TypesetLine::runs() const {
    std::vector<GlyphRun> out;
    if (!layout_) return out;
    for (const TextLayout::RunBox& box : layout_->runs(0)) {
        GlyphRun run;
        run.range = {box.range.location + range_.location, box.range.length};
        run.x = box.frame.minX();
        run.width = box.frame.width();
        run.attributes = box.attributes;
        out.push_back(run);
    }
    return out;
}

void TypesetLine::draw(cairo_t* cr, double x, double baseline, const Color& defaultColor) const {
    if (!layout_) return;
    layout_->draw(cr, {x, baseline - layoutBaseline_}, defaultColor);
}

}  // namespace gfx
