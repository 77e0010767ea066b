#include "platform/ui/TextView.h"

#include <algorithm>
#include <cmath>

#include "platform/base/NotificationCenter.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Painter.h"
#include "platform/ui/Touch.h"

namespace ui {

TextView::TextView() { setClipsToBounds(true); }
TextView::TextView(const gfx::Rect& frame) : View(frame) { setClipsToBounds(true); }

void TextView::changed() {
    layout_.reset();
    setNeedsDisplay();
}

void TextView::setText(const std::string& text) {
    buffer_.setText(base::Text::toUtf16(text));
    changed();
}

void TextView::setFont(const gfx::Font& f) {
    font_ = f;
    changed();
}
void TextView::setTextColor(const gfx::Color& c) {
    textColor_ = c;
    setNeedsDisplay();
}
void TextView::setTextAlignment(gfx::TextAlignment a) {
    alignment_ = a;
    changed();
}
void TextView::setTextContainerInset(gfx::EdgeInsets e) {
    containerInset_ = e;
    changed();
}

void TextView::setEditable(bool e) {
    editable_ = e;
    if (!e && isFirstResponder()) resignFirstResponder();
}

void TextView::setSelectedRange(TextRange r) {
    TextRange before = buffer_.selection();
    buffer_.setSelection(r);
    setNeedsDisplay();
    if (buffer_.selection() != before)
        if (auto d = delegate_.lock()) d->textViewDidChangeSelection(*this);
}

void TextView::boundsSizeDidChange(gfx::Size oldSize) {
    View::boundsSizeDidChange(oldSize);
    if (oldSize.width != bounds().width()) layout_.reset();
    // A view that grows keeps no offset past the end of its text: text scrolled up
    // while the view was shorter comes back down into the larger view.
    const gfx::Rect b = bounds();
    const double limit = std::max(0.0, contentSize().height + contentInset_.bottom - b.height());
    if (b.minY() > limit) setContentOffset({b.minX(), limit});
}

double TextView::layoutWidth(double viewWidth) const {
    return std::max(1.0, viewWidth - containerInset_.left - containerInset_.right - 2 * kLineFragmentPadding);
}

const gfx::TextLayout& TextView::layout() const {
    double w = layoutWidth(bounds().width());
    if (!layout_ || layoutWidth_ != w) {
        layout_ = std::make_unique<gfx::TextLayout>(text(), font_, w, 0, gfx::LineBreakMode::WordWrap, alignment_);
        layoutWidth_ = w;
    }
    return *layout_;
}

gfx::Size TextView::contentSize() const {
    double h = buffer_.text().empty() ? 0 : layout().size().height;
    h = std::max(h, font_.lineHeight());
    return {bounds().width(), std::ceil(containerInset_.top + h + containerInset_.bottom)};
}

gfx::Size TextView::sizeThatFits(gfx::Size size) const {
    double w = size.width > 0 ? size.width : bounds().width();
    double h = font_.lineHeight();
    if (!buffer_.text().empty()) {
        gfx::TextLayout l(text(), font_, layoutWidth(w), 0, gfx::LineBreakMode::WordWrap, alignment_);
        h = std::max(h, l.size().height);
    }
    return {w, std::ceil(containerInset_.top + h + containerInset_.bottom)};
}

void TextView::setContentOffset(gfx::Point offset, bool) {
    gfx::Rect b = bounds();
    b.origin = offset;
    setBounds(b);
}

gfx::Rect TextView::caretRectForPosition(size_t index) const {
    double x0 = containerInset_.left + kLineFragmentPadding, y0 = containerInset_.top;
    if (buffer_.text().empty()) return {x0, y0, 2, font_.lineHeight()};
    gfx::Rect r = layout().caretRect(std::min(index, buffer_.length()));
    return {x0 + r.minX(), y0 + r.minY(), 2, r.height()};
}

size_t TextView::closestPositionToPoint(gfx::Point p) const {
    if (buffer_.text().empty()) return 0;
    return layout().caretIndexAt({p.x - containerInset_.left - kLineFragmentPadding, p.y - containerInset_.top});
}

void TextView::scrollRangeToVisible(TextRange range) {
    if (!scrollEnabled_) return;
    gfx::Rect caret = caretRectForPosition(range.end());
    gfx::Rect b = bounds();
    double y = b.minY();
    if (caret.maxY() + containerInset_.bottom > b.maxY()) y = caret.maxY() + containerInset_.bottom - b.height();
    if (caret.minY() < y) y = std::max(0.0, caret.minY() - containerInset_.top);
    setContentOffset({b.minX(), y});
}

// ---- first responder --------------------------------------------------------------

bool TextView::becomeFirstResponder() {
    if (isFirstResponder()) return true;
    if (!canBecomeFirstResponder()) return false;
    if (auto d = delegate_.lock(); d && !d->textViewShouldBeginEditing(*this)) return false;
    return Responder::becomeFirstResponder();
}

bool TextView::resignFirstResponder() {
    if (!isFirstResponder()) return true;
    if (auto d = delegate_.lock(); d && !d->textViewShouldEndEditing(*this)) return false;
    return Responder::resignFirstResponder();
}

void TextView::post(const char* name) {
    std::shared_ptr<void> self = weak_from_this().lock();
    base::NotificationCenter::shared().post(name, self);
}

void TextView::didBecomeFirstResponder() {
    editing_ = true;
    setNeedsDisplay();
    if (auto d = delegate_.lock()) d->textViewDidBeginEditing(*this);
    post(kTextViewTextDidBeginEditingNotification);
}

void TextView::didResignFirstResponder() {
    editing_ = false;
    marked_.clear();
    setNeedsDisplay();
    if (auto d = delegate_.lock()) d->textViewDidEndEditing(*this);
    post(kTextViewTextDidEndEditingNotification);
}

// ---- editing ----------------------------------------------------------------------

void TextView::insertText(const std::string& utf8) {
    if (!editing_ || utf8.empty()) return;
    setMarkedText("");
    // A return key that is only enabled with text does nothing in an empty view.
    if (utf8 == "\n" && autoReturn_ && !hasText()) return;
    TextRange range = buffer_.selection();
    auto d = delegate_.lock();
    if (d && !d->shouldChangeTextInRange(*this, range, utf8)) return;
    buffer_.replace(range, base::Text::toUtf16(utf8));
    changed();
    if (d) d->textViewDidChangeSelection(*this);
    if (d) d->textViewDidChange(*this);
    post(kTextViewTextDidChangeNotification);
}

void TextView::deleteBackward() {
    if (!editing_) return;
    setMarkedText("");
    deleteRange(buffer_.backwardDeletionRange());
}

void TextView::editingKey(EditingKey key) {
    if (!editing_) return;
    setMarkedText("");
    if (key == EditingKey::DeleteForward) return deleteRange(buffer_.forwardDeletionRange());
    setSelectedRange(buffer_.caretAfter(key));
}

std::string TextView::selectedText() const { return selectable_ ? buffer_.selectedUtf8() : std::string(); }

void TextView::selectAll() {
    if (editing_ || selectable_) setSelectedRange({0, buffer_.length()});
}

void TextView::setMarkedText(const std::string& utf8) {
    if (marked_ == utf8 || (!editing_ && !utf8.empty())) return;
    marked_ = utf8;
    setNeedsDisplay();
}

void TextView::deleteRange(TextRange range) {
    if (range.length == 0) return;
    auto d = delegate_.lock();
    if (d && !d->shouldChangeTextInRange(*this, range, "")) return;
    buffer_.replace(range, u"");
    changed();
    if (d) d->textViewDidChangeSelection(*this);
    if (d) d->textViewDidChange(*this);
    post(kTextViewTextDidChangeNotification);
}

bool TextView::canPerformAction(const std::string& action, const void*) const {
    if (action == "select:" || action == "selectAll:") return selectable_ && hasText();
    if (action == "copy:") return selectable_ && buffer_.selection().length > 0;
    if (action == "cut:" || action == "delete:") return editable_ && buffer_.selection().length > 0;
    if (action == "paste:") return editable_;
    return false;
}

void TextView::touchesEnded(const TouchSet& touches) {
    if (touches.empty()) return;
    gfx::Point p = touches.front()->locationInView(this);
    if (!pointInside(p)) return;
    if (editable_) {
        if (!becomeFirstResponder()) return;
        setSelectedRange({closestPositionToPoint(p), 0});
    }
}

bool TextView::gestureRecognizerShouldBegin(GestureRecognizer& g) {
    if (g.view() == this || !editable_) return true;
    auto* tap = dynamic_cast<TapGestureRecognizer*>(&g);
    return !(tap && tap->numberOfTapsRequired() == 1);
}

// ---- drawing ----------------------------------------------------------------------

void TextView::draw(cairo_t* cr, const gfx::Rect&) {
    gfx::Point origin{containerInset_.left + kLineFragmentPadding, containerInset_.top};
    if (!buffer_.text().empty()) layout().draw(cr, origin, textColor_);
    if (editing_) {
        gfx::Rect c = caretRectForPosition(buffer_.selection().location);
        c.origin.x += Painter::drawMarkedText(cr, c.origin, c.height(), marked_, font_, textColor_);
        tintColor().setSource(cr);
        cairo_rectangle(cr, c.minX(), c.minY(), c.width(), c.height());
        cairo_fill(cr);
    }
}

}  // namespace ui
