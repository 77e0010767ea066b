// TextView: a multi-line editable (or read-only) text area that scrolls its content.
// Editing works like TextField's (first responder, keyboard stand-in, delegate asked
// before each change with the UTF-16 range and the new text), except that "\n" is
// text: it is offered to shouldChangeText like any other insertion.
//
// The content size is the laid-out text plus textContainerInset (8 points above and
// below, 5 points of line padding on each side), at least one line high; the content
// offset is the bounds origin. Editing notifications
// ("TextViewTextDidBeginEditingNotification", "TextViewTextDidChangeNotification",
// "TextViewTextDidEndEditingNotification", object = the view) are posted.
//
// Main thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/graphics/Font.h"
#include "platform/graphics/ParagraphStyle.h"
#include "platform/graphics/TextLayout.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/TextInputBuffer.h"
#include "platform/ui/View.h"

namespace ui {

class TextView;

enum class AutocorrectionType { Default, No, Yes };

inline constexpr const char* kTextViewTextDidBeginEditingNotification = "TextViewTextDidBeginEditingNotification";
inline constexpr const char* kTextViewTextDidChangeNotification = "TextViewTextDidChangeNotification";
inline constexpr const char* kTextViewTextDidEndEditingNotification = "TextViewTextDidEndEditingNotification";

class TextViewDelegate {
public:
    virtual ~TextViewDelegate() = default;
    virtual bool textViewShouldBeginEditing(TextView&) { return true; }
    virtual void textViewDidBeginEditing(TextView&) {}
    virtual bool textViewShouldEndEditing(TextView&) { return true; }
    virtual void textViewDidEndEditing(TextView&) {}
    // `range` is in UTF-16 units of the text before the change.
    virtual bool shouldChangeTextInRange(TextView&, TextRange /*range*/, const std::string& /*text*/) { return true; }
    virtual void textViewDidChange(TextView&) {}
    virtual void textViewDidChangeSelection(TextView&) {}
    // An input method's composing text came, changed or went (markedText()).
    virtual void textViewDidChangeMarkedText(TextView&) {}
};

class TextView : public View {
public:
    static constexpr double kLineFragmentPadding = 5;

    TextView();
    explicit TextView(const gfx::Rect& frame);
    std::string className() const override { return "TextView"; }
    std::string visibleText() const override { return text(); }
    // The lines inside the view as it is scrolled; the whole text when every line is.
    std::vector<ReadText> readTexts() const override;

    std::string text() const { return buffer_.utf8(); }
    const std::u16string& textUtf16() const { return buffer_.text(); }
    // Programmatic: no delegate calls; the caret goes to the end.
    void setText(const std::string& text);
    const gfx::Font& font() const { return font_; }
    void setFont(const gfx::Font& f);
    const gfx::Color& textColor() const { return textColor_; }
    // Virtual, like the selection and autocorrection setters below: a placeholder
    // text view keeps its own copy of what real text looks like.
    virtual void setTextColor(const gfx::Color& c);
    gfx::TextAlignment textAlignment() const { return alignment_; }
    void setTextAlignment(gfx::TextAlignment a);
    bool isEditable() const { return editable_; }
    void setEditable(bool e);
    bool isSelectable() const { return selectable_; }
    void setSelectable(bool s) { selectable_ = s; }

    TextRange selectedRange() const { return buffer_.selection(); }
    // Snapped to whole characters; tells the delegate when it changed.
    virtual void setSelectedRange(TextRange r);
    AutocorrectionType autocorrectionType() const { return autocorrection_; }
    virtual void setAutocorrectionType(AutocorrectionType t) { autocorrection_ = t; }

    gfx::EdgeInsets textContainerInset() const { return containerInset_; }
    void setTextContainerInset(gfx::EdgeInsets e);
    gfx::EdgeInsets contentInset() const { return contentInset_; }
    void setContentInset(gfx::EdgeInsets e) { contentInset_ = e; }
    gfx::Size contentSize() const;
    gfx::Point contentOffset() const { return bounds().origin; }
    // Animated offsets move at once (final state first, as all animations here).
    void setContentOffset(gfx::Point offset, bool animated = false);
    bool isScrollEnabled() const { return scrollEnabled_; }
    void setScrollEnabled(bool on) { scrollEnabled_ = on; }
    bool showsVerticalScrollIndicator() const { return showsVertical_; }
    void setShowsVerticalScrollIndicator(bool on) { showsVertical_ = on; }
    bool showsHorizontalScrollIndicator() const { return showsHorizontal_; }
    void setShowsHorizontalScrollIndicator(bool on) { showsHorizontal_ = on; }
    // Scrolls so the range's caret line is visible.
    void scrollRangeToVisible(TextRange range);

    // The caret for a UTF-16 position, in the view's (content) coordinates.
    gfx::Rect caretRectForPosition(size_t index) const;
    // The nearest caret position to a point in the view's coordinates.
    size_t closestPositionToPoint(gfx::Point p) const;

