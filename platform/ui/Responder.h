// Responder: the base of everything that takes touches, text input or the first-
// responder role (views, and view controllers through View::setNextResponder).
//
// The first responder is process-wide (there is one keyboard): at most one responder
// holds it. A responder that becomes or stops being first responder tells the
// keyboard stand-in (Keyboard), which posts its will-show / will-hide notifications
// when a text input gains or loses the role.
//
// Main thread only.
#pragma once

#include <filesystem>

#include <memory>
#include <string>
#include <vector>

#include "platform/graphics/Geometry.h"
#include "platform/ui/TextInputTraits.h"

namespace ui {

class Touch;
class View;

// Keys of a desktop keyboard that move the caret or delete inside a text input.
enum class EditingKey { Left, Right, Home, End, DeleteForward };
// A desktop keyboard's arrows, for responders that turn by them (a picker's wheels).
enum class ArrowKey { Left, Right, Up, Down };
using TouchSet = std::vector<std::shared_ptr<Touch>>;

class Responder {
public:
    Responder() = default;
    Responder(const Responder&) = delete;
    Responder& operator=(const Responder&) = delete;
    virtual ~Responder();

    // The next responder in the chain: a view's superview, or the controller that
    // owns a view (set by the controller), or nothing.
    virtual Responder* nextResponder() const { return nullptr; }

    virtual bool canBecomeFirstResponder() const { return false; }
    // Takes the role: the current holder is asked to resign first (and may refuse).
    virtual bool becomeFirstResponder();
    virtual bool canResignFirstResponder() const { return true; }
    virtual bool resignFirstResponder();
    bool isFirstResponder() const { return current_ == this; }
    static Responder* currentFirstResponder() { return current_; }

    // Whether the responder answers an edit-menu action ("copy:", "paste:",
    // "select:", "selectAll:", "cut:", "delete:", or an application action name).
    virtual bool canPerformAction(const std::string& action, const void* sender) const;

    // Touches: the defaults pass them up the responder chain.
    virtual void touchesBegan(const TouchSet& touches);
    virtual void touchesMoved(const TouchSet& touches);
    virtual void touchesEnded(const TouchSet& touches);
    virtual void touchesCancelled(const TouchSet& touches);

    // Text input (keyboard stand-in and TestDriver::type). Text is UTF-8; "\n" is the
    // return key. Responders that are not text inputs ignore these.
    virtual bool isTextInput() const { return false; }
    virtual void insertText(const std::string& /*utf8*/) {}
    // A new line typed as text (a desktop's shift + return), never the return key;
    // where the input holds one line, the return key.
    virtual void insertLineBreak() { insertText("\n"); }
    virtual void deleteBackward() {}
    virtual bool hasText() const { return false; }
    // A desktop keyboard's caret and delete keys; the selected text, for copying
    // ("" when nothing is selected or the text must not leave the input); selecting
    // everything.
    virtual void editingKey(EditingKey /*key*/) {}
    virtual std::string selectedText() const { return {}; }
    virtual void selectAll() {}
    // An input method's composing text, shown underlined at the caret until it is
    // committed through insertText; "" takes it away.
    virtual void setMarkedText(const std::string& /*utf8*/) {}
    virtual const std::string& markedText() const;
    // Where composing starts: the caret at the selection's start, in the responder's
    // own (bounds) coordinates; empty when it has none. An input method opens its
    // candidate list beside it.
    virtual gfx::Rect caretRect() const { return {}; }

    // The keys a text input wants: the keyboard opens on their page.
    virtual KeyboardType keyboardType() const { return KeyboardType::Default; }
    // How a desktop's keyboard types into it: none for a responder that is no text
    // input, plainly for one of digits, else through the input method.
    virtual TextEntry textEntry() const;
    // Shown above the keyboard while this responder is first responder.
    virtual std::shared_ptr<View> inputAccessoryView() const { return nullptr; }

    // The desktop's mouse wheel turned over the responder (`at` in its own
    // coordinates, `notches` positive away from the user) and its arrow keys while it
    // is in front, for a responder that turns by them, as a picker's wheels do: true
    // when it took them. Text inputs take the arrows through editingKey.
    virtual bool wheelTurned(gfx::Point /*at*/, double /*notches*/) { return false; }
    virtual bool arrowKey(ArrowKey /*key*/) { return false; }

    // What lies on top closes here as its own cancel button or closing tap would, and
    // the answer is true: an overlay view laid over a screen for a while (an alert, a
    // sheet, a menu, a picture viewer, a pop-up, a bar with its dim), a board a screen
    // has open, or a screen whose way out is a cancel and no back (it does what its
    // cancel does). An overlay that must be answered (an alert with no cancel) also
    // answers true and stays. Everything else answers false. A desktop's escape key
    // asks the shown views from the top-most down, then the screen in front and its
    // containers, before it does what the back button does.
    virtual bool closeOverlay() { return false; }

    // A file the desktop dropped on the window while this screen is in front: true
    // when the screen took it. Screens that take none answer false.
    virtual bool fileDropped(const std::filesystem::path& /*file*/) { return false; }

protected:
    // Hooks around a change of the role, after the change was made.
    virtual void didBecomeFirstResponder() {}
    virtual void didResignFirstResponder() {}

private:
    static Responder* current_;
};

}  // namespace ui
