/*
 * Holds UTF-16 text with one selection and works out what each editing key would delete or where
 * it would put the caret. The range methods only compute; the owner passes a deletion range back
 * to replace(), which leaves room to ask for permission in between.
 */
#include "platform/ui/TextInputBuffer.h"

#include <algorithm>

namespace ui {

std::string TextInputBuffer::utf8() const { return base::Text::toUtf8(text_); }

void TextInputBuffer::setText(std::u16string text) {
    text_ = std::move(text);
    selection_ = {text_.size(), 0};
}

// Clamps the range to the text, then widens it to whole clusters. Limiting the length to n - start
// first keeps a huge length from overflowing the sum.
TextRange TextInputBuffer::snapped(TextRange r) const {
    size_t n = text_.size();
    size_t start = std::min(r.location, n);
    size_t end = std::min(n, start + std::min(r.length, n - start));
    if (start < n && start > 0) start = base::Text::clusterRangeAt(text_, start).location;
    if (r.length == 0) return {start, 0};  // a caret moves back to the boundary
    if (end < n && end > 0) {
        TextRange c = base::Text::clusterRangeAt(text_, end);
        // `end` inside a cluster moves to its end; at a boundary it stays.
        if (c.location != end) end = c.end();
    }
    if (end < start) end = start;
    return {start, end - start};
}

void TextInputBuffer::setSelection(TextRange range) { selection_ = snapped(range); }

// Clamps but does not snap, so the range should already lie on cluster boundaries. The caret ends
// up after the inserted text.
void TextInputBuffer::replace(TextRange range, std::u16string_view with) {
    size_t n = text_.size();
    size_t start = std::min(range.location, n);
    size_t len = std::min(range.length, n - start);
    text_.replace(start, len, with);
    selection_ = {start + with.size(), 0};
}

TextRange TextInputBuffer::backwardDeletionRange() const {
    if (selection_.length > 0) return selection_;
    if (selection_.location == 0 || text_.empty()) return {selection_.location, 0};
    // The unit before the caret identifies the cluster to remove, so a surrogate pair goes as a
    // whole.
    return base::Text::clusterRangeAt(text_, std::min(selection_.location, text_.size()) - 1);
}

TextRange TextInputBuffer::forwardDeletionRange() const {
    if (selection_.length > 0) return selection_;
    if (selection_.location >= text_.size()) return {text_.size(), 0};
    return base::Text::clusterRangeAt(text_, selection_.location);
}

TextRange TextInputBuffer::caretAfter(EditingKey key) const {
    switch (key) {
        case EditingKey::Left:
            // A selection collapses to its start here, and to its end for Right, without a further
            // step.
            if (selection_.length > 0 || selection_.location == 0) return {selection_.location, 0};
            return {base::Text::clusterRangeAt(text_, std::min(selection_.location, text_.size()) - 1).location, 0};
        case EditingKey::Right:
            if (selection_.length > 0) return {selection_.end(), 0};
            if (selection_.location >= text_.size()) return {text_.size(), 0};
            return {base::Text::clusterRangeAt(text_, selection_.location).end(), 0};
        case EditingKey::Home:
            return {0, 0};
        case EditingKey::End:
            return {text_.size(), 0};
        case EditingKey::DeleteForward:
            break;
    }
    return selection_;
}

std::string TextInputBuffer::selectedUtf8() const {
    TextRange r = snapped(selection_);
    return base::Text::toUtf8(text_.substr(r.location, r.length));
}

}  // namespace ui
