// SdlWindow: the desktop window that shows the rendered phone screen and turns the
// mouse and keyboard into touches and text input. The window can be resized and
// maximised: the screen then fills it at the largest scale it holds, centred, with
// black around it (WindowScale's placement), and the caller draws it anew at that
// scale. Owned by the shell's main entry; main thread only (SDL's video calls must
// stay on the thread that opened it).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/Result.h"
#include "platform/graphics/Geometry.h"
#include "platform/shell/DesktopKeys.h"
#include "platform/shell/WindowScale.h"

namespace shell {

struct HeldKey;

class SdlWindow {
public:
    enum class TouchPhase { Began, Moved, Ended };
    using Key = shell::Key;

    struct Callbacks {
        // Positions are in screen points (the window's pixels, less the black border,
        // divided by its scale).
        std::function<void(TouchPhase, double x, double y)> touch;
        // The right button: a view's long-press menu at once.
        std::function<void(double x, double y)> secondaryClick;
        std::function<void(const std::string& utf8)> text;
        std::function<void(Key)> key;
        // An input method's composing text ("" when composing ends).
        std::function<void(const std::string& utf8)> preedit;
        // The plain mouse wheel over a point: notches turned (positive: away from the
        // user, or to the right).
        std::function<void(double x, double y, double dx, double dy)> scroll;
        // Ctrl + mouse wheel: notches turned at the pointer (positive away from the
        // user); pinchEnd when ctrl is let go.
        std::function<void(double x, double y, double notches)> pinch;
        std::function<void()> pinchEnd;
        // The window's size (and so its scale) changed: draw again.
        std::function<void()> resized;
        // The window got (true) or lost (false) the keyboard focus.
        std::function<void(bool)> focus;
        // The window's close was asked (its close button, ctrl + Q, ctrl + W, the
        // desktop's quit): false keeps it open (the application asks first). None: it
        // closes.
        std::function<bool()> closing;
        // The window was closed (its close button, ctrl + Q, ctrl + W) or the
        // application asked to end.
        std::function<void()> quit;
        // A file dragged from the desktop and dropped on the window (its path).
        std::function<void(const std::string& path)> drop;
    };

    // Opens a window of widthPoints x heightPoints shown at `scale` window pixels per
    // point, lowered to the largest that fits the display's usable area when it does
    // not (one line on standard error says so); without one, at the scale that fits
    // it (window_scale::fitting). Fails with the reason when there is no usable display.
    static base::Result<std::unique_ptr<SdlWindow>> open(const std::string& title, int widthPoints, int heightPoints,
                                                         std::optional<double> scale, Callbacks callbacks);
    ~SdlWindow();

    // Shows one frame: 32-bit premultiplied ARGB pixels, native endian (cairo's
    // CAIRO_FORMAT_ARGB32), best drawn at pictureRect()'s size; it fills that
    // rectangle of the window, black around it.
    void present(const uint8_t* pixels, int width, int height, int stride);

    // The system clipboard's text (nullopt when it holds none), and setting it.
    static std::optional<std::string> clipboardText();
    // Ends a pumpEvents that waits, from any thread (an event that means nothing else).
    static void wake();
    static void setClipboardText(const std::string& utf8);

    // Sets the window's icon from premultiplied ARGB pixels laid out as for present().
    void setIcon(const uint8_t* pixels, int width, int height, int stride);
    void setTitle(const std::string& title);
    // Shows the window if it was minimised and brings it to the front.
    void raise();
    // Tells the input method where the caret is (a rectangle of screen points), so
    // its candidate list opens beside it.
    void setTextInputRect(const gfx::Rect& points);

    // How typing reaches the application now. Off: no text at all, nor any
    // composing (no text input has the focus). Composed: the input method takes the
    // keys and may compose; what it composes comes as preedit, what it commits as
    // text, each once. Plain: the input method is off, and each key pressed without
    // ctrl, alt or the logo key types its character on the keyboard's layout (shift
    // and caps lock as they stand) as text; nothing is ever composed. A change
    // cancels any composition under way. `caret` (screen points), where given, is
    // told to the input method first. Starts Off.
    enum class TextEntry { Off, Composed, Plain };
    void setTextEntry(TextEntry entry, std::optional<gfx::Rect> caret = std::nullopt);
    TextEntry textEntry() const { return entry_; }

    // Handles every pending event, waiting up to timeoutMs for the first one.
    // Returns false once the window was closed.
    bool pumpEvents(int timeoutMs);

