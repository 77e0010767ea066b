/*
 * Stores text as UTF-16 beside a list of attribute runs that cover it in order, without gaps or
 * overlaps. The attribute setters go through modify(), which splits runs at the edges of the range
 * and changes the pieces inside; replace(), append() and substring() rebuild or shift runs to fit
 * the new text. Edits that may leave equal neighbours finish in normalize(), which merges them.
 * Empty text has no runs.
 */
#include "platform/graphics/AttributedString.h"

#include "platform/graphics/Utf16Map.h"

#include <algorithm>

namespace gfx {

AttributedString::AttributedString(std::string_view utf8, TextAttributes attributes)
    : AttributedString(fromUtf16(Utf16Map::toUtf16(utf8), std::move(attributes))) {}

AttributedString AttributedString::fromUtf16(std::u16string text, TextAttributes attributes) {
    AttributedString s;
    s.text_ = std::move(text);
    // An empty text gets no run, so its attributes are dropped.
    if (!s.text_.empty()) s.runs_.push_back({{0, s.text_.size()}, std::move(attributes)});
    return s;
}

std::string AttributedString::string() const { return Utf16Map::toUtf8(text_); }

// The reference points into the run list, so it holds only until the string is next changed. An
// index past the text gives empty attributes and an empty range at the end of the text.
const TextAttributes& AttributedString::attributesAt(size_t index, TextRange* effective) const {
    static const TextAttributes kNone;
    for (const Run& r : runs_) {
        if (index >= r.range.location && index < r.range.end()) {
            if (effective) *effective = r.range;
            return r.attributes;
        }
    }
    if (effective) *effective = {std::min(index, text_.size()), 0};
    return kNone;
}

// Applies `change` to a copy of the attributes of each run piece inside the range. With one run
// over 0-5 and the range {1, 2}, the result is 0-1 unchanged, 1-3 changed and 3-5 unchanged. A
// range that is empty after clamping changes nothing.
template <typename F>
void AttributedString::modify(TextRange range, F&& change) {
    size_t start = std::min(range.location, text_.size());
    size_t end = std::min(range.location + std::min(range.length, text_.size()), text_.size());
    if (start >= end) return;
    std::vector<Run> out;
    // Only the two edges of the range can split a run, so at most two runs are added.
    out.reserve(runs_.size() + 2);
    for (const Run& r : runs_) {
        size_t rs = r.range.location, re = r.range.end();
        if (re <= start || rs >= end) {
            out.push_back(r);
            continue;
        }
        if (rs < start) out.push_back({{rs, start - rs}, r.attributes});
        size_t ms = std::max(rs, start), me = std::min(re, end);
        Run mid{{ms, me - ms}, r.attributes};
        change(mid.attributes);
        out.push_back(std::move(mid));
        if (re > end) out.push_back({{end, re - end}, r.attributes});
    }
    runs_ = std::move(out);
    normalize();
}

// Drops empty runs and joins touching runs with equal attributes. Equal slots on adjacent
// characters are joined too, so one run may stand for several slots.
void AttributedString::normalize() {
    std::vector<Run> out;
    for (Run& r : runs_) {
        if (r.range.length == 0) continue;
        if (!out.empty() && out.back().attributes == r.attributes && out.back().range.end() == r.range.location)
            out.back().range.length += r.range.length;
        else
            out.push_back(std::move(r));
    }
    runs_ = std::move(out);
}

void AttributedString::setAttributes(TextRange range, const TextAttributes& attributes) {
    modify(range, [&](TextAttributes& a) { a = attributes; });
}
void AttributedString::setFont(TextRange range, const Font& font) {
    modify(range, [&](TextAttributes& a) { a.font = font; });
}
void AttributedString::setColor(TextRange range, const Color& color) {
    modify(range, [&](TextAttributes& a) { a.color = color; });
}
// The colour is overwritten even when none is given, which clears an earlier one.
void AttributedString::setUnderline(TextRange range, bool on, std::optional<Color> color) {
    modify(range, [&](TextAttributes& a) {
        a.underline = on;
        a.underlineColor = color;
    });
}
void AttributedString::setParagraph(TextRange range, const ParagraphStyle& style) {
    modify(range, [&](TextAttributes& a) { a.paragraph = style; });
}
void AttributedString::setSlot(TextRange range, const InlineSlot& slot) {
    modify(range, [&](TextAttributes& a) { a.slot = slot; });
}
void AttributedString::setCustom(TextRange range, const std::string& key, const std::string& value) {
    modify(range, [&](TextAttributes& a) { a.custom[key] = value; });
}
void AttributedString::removeCustom(TextRange range, const std::string& key) {
    modify(range, [&](TextAttributes& a) { a.custom.erase(key); });
}

void AttributedString::replace(TextRange range, std::u16string_view text) {
    size_t start = std::min(range.location, text_.size());
    size_t end = std::min(start + std::min(range.length, text_.size()), text_.size());
    // Copied before the runs are rebuilt. An insertion at the very start has no character before
    // it and takes the attributes of the first one; in an empty text it gets none.
    TextAttributes inherited;
    if (start < end)
        inherited = attributesAt(start);
    else if (start > 0)
        inherited = attributesAt(start - 1);
    else if (!text_.empty())
        inherited = attributesAt(0);

    size_t removed = end - start, added = text.size();
    std::vector<Run> out;
    bool inserted = false;
    // Runs at most once: before the first run that reaches past `start`, or after the loop when
    // the insertion is at the end of the text.
    auto insertNew = [&] {
        if (!inserted && added > 0) out.push_back({{start, added}, inherited});
        inserted = true;
    };
    for (const Run& r : runs_) {
        size_t rs = r.range.location, re = r.range.end();
        if (re <= start) {
            out.push_back(r);
            continue;
        }
        if (rs < start) out.push_back({{rs, start - rs}, r.attributes});
        insertNew();
        if (re > end) {
            // What remains after the range moves by the difference in length. Replacing {1, 3} in
            // a five-unit run with four units keeps the unit at 4, which moves to 4 - 3 + 4 = 5.
            size_t keepFrom = std::max(rs, end);
            out.push_back({{keepFrom - removed + added, re - keepFrom}, r.attributes});
        }
    }
    insertNew();
    text_.replace(start, removed, text);
    runs_ = std::move(out);
    normalize();
}

void AttributedString::replace(TextRange range, std::string_view utf8) { replace(range, Utf16Map::toUtf16(utf8)); }

void AttributedString::append(const AttributedString& other) {
    size_t offset = text_.size();
    text_ += other.text_;
    // Shifted by the length before the append, so that the added runs start where the old text
    // ended.
    for (const Run& r : other.runs_) runs_.push_back({{r.range.location + offset, r.range.length}, r.attributes});
    normalize();
}

void AttributedString::append(std::string_view utf8, const TextAttributes& attributes) {
    append(AttributedString(utf8, attributes));
}

AttributedString AttributedString::substring(TextRange range) const {
    size_t start = std::min(range.location, text_.size());
    size_t end = std::min(start + std::min(range.length, text_.size()), text_.size());
    AttributedString out;
    out.text_ = text_.substr(start, end - start);
    for (const Run& r : runs_) {
        // Clips each run to the range and counts from its start: runs 0-2 and 2-5 cut to {1, 3}
        // become 0-1 and 1-3. Neighbours stay different, so no merge is needed.
        size_t s = std::max(r.range.location, start), e = std::min(r.range.end(), end);
        if (s < e) out.runs_.push_back({{s - start, e - s}, r.attributes});
    }
    return out;
}

ParagraphStyle AttributedString::paragraphStyle() const {
    if (runs_.empty() || !runs_.front().attributes.paragraph) return {};
    return *runs_.front().attributes.paragraph;
}

}  // namespace gfx
