// ParagraphStyle: how a block of text breaks and aligns. Plain values; any thread.
#pragma once

namespace gfx {

enum class LineBreakMode {
    WordWrap,        // wrap at word boundaries (a word longer than the line breaks inside)
    CharWrap,        // wrap at any character (grapheme cluster)
    Clip,            // one line per paragraph, cut at the edge
    TruncateHead,    // "...xyz" on the last line
    TruncateTail,    // "abc..." on the last line
    TruncateMiddle,  // "ab...yz" on the last line
};

enum class TextAlignment { Left, Center, Right, Justified, Natural };

struct ParagraphStyle {
    LineBreakMode lineBreakMode = LineBreakMode::WordWrap;
    TextAlignment alignment = TextAlignment::Natural;
    double lineSpacing = 0;  // extra points between lines
    bool operator==(const ParagraphStyle&) const = default;
};

}  // namespace gfx
