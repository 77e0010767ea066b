/*
 * Edits and draws one line of text held as UTF-16 in buffer_, while the composing text of an input
 * method stays apart in marked_. Typing, deleting and clearing end in applyChange once the
 * delegate, if there is one, has agreed; it updates the buffer before it tells targets and
 * observers. Gaining and losing focus switch editing_, and insertText, deleteBackward and
 * editingKey do nothing while it is false. Layout, drawing and hit testing share the same rect
 * methods, so a part is touched where it is painted.
 */
#include "platform/ui/TextField.h"

#include <algorithm>
#include <cmath>

#include "platform/base/NotificationCenter.h"
#include "platform/graphics/TextLayout.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Painter.h"
#include "platform/ui/Touch.h"

namespace ui {

namespace {
constexpr double kClearButtonSize = 19;
constexpr double kClearButtonMargin = 6;

// Counts clusters, not UTF-16 units, so "pw😀" (four units) gives three bullets and an emoji does
// not look like two characters.
std::string bullets(const std::u16string& text) {
    std::string out;
    for (size_t i = 0, n = base::Text::clusterCount(text); i < n; ++i) out += "\u2022";
    return out;
}
}  // namespace

TextField::TextField() = default;
TextField::TextField(const gfx::Rect& frame) : Control(frame) {}

// Follows the same rule as draw(): an empty field gives its placeholder, or nothing while
// composing text shows.
std::string TextField::visibleText() const {
    if (buffer_.text().empty()) return marked_.empty() ? placeholder_ : std::string();
    return shownText();
}

void TextField::setText(const std::string& text) {
    buffer_.setText(base::Text::toUtf16(text));
    setNeedsLayout();
    setNeedsDisplay();
}

void TextField::setPlaceholder(std::string p) {
    placeholder_ = std::move(p);
    setNeedsDisplay();
}
void TextField::setFont(const gfx::Font& f) {
    font_ = f;
    setNeedsDisplay();
}
void TextField::setTextColor(const gfx::Color& c) {
    textColor_ = c;
    setNeedsDisplay();
}
void TextField::setTextAlignment(gfx::TextAlignment a) {
    alignment_ = a;
    setNeedsDisplay();
}
void TextField::setBorderStyle(TextBorderStyle s) {
    borderStyle_ = s;
    setNeedsDisplay();
}
void TextField::setClearButtonMode(TextFieldViewMode m) {
    clearMode_ = m;
    setNeedsLayout();
}
// The new mode is stored before the keyboard is told, so a call to textEntry() from there already
// sees it. An unchanged value returns early and does not disturb the keyboard.
void TextField::setSecureTextEntry(bool on) {
    if (secure_ == on) return;
    secure_ = on;
    setNeedsDisplay();
    Keyboard::shared().textEntryChanged(*this);
}

void TextField::setKeyboardType(KeyboardType t) {
    if (keyboardType_ == t) return;
    keyboardType_ = t;
    Keyboard::shared().textEntryChanged(*this);
}

TextEntry TextField::textEntry() const { return secure_ ? TextEntry::Plain : Responder::textEntry(); }

// The old view leaves the hierarchy before the pointer to it is replaced; otherwise it would stay
// on as a subview that nothing here lays out. A null view just removes the old one. With the
// default mode, Never, the new view is hidden at the next layout.
void TextField::setLeftView(std::shared_ptr<View> v) {
    if (leftView_) leftView_->removeFromSuperview();
    leftView_ = std::move(v);
    if (leftView_) addSubview(leftView_);
    setNeedsLayout();
}

void TextField::setLeftViewMode(TextFieldViewMode m) {
    leftMode_ = m;
    setNeedsLayout();
}

void TextField::setRightView(std::shared_ptr<View> v) {
    if (rightView_) rightView_->removeFromSuperview();
    rightView_ = std::move(v);
    if (rightView_) addSubview(rightView_);
    setNeedsLayout();
}

void TextField::setRightViewMode(TextFieldViewMode m) {
    rightMode_ = m;
    setNeedsLayout();
}

// The buffer widens the range to whole clusters, so selectedRange() may differ from what was
// passed: in "a😀b", {2, 0} becomes {1, 0}.
void TextField::setSelectedRange(TextRange r) {
    buffer_.setSelection(r);
    setNeedsDisplay();
}

bool TextField::shows(TextFieldViewMode m) const {
    switch (m) {
        case TextFieldViewMode::Never:
            return false;
        case TextFieldViewMode::Always:
            return true;
        case TextFieldViewMode::WhileEditing:
            return editing_;
        case TextFieldViewMode::UnlessEditing:
            return !editing_;
    }
    // Reached only by a value outside the enum; such a mode shows nothing.
    return false;
}

// Depends on the text as well as on editing_, so the text rect, which makes room for the button,
// can change with each edit.
bool TextField::isClearButtonShown() const { return hasText() && shows(clearMode_); }

// ---- first responder --------------------------------------------------------------

bool TextField::canBecomeFirstResponder() const { return isEnabled() && isUserInteractionEnabled(); }

// A field that already has focus answers true without asking the delegate again. The base class
// does the actual change; editing_ is set in didBecomeFirstResponder, not here.
bool TextField::becomeFirstResponder() {
    if (isFirstResponder()) return true;
    if (!canBecomeFirstResponder()) return false;
    if (auto d = delegate_.lock(); d && !d->textFieldShouldBeginEditing(*this)) return false;
    return Responder::becomeFirstResponder();
}

bool TextField::resignFirstResponder() {
    if (!isFirstResponder()) return true;
    if (auto d = delegate_.lock(); d && !d->textFieldShouldEndEditing(*this)) return false;
    return Responder::resignFirstResponder();
}

// The field itself is the notification's object, so observers can filter by it. The locked pointer
// also keeps the field alive during the post. A field not owned by a shared_ptr would post with a
// null object.
void TextField::post(const char* name) {
    std::shared_ptr<void> self = weak_from_this().lock();
    base::NotificationCenter::shared().post(name, self);
}

void TextField::didBecomeFirstResponder() {
    editing_ = true;
    // Clearing here goes straight to the buffer: the delegate is not asked and no change event is
    // sent.
    if (clearsOnBegin_ && hasText()) buffer_.setText({});
    // Each new editing session starts with the caret after the last character, whatever was
    // selected before.
    buffer_.setSelection({buffer_.length(), 0});
    setNeedsLayout();
    setNeedsDisplay();
    // State is complete before anyone is told: first the delegate, then control targets, then
    // observers. They can read the text and selection, or change them, from their callbacks.
    if (auto d = delegate_.lock()) d->textFieldDidBeginEditing(*this);
    sendActionsForControlEvents(ControlEventEditingDidBegin);
    post(kTextFieldTextDidBeginEditingNotification);
}

void TextField::didResignFirstResponder() {
    editing_ = false;
    // Unfinished composing text is dropped, not committed to the buffer.
    marked_.clear();
    setNeedsLayout();
    setNeedsDisplay();
    if (auto d = delegate_.lock()) d->textFieldDidEndEditing(*this);
    sendActionsForControlEvents(ControlEventEditingDidEnd);
    post(kTextFieldTextDidEndEditingNotification);
}

// ---- editing ----------------------------------------------------------------------

void TextField::applyChange(TextRange range, const std::u16string& with) {
    // The delegate is not asked here, so callers must do that first. The buffer changes before the
    // event and the notification, whose receivers therefore read the new text.
    buffer_.replace(range, with);
    setNeedsLayout();
    setNeedsDisplay();
    sendActionsForControlEvents(ControlEventEditingChanged);
    post(kTextFieldTextDidChangeNotification);
}

void TextField::insertText(const std::string& utf8) {
    if (!editing_ || utf8.empty()) return;
    // Committed text replaces whatever was being composed. This comes before the return key is
    // handled, so that key ends a composition too.
    setMarkedText("");
    // Only a lone line break is the return key. A longer string such as "a\nb" goes on below and
    // is inserted as "a b".
    if (utf8 == "\n") {
        // A return key that is only enabled with text does nothing on an empty field.
        if (autoReturn_ && !hasText()) return;
        auto d = delegate_.lock();
        if (!d || d->textFieldShouldReturn(*this)) sendActionsForControlEvents(ControlEventEditingDidEndOnExit);
        return;
    }
    // A one-line field takes pasted line breaks as spaces.
    std::string clean = utf8;
    std::replace(clean.begin(), clean.end(), '\n', ' ');
    if (takesDigitsOnly(keyboardType_)) {
        // What such a field takes is all ASCII: a unit of a pair is never taken.
        std::u16string kept;
        for (char16_t c : base::Text::toUtf16(clean))
            if (acceptsCharacter(keyboardType_, c)) kept += c;
        // When nothing acceptable is left, the delegate is not asked and a selection is not
        // deleted.
        if (kept.empty()) return;
        clean = base::Text::toUtf8(kept);
    }
    // The delegate is offered the filtered text, exactly what would be inserted. A refusal drops
    // the whole insertion; none of it is kept.
    TextRange range = buffer_.selection();
    if (auto d = delegate_.lock(); d && !d->shouldChangeCharacters(*this, range, clean)) return;
    applyChange(range, base::Text::toUtf16(clean));
}

void TextField::deleteBackward() {
    if (!editing_) return;
    setMarkedText("");
    deleteRange(buffer_.backwardDeletionRange());
}

void TextField::deleteRange(TextRange range) {
    // An empty range means the caret is at the edge of the text, so the delegate hears nothing of
    // a key that deletes nothing.
    if (range.length == 0) return;
    if (auto d = delegate_.lock(); d && !d->shouldChangeCharacters(*this, range, "")) return;
    applyChange(range, u"");
}

void TextField::editingKey(EditingKey key) {
    if (!editing_) return;
    setMarkedText("");
    // Forward deletion changes text and so takes the path that asks the delegate; the other keys
    // only move the caret.
    if (key == EditingKey::DeleteForward) return deleteRange(buffer_.forwardDeletionRange());
    setSelectedRange(buffer_.caretAfter(key));
}

// A password never leaves its field.
std::string TextField::selectedText() const { return secure_ ? std::string() : buffer_.selectedUtf8(); }

void TextField::selectAll() {
    if (editing_) setSelectedRange({0, buffer_.length()});
}

void TextField::setMarkedText(const std::string& utf8) {
    // Composing text is taken only while editing, but an empty string gets through at any time, so
    // leftover text can be removed.
    if (marked_ == utf8 || (!editing_ && !utf8.empty())) return;
    marked_ = utf8;
    setNeedsDisplay();
}

// Asks textFieldShouldClear, not shouldChangeCharacters. A field without focus must gain it first,
// and a refusal there leaves the text alone. The range is read after that step because taking
// focus may already have emptied the buffer.
bool TextField::clearPressed() {
    if (auto d = delegate_.lock(); d && !d->textFieldShouldClear(*this)) return false;
    if (!editing_ && !becomeFirstResponder()) return false;
    applyChange({0, buffer_.length()}, u"");
    return true;
}

void TextField::touchesEnded(const TouchSet& touches) {
    if (!isEnabled() || touches.empty()) return Control::touchesEnded(touches);
    gfx::Point p = touches.front()->locationInView(this);
    bool inside = pointInside(p);
    // Growing the 19-point button by 5 on each side gives a 29 by 29 target. Both hits are worked
    // out before the base class handles the touch, so anything that handling changes cannot alter
    // what was pressed.
    bool onClear = isClearButtonShown() && clearButtonRectForBounds(bounds()).insetBy(-5, -5).contains(p);
    Control::touchesEnded(touches);
    if (!inside) return;
    if (onClear)
        clearPressed();
    else
        becomeFirstResponder();
}

// Refuses a single tap recogniser that sits on another view, so the touch reaches touchesEnded and
// the field takes focus. Recognisers on the field itself, double taps and other gestures go ahead,
// and a disabled field blocks none.
bool TextField::gestureRecognizerShouldBegin(GestureRecognizer& g) {
    if (g.view() == this || !isEnabled()) return true;
    auto* tap = dynamic_cast<TapGestureRecognizer*>(&g);
    return !(tap && tap->numberOfTapsRequired() == 1);
}

// ---- geometry ---------------------------------------------------------------------

gfx::Rect TextField::leftViewRectForBounds(const gfx::Rect& b) const {
    if (!leftView_) return {};
    gfx::Size s = leftView_->bounds().size;
    return {b.minX(), b.midY() - s.height / 2, s.width, s.height};
}

gfx::Rect TextField::rightViewRectForBounds(const gfx::Rect& b) const {
    if (!rightView_) return {};
    gfx::Size s = rightView_->bounds().size;
    return {b.maxX() - s.width, b.midY() - s.height / 2, s.width, s.height};
}

// In bounds 200 wide and 30 high, the right edge is 200 - 6 = 194, so the button starts at x 175
// and y 5.5. A visible right view 20 wide moves it left to 155.
gfx::Rect TextField::clearButtonRectForBounds(const gfx::Rect& b) const {
    double right = b.maxX() - kClearButtonMargin;
    if (rightView_ && shows(rightMode_)) right -= rightView_->bounds().width();
    return {right - kClearButtonSize, b.midY() - kClearButtonSize / 2, kClearButtonSize, kClearButtonSize};
}

// Each visible part pushes an edge inwards, and max or min keeps the tighter limit. With a border,
// bounds 200 wide give 7 to 193; a 20-wide left view moves the left edge to 20, and a clear button
// at 175 moves the right edge to 173. The width stops at 0 when the parts leave no room.
gfx::Rect TextField::textRectForBounds(const gfx::Rect& b) const {
    double pad = borderStyle_ == TextBorderStyle::None ? 0 : 7;
    double left = b.minX() + pad, right = b.maxX() - pad;
    if (leftView_ && shows(leftMode_)) left = std::max(left, leftViewRectForBounds(b).maxX());
    if (rightView_ && shows(rightMode_)) right = std::min(right, rightViewRectForBounds(b).minX());
    if (isClearButtonShown()) right = std::min(right, clearButtonRectForBounds(b).minX() - 2);
    return {left, b.minY(), std::max(0.0, right - left), b.height()};
}

// The proposed size is ignored. The 14 is the 7 of padding that textRectForBounds takes on each
// side, and the result is rounded up so that a fractional text width is not clipped.
gfx::Size TextField::sizeThatFits(gfx::Size) const {
    double pad = borderStyle_ == TextBorderStyle::None ? 0 : 14;
    double w = gfx::TextLayout::lineSize(buffer_.text().empty() ? placeholder_ : text(), font_).width + pad;
    if (leftView_ && shows(leftMode_)) w += leftView_->bounds().width();
    if (rightView_ && shows(rightMode_)) w += rightView_->bounds().width();
    double h = font_.lineHeight() + (borderStyle_ == TextBorderStyle::RoundedRect ? 10 : 4);
    return {std::ceil(w), std::ceil(h)};
}

// Hidden views get a frame too, so they are already in place when their mode shows them.
void TextField::layoutSubviews() {
    if (leftView_) {
        leftView_->setHidden(!shows(leftMode_));
        leftView_->setFrame(leftViewRectForBounds(bounds()));
    }
    if (rightView_) {
        rightView_->setHidden(!shows(rightMode_));
        rightView_->setFrame(rightViewRectForBounds(bounds()));
    }
}

gfx::Rect TextField::textLine() const {
    gfx::Rect tr = textRectForBounds(bounds());
    double lh = font_.lineHeight();
    return {tr.minX(), tr.midY() - lh / 2, tr.width(), lh};
}

std::string TextField::shownText() const { return secure_ ? bullets(buffer_.text()) : text(); }

gfx::Rect TextField::caretRect() const {
    const gfx::Rect line = textLine();
    // The caret after the text before the selection's start.
    std::u16string before = buffer_.text().substr(0, buffer_.selection().location);
    std::string beforeShown = secure_ ? bullets(before) : base::Text::toUtf8(before);
    double x = line.minX() + (beforeShown.empty() ? 0 : gfx::TextLayout::lineSize(beforeShown, font_).width);
    if (!buffer_.text().empty() && alignment_ == gfx::TextAlignment::Center)
        x += (line.width() - gfx::TextLayout::lineSize(shownText(), font_).width) / 2;
    // Text wider than the line is clipped, so the caret is held at its right end instead of
    // leaving the field.
    x = std::min(x, line.maxX() - 1);
    return {x, line.minY(), 2, line.height()};
}

void TextField::draw(cairo_t* cr, const gfx::Rect&) {
    gfx::Rect b = bounds();
    switch (borderStyle_) {
        case TextBorderStyle::RoundedRect:
            // A stroke 1 wide is centred on its path, so the half-unit inset keeps it inside the
            // bounds and on whole pixels at scale 1.
            Painter::roundedRect(cr, b.insetBy(0.5, 0.5), 5);
            cairo_set_source_rgb(cr, 1, 1, 1);
            // Keeps the path, which the stroke below needs for the outline.
            cairo_fill_preserve(cr);
            cairo_set_source_rgb(cr, 0.8, 0.8, 0.8);
            cairo_set_line_width(cr, 1);
            cairo_stroke(cr);
            break;
        case TextBorderStyle::Line:
        case TextBorderStyle::Bezel:
            cairo_rectangle(cr, b.minX() + 0.5, b.minY() + 0.5, b.width() - 1, b.height() - 1);
            if (borderStyle_ == TextBorderStyle::Line)
                cairo_set_source_rgb(cr, 0, 0, 0);
            else
                cairo_set_source_rgb(cr, 0.6, 0.6, 0.6);
            cairo_set_line_width(cr, 1);
            cairo_stroke(cr);
            break;
        case TextBorderStyle::None:
            break;
    }
    const gfx::Rect line = textLine();
    const double lh = line.height();
    bool empty = buffer_.text().empty();
    // The placeholder steps aside while an input method's composing text shows.
    std::string shown = empty ? (marked_.empty() ? placeholder_ : "") : shownText();
    gfx::Color color = empty ? gfx::Color::white(0.7) : textColor_;
    if (!isEnabled()) color = color.withAlpha(color.alpha() * 0.5);
    if (!shown.empty())
        gfx::TextLayout::drawText(cr, shown, line, font_, color, alignment_, gfx::LineBreakMode::Clip, 1);
    if (editing_) {
        double x = caretRect().minX();
        if (size_t n = buffer_.selection().length; n > 0 && !empty) {
            // The selection, tinted over the text.
            std::u16string picked = buffer_.text().substr(buffer_.selection().location, n);
            double w = gfx::TextLayout::lineSize(secure_ ? bullets(picked) : base::Text::toUtf8(picked), font_).width;
            tintColor().withAlpha(0.25).setSource(cr);
            // The tint starts at the selection's start and is cut at the end of the line, like the
            // clipped text.
            cairo_rectangle(cr, x, line.minY(), std::min(w, line.maxX() - x), lh);
            cairo_fill(cr);
        }
        // Composing text is drawn from the caret position, and its width is added to x so that the
        // caret stands after it.
        x += Painter::drawMarkedText(cr, {x, line.minY()}, lh, marked_, font_, textColor_);
        tintColor().setSource(cr);
        cairo_rectangle(cr, x, line.minY(), 2, lh);
        cairo_fill(cr);
    }
    if (isClearButtonShown()) {
        gfx::Rect c = clearButtonRectForBounds(b);
        cairo_arc(cr, c.midX(), c.midY(), c.width() / 2, 0, 2 * M_PI);
        cairo_set_source_rgb(cr, 0.7, 0.7, 0.7);
        cairo_fill(cr);
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_set_line_width(cr, 1.5);
        // The cross reaches a fifth of the button's width from the centre each way: 19 / 5 = 3.8.
        double d = c.width() / 5;
        cairo_move_to(cr, c.midX() - d, c.midY() - d);
        cairo_line_to(cr, c.midX() + d, c.midY() + d);
        cairo_move_to(cr, c.midX() + d, c.midY() - d);
        cairo_line_to(cr, c.midX() - d, c.midY() + d);
        cairo_stroke(cr);
    }
}

}  // namespace ui
