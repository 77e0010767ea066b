#include "platform/ui/Responder.h"

#include "platform/ui/Keyboard.h"

namespace ui {

const std::string& Responder::markedText() const {
    static const std::string none;
    return none;
}

TextEntry Responder::textEntry() const {
    if (!isTextInput()) return TextEntry::None;
    return takesDigitsOnly(keyboardType()) ? TextEntry::Plain : TextEntry::Composed;
}

Responder* Responder::current_ = nullptr;

namespace {
// True while one responder hands the role straight to another, so the keyboard
// sees one change (stay up) rather than a hide followed by a show.
bool switching = false;
}  // namespace

Responder::~Responder() {
    if (current_ == this) {
        current_ = nullptr;
        Keyboard::shared().firstResponderChanged(nullptr);
    }
}

bool Responder::becomeFirstResponder() {
    if (current_ == this) return true;
    if (!canBecomeFirstResponder()) return false;
    if (Responder* old = current_) {
        switching = true;
        bool resigned = old->resignFirstResponder();
        switching = false;
        // A responder that refuses keeps the role; so does one whose resign hook
        // handed the role elsewhere.
        if (!resigned || current_ != nullptr) return false;
    }
    current_ = this;
    didBecomeFirstResponder();
    if (current_ == this) Keyboard::shared().firstResponderChanged(this);
    return current_ == this;
}

bool Responder::resignFirstResponder() {
    if (current_ != this) return true;
    if (!canResignFirstResponder()) return false;
    current_ = nullptr;
    didResignFirstResponder();
    if (!switching && current_ == nullptr) Keyboard::shared().firstResponderChanged(nullptr);
    return true;
}

bool Responder::canPerformAction(const std::string&, const void*) const { return false; }

void Responder::touchesBegan(const TouchSet& t) {
    if (Responder* n = nextResponder()) n->touchesBegan(t);
}
void Responder::touchesMoved(const TouchSet& t) {
    if (Responder* n = nextResponder()) n->touchesMoved(t);
}
void Responder::touchesEnded(const TouchSet& t) {
    if (Responder* n = nextResponder()) n->touchesEnded(t);
}
void Responder::touchesCancelled(const TouchSet& t) {
    if (Responder* n = nextResponder()) n->touchesCancelled(t);
}

}  // namespace ui
