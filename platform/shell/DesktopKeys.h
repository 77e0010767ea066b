// DesktopKeys: what the keys of a desktop's keyboard do in the application, the same
// for the desktop window and for a tour's `key` step.
//
// - Escape closes the top-most overlay that is shown (an alert, a sheet, a menu, a
//   picture viewer, a pop-up, a bar with its dim: Responder::closeOverlay of the
//   views); else ends the editing of a text input, and that is all when the editing
//   showed more than a caret (the on-screen keys up, a composition, a selection);
//   else lets the screen in front, then
//   its containers, close what it has open (a board) or cancel where it has no back
//   (Responder::closeOverlay of the screens); else does exactly what the visible back
//   button does (the left button of the navigation bar in front, on a screen that has
//   one to go back to); else nothing.
// - Return answers the top alert with its default button, else is the first
//   responder's return key (a chat's input sends); shift + return types a new line
//   where the input holds several (Responder::insertLineBreak).
// - Tab moves to the next text input shown (top to bottom, then left to right).
// - The arrows go to whichever is in front, the first responder's text or a view
//   that turns by them (a picker's wheels: up and down turn, left and right choose
//   the wheel), the top-most of those shown.
// - Backspace, Delete, Home and End edit the first responder's text; ctrl + A, C, X
//   and V select all, copy, cut and paste through the pasteboard.
//
// A key pressed also tells the on-screen keyboard that a keyboard of the desktop's
// own is typing (its keys slide away). Main thread only.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace shell {

// Keys the application acts on; NewLine is shift + return; Copy, Cut, Paste and
// SelectAll are ctrl + C, X, V, A.
enum class Key {
    Backspace,
    Return,
    NewLine,
    Escape,
    Tab,
    Left,
    Right,
    Up,
    Down,
    Home,
    End,
    Delete,
    Copy,
    Cut,
    Paste,
    SelectAll
};

class DesktopKeys {
public:
    // A key by its name: "Escape", "Return", "shift+Return", "Tab", "BackSpace", "Delete", "Left",
    // "Right", "Up", "Down", "Home", "End", "ctrl+a", "ctrl+c", "ctrl+x", "ctrl+v";
    // nullopt for any other.
    static std::optional<Key> named(std::string_view name);
    // The names named() knows, for messages.
    static const char* knownNames();

    // Acts on the key; false when nothing took it.
    static bool press(Key key);
    // A file dropped on the window goes to the screen in front; false when it did not
    // take it (nothing else happens then).
    static bool dropFile(const std::filesystem::path& file);
};

}  // namespace shell
