// TextInputBuffer: the editable text and selection behind a text field or text view,
// in UTF-16 code units. Selections are kept on grapheme-cluster boundaries, so an
// emoji (a surrogate pair, or a longer joined sequence) is selected and deleted
// whole. A plain value owned by its view; main thread only.
#pragma once

#include <string>
#include <string_view>

#include "platform/base/Text.h"
#include "platform/ui/Responder.h"

namespace ui {

using base::TextRange;

class TextInputBuffer {
public:
    const std::u16string& text() const { return text_; }
    std::string utf8() const;
    void setText(std::u16string text);  // caret to the end
    size_t length() const { return text_.size(); }

    const TextRange& selection() const { return selection_; }
    // Clamped to the text, then widened to whole clusters.
    void setSelection(TextRange range);
    // `range` clamped to the text and widened to whole clusters.
    TextRange snapped(TextRange range) const;

    // Replaces `range` and puts the caret after the new text.
    void replace(TextRange range, std::u16string_view with);
    // The range deleteBackward removes: the selection, or the cluster before the
    // caret (empty at the start).
    TextRange backwardDeletionRange() const;
    // The range a forward delete removes: the selection, or the cluster after the
    // caret (empty at the end).
    TextRange forwardDeletionRange() const;
    // Where a caret key puts the caret: an arrow to the selection's edge when there is
    // one, else one cluster along; home and end to the text's ends. (A forward delete
    // leaves it.)
    TextRange caretAfter(EditingKey key) const;
    // The selected text (the whole selection, in UTF-8).
    std::string selectedUtf8() const;

private:
    std::u16string text_;
    TextRange selection_;
};

}  // namespace ui