    KeyboardType keyboardType() const override { return keyboardType_; }
    void setKeyboardType(KeyboardType t) { keyboardType_ = t; }
    ReturnKeyType returnKeyType() const { return returnKeyType_; }
    void setReturnKeyType(ReturnKeyType t) { returnKeyType_ = t; }
    bool enablesReturnKeyAutomatically() const { return autoReturn_; }
    void setEnablesReturnKeyAutomatically(bool on) { autoReturn_ = on; }
    void setInputAccessoryView(std::shared_ptr<View> v) { accessory_ = std::move(v); }
    std::shared_ptr<View> inputAccessoryView() const override { return accessory_; }

    void setDelegate(std::weak_ptr<TextViewDelegate> d) { delegate_ = std::move(d); }
    std::shared_ptr<TextViewDelegate> delegate() const { return delegate_.lock(); }
    bool isEditing() const { return editing_; }

    // Responder
    bool canBecomeFirstResponder() const override { return editable_ && isUserInteractionEnabled(); }
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;
    bool isTextInput() const override { return true; }
    void insertText(const std::string& utf8) override;
    // The line break goes into the text as typed; the delegate, asked about the
    // change "\n", tells it from the return key by typesLineBreak().
    void insertLineBreak() override;
    bool typesLineBreak() const { return typingLineBreak_; }
    void deleteBackward() override;
    void editingKey(EditingKey key) override;
    std::string selectedText() const override;
    void selectAll() override;
    void setMarkedText(const std::string& utf8) override;
    const std::string& markedText() const override { return marked_; }
    bool hasText() const override { return !buffer_.text().empty(); }
    gfx::Rect caretRect() const override { return caretRectForPosition(buffer_.selection().location); }
    // Select, select all, copy and paste as a phone's text view offers them.
    bool canPerformAction(const std::string& action, const void* sender) const override;

    gfx::Size sizeThatFits(gfx::Size size) const override;
    void draw(cairo_t* cr, const gfx::Rect& rect) override;
    void touchesEnded(const TouchSet& touches) override;
    // A tap on an editable view focuses it even under an ancestor's single-tap
    // recogniser.
    bool gestureRecognizerShouldBegin(GestureRecognizer& recognizer) override;

protected:
    void didBecomeFirstResponder() override;
    void didResignFirstResponder() override;
    void boundsSizeDidChange(gfx::Size oldSize) override;
    // Whether the text is drawn while an input method composes; a view whose text
    // is only a hint answers false, so the composing text stands alone.
    virtual bool drawsTextWhileComposing() const { return true; }

private:
    // One laid-out line of the text: its UTF-16 range (its line break included) and
    // its box. Its own layout is made when it is drawn or a caret is placed on it.
    struct Line {
        size_t start = 0;
        size_t length = 0;
        double y = 0;
        double height = 0;
        mutable std::shared_ptr<gfx::TextLayout> layout;
    };
    const std::vector<Line>& lines() const;
    size_t lineIndexFor(size_t index) const;
    const gfx::TextLayout& lineLayout(const Line& line) const;
    // Lines from `from` (at height y) on. With the lines from before an edit that
    // replaced `edit` by `inserted` units, it stops at the first old line that holds
    // again and sets `resume` to its index.
    std::vector<Line> layOutFrom(size_t from, double y, const std::vector<Line>* old, TextRange edit, size_t inserted,
                                 size_t* resume) const;
    double layoutWidth(double viewWidth) const;
    void changed();
    void edited(TextRange replaced, size_t inserted);
    void deleteRange(TextRange range);
    void post(const char* name);

    TextInputBuffer buffer_;
    gfx::Font font_ = gfx::Font::systemFont(12);
    gfx::Color textColor_ = gfx::Color::black();
    gfx::TextAlignment alignment_ = gfx::TextAlignment::Left;
    bool editable_ = true;
    bool selectable_ = true;
    gfx::EdgeInsets containerInset_{8, 0, 8, 0};
    gfx::EdgeInsets contentInset_;
    bool scrollEnabled_ = true;
    bool showsVertical_ = true, showsHorizontal_ = true;
    KeyboardType keyboardType_ = KeyboardType::Default;
    ReturnKeyType returnKeyType_ = ReturnKeyType::Default;
    bool autoReturn_ = false;
    AutocorrectionType autocorrection_ = AutocorrectionType::Default;
    std::shared_ptr<View> accessory_;
    std::weak_ptr<TextViewDelegate> delegate_;
    bool editing_ = false;
    bool typingLineBreak_ = false;
    std::string marked_;
    mutable std::vector<Line> lines_;
    mutable double layoutWidth_ = -1;  // the width lines_ was laid out at; -1: not laid out
};

}  // namespace ui
