/*
 * The placeholder is shown as the view's real text, so text() returns it while usingPlaceholder_
 * is true. The view's own editing notifications drive the switch: the first real input strips the
 * placeholder and restores colour and autocorrection, and emptying the text brings it back. During
 * that state the caret is held at the start, so typed text lands in front of the placeholder.
 */
#include "frame/views/PHTextView.h"

#include "platform/base/RunLoop.h"
#include "platform/base/Text.h"

namespace frame {

PHTextView::PHTextView(const gfx::Rect& frame) : ui::TextView(frame) {
    originalCorrection_ = autocorrectionType();
    originalTextColor_ = textColor();
}

// Observing needs shared_from_this, which does not work inside a constructor. A view built without
// make() does not react to editing until observe() is called.
std::shared_ptr<PHTextView> PHTextView::make(const gfx::Rect& frame) {
    auto view = std::make_shared<PHTextView>(frame);
    view->observe();
    return view;
}

void PHTextView::observe() {
    // Only this view's own editing: another text view of the screen moves nothing here.
    auto& center = base::NotificationCenter::shared();
    std::weak_ptr<ui::View> weak = shared_from_this();
    auto on = [weak](void (PHTextView::*method)()) {
        return [weak, method](const base::Notification&) {
            if (auto self = std::static_pointer_cast<PHTextView>(weak.lock())) ((*self).*method)();
        };
    };
    tokens_.push_back(
        center.observe(ui::kTextViewTextDidBeginEditingNotification, this, on(&PHTextView::didBeginEditing)));
    tokens_.push_back(center.observe(ui::kTextViewTextDidEndEditingNotification, this, on(&PHTextView::didEndEditing)));
    tokens_.push_back(center.observe(ui::kTextViewTextDidChangeNotification, this, on(&PHTextView::textDidChange)));
}

void PHTextView::setPlaceholder(const std::string& text) {
    placeholder_ = text;
    // Text the user has entered is left alone; the new placeholder then waits until the view is
    // empty.
    if (usingPlaceholder_ || this->text().empty()) setupPlaceholder();
}

void PHTextView::setTextColor(const gfx::Color& c) {
    ui::TextView::setTextColor(c);
    // Remembered as the colour for real text. The placeholder code calls the base class setter
    // instead, so its own colour never ends up here.
    originalTextColor_ = c;
}

void PHTextView::setAutocorrectionType(ui::AutocorrectionType t) {
    ui::TextView::setAutocorrectionType(t);
    originalCorrection_ = t;
}

void PHTextView::setSelectedRange(ui::TextRange r) {
    ui::TextView::setSelectedRange(usingPlaceholder_ ? ui::TextRange{0, 0} : r);
}

bool PHTextView::canPerformAction(const std::string& action, const void* sender) const {
    // Pasting is the one action that makes sense here; others, such as copy, would act on the
    // placeholder as if it were input.
    if (usingPlaceholder_) return action == "paste:" && ui::TextView::canPerformAction(action, sender);
    return ui::TextView::canPerformAction(action, sender);
}

void PHTextView::didBeginEditing() {
    if (usingPlaceholder_) sendCursorToBeginning();
}

void PHTextView::didEndEditing() {
    if (text().empty()) setupPlaceholder();
}

void PHTextView::setupPlaceholder() {
    ui::TextView::setAutocorrectionType(ui::AutocorrectionType::No);
    usingPlaceholder_ = true;
    // Makes textDidChange ignore a change notification that setText may send, which would
    // otherwise be taken for user input.
    settingPlaceholder_ = true;
    setText(placeholder_);
    settingPlaceholder_ = false;
    ui::TextView::setTextColor(placeholderColor_);
    sendCursorToBeginning();
    lastText_ = placeholder_;
}

void PHTextView::textDidChange() {
    if (settingPlaceholder_) return;
    // The placeholder is still intact, so nothing was typed.
    if (usingPlaceholder_ && text() == lastText_) return;
    if (text().empty()) {
        setupPlaceholder();
        return;
    }
    if (usingPlaceholder_) {
        // Cleared before setText below, so that a nested change notification treats the remaining
        // text as ordinary input.
        usingPlaceholder_ = false;
        std::string now = text();
        const size_t at = placeholder_.empty() ? std::string::npos : now.find(placeholder_);
        if (at != std::string::npos) {
            // With the placeholder "Name", typing A at the start gives "AName"; the match at 1 is
            // erased and "A" remains.
            std::string rest = now.erase(at, placeholder_.size());
            ui::TextView::setTextColor(originalTextColor_);
            ui::TextView::setAutocorrectionType(originalCorrection_);
            // Pasting "Name" into that placeholder gives "NameName" and leaves "Name", now real
            // text, so the caret belongs after it.
            if (rest == placeholder_) sendCursorToEnd();
            if (rest.empty()) {
                setupPlaceholder();
                return;
            }
            setText(rest);
        }
    }
    lastText_ = text();
}

void PHTextView::sendCursorToBeginning() {
    std::weak_ptr<ui::View> weak = weak_from_this();
    // Delayed so that the caret moves after the current handler has returned; the view may be gone
    // by then, hence the weak pointer.
    base::RunLoop::main().postAfter(0.01, [weak] {
        if (auto self = std::static_pointer_cast<PHTextView>(weak.lock())) self->cursorToBeginning();
    });
}

void PHTextView::sendCursorToEnd() {
    std::weak_ptr<ui::View> weak = weak_from_this();
    base::RunLoop::main().postAfter(0.01, [weak] {
        if (auto self = std::static_pointer_cast<PHTextView>(weak.lock())) self->cursorToEnd();
    });
}

void PHTextView::cursorToBeginning() { setSelectedRange({0, 0}); }

// The position counts UTF-16 units, not bytes: "提交" is 2 units but 6 bytes in UTF-8.
void PHTextView::cursorToEnd() { setSelectedRange({textUtf16().size(), 0}); }

}  // namespace frame