    // The window's own id, for tests that send it synthetic events.
    uint32_t windowId() const;
    // Window pixels per point, now.
    double scale() const { return placement_.scale; }
    // The window's size in pixels, and where in it the screen is drawn.
    int pixelWidth() const { return pixelWidth_; }
    int pixelHeight() const { return pixelHeight_; }
    const gfx::Rect& pictureRect() const { return placement_.picture; }
    // Reads back what is on screen (ARGB8888 rows), for the display test.
    bool readPixels(std::vector<uint32_t>& out) const;
    // How often the window took up the input method: once as it starts, and again at
    // each restart of the method (IbusAddressWatch.h).
    int inputMethodStarts() const { return inputMethodStarts_; }
    // Whether the input method has been told it has the focus (the window's, with a
    // text input that composes): the keys pressed from now on go to it.
    bool inputMethodHasFocus() const;

    SdlWindow(const SdlWindow&) = delete;
    SdlWindow& operator=(const SdlWindow&) = delete;

private:
    SdlWindow() = default;
    void handle(const void* event);
    // The parts of handle, one for each kind of event (each takes an SDL_Event).
    void handleWindowEvent(const void* event);
    void handleMouse(const void* event);
    void handleText(const void* event);
    // A key pressed (an SDL_KEYDOWN): `typesItself`, the key is typed as it stands
    // (the input method gave it back), as under Plain entry.
    void keyDown(const void* event, bool typesItself);
    void keyUp(const void* event);
    // The window's close was asked: unless the closing callback keeps it open, the quit
    // callback, and pumpEvents answers false from now on.
    void close();
    // Takes the window's size in pixels and places the screen in it.
    void place(int width, int height);
    // The character a key pressed types under Plain entry ("" for none).
    std::string typedCharacter(const void* keysym) const;
    // Under SDL's own input method support (a method other than IBus), a method that
    // answered keys late: their raw text was sent as well (SDL passes a key on as
    // typed when the method does not answer within 300 ms), and the
    // method's composition, beginning at `at`, takes the keys all the same. The raw
    // text of those keys is taken back once; keys the method answered and passed on
    // stay.
    void takeBackRawKeys(uint32_t at);
    // Makes the window at (x, y) in pixels (or an SDL_WINDOWPOS_ value) at its size,
    // with its renderer: null, or what could not be made.
    const char* makeWindow(const std::string& title, int x, int y);
    // The window's own input method client (IbusInput.h), where IBus is the method.
    // Whether keys go to it now: it is ready and a text input composes.
    bool imeTakesKeys() const;
    // Connects anew to the method's present address (none: SDL's text input serves).
    void connectInputMethod();
    // Lets the client go: keys it held are typed as they stand, a composition ends.
    void dropInputMethod();
    // Tells the method whether it has the focus: the window's, with a text input that
    // composes.
    void followInputMethodFocus();
    // Takes what the method said since: answers, compositions, commits.
    void followInputMethod();
    // Handles the held keys the method answered, in her order, up to one it has not.
    void releaseHeld();
    // Handles a held key's events as typed (the method gave it back).
    void typeHeld(const HeldKey& held);
    // Types the first held key as it stands when the method has not answered it in time.
    void giveUpLateKeys();
    // The method speaks again while keys typed for want of its answer wait: their text
    // is taken back and they are held again, to be answered in order.
    void takeBackGivenUp();
    // The window system's key event (an XEvent): held for the method's answer where it
    // takes keys, or behind keys still held.
    void holdKey(const void* xevent);
    void showIcon();

    struct Impl;
    std::unique_ptr<Impl> impl_;
    Callbacks callbacks_;
    gfx::Size points_;
    window_scale::Placement placement_;
    int pixelWidth_ = 0, pixelHeight_ = 0;
    bool mouseDown_ = false;
    bool open_ = true;
    TextEntry entry_ = TextEntry::Off;
    bool composing_ = false;
    bool keyJustPressed_ = false;
    uint32_t keyPressedAt_ = 0;
    // When the window system's last key press reached SDL (its SDL_SYSWMEVENT), and
    // whether the last key came only after SDL gave up waiting for the input method.
    std::optional<uint32_t> keyArrivedAt_;
    bool keyUnanswered_ = false;
    std::string keyText_;  // what the last key types by itself ("" for none)
    // The texts keys just sent as typed, with the times of their keys, until anything
    // else comes from the keyboard, the mouse or the input method.
    struct RawKey {
        std::string text;
        uint32_t at;
        bool unanswered;
    };
    std::vector<RawKey> rawKeys_;
    // How often the window took up the input method (its start, and each restart).
    int inputMethodStarts_ = 0;
};

}  // namespace shell
