// Keyboard: the on-screen keyboard. Text arrives through the first responder
// (Responder::insertText), from a desktop's real keyboard, TestDriver::type or a tap
// on one of its own labelled keys (letters with shift, a page of digits and signs,
// space, delete and return). It exists so screens see what they would on a phone:
// when a text input becomes first responder the keyboard "rises" (will-show now,
// did-show once its animation duration has passed on base::clock()), and when no
// text input holds the role it "falls" (will-hide, then did-hide). Each notification carries, in userInfo, the
// begin and end frames in screen coordinates ({"x","y","width","height"}), the
// animation duration in seconds and the animation curve.
//
// Each text input that takes the keyboard opens it on the page its keyboard type
// asks for: the digits and signs for a type of numbers, the letters for any other.
//
// The frame is the bottom of the key window (320 x 568 when there is none): the
// keyboard height (216 by default) plus the first responder's input accessory view.
//
// A desktop has a keyboard of its own. Once one of its keys types, the keys slide
// away and only the accessory view stays, as on a tablet with a keyboard attached:
// the move is announced as a will-show / did-show whose end frame holds the
// accessory alone (a zero height without one), so screens lay out as for a shorter
// keyboard and keep their editing. A touch in a text input brings the keys back.
// Pinned (a setting), the keys stay whatever types.
//
// The desktop's window takes text only while a text input has the focus, and types
// into a password or a field of digits without its input method: a listener hears
// every change of the first responder and of the way it takes text
// (Responder::textEntry).
//
// One per process (shared()); main thread only.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/JsonFwd.h"
#include "platform/graphics/Geometry.h"
#include "platform/ui/TextInputTraits.h"

typedef struct _cairo cairo_t;

namespace ui {

class Responder;

inline constexpr const char* kKeyboardWillShowNotification = "KeyboardWillShowNotification";
inline constexpr const char* kKeyboardDidShowNotification = "KeyboardDidShowNotification";
inline constexpr const char* kKeyboardWillHideNotification = "KeyboardWillHideNotification";
inline constexpr const char* kKeyboardDidHideNotification = "KeyboardDidHideNotification";
inline constexpr const char* kKeyboardFrameBeginUserInfoKey = "KeyboardFrameBeginUserInfoKey";
inline constexpr const char* kKeyboardFrameEndUserInfoKey = "KeyboardFrameEndUserInfoKey";
inline constexpr const char* kKeyboardAnimationDurationUserInfoKey = "KeyboardAnimationDurationUserInfoKey";
inline constexpr const char* kKeyboardAnimationCurveUserInfoKey = "KeyboardAnimationCurveUserInfoKey";

class Keyboard {
public:
    static Keyboard& shared();

    // Whether a text input holds the keyboard (its keys may have slid away).
    bool isVisible() const { return visible_; }
    // Whether the keys are on the screen.
    bool showsKeys() const { return visible_ && !hardwareTyping_; }
    // The keyboard's frame in screen coordinates while shown (where it would be when
    // hidden: just below the screen); without its keys, the accessory view's alone.
    gfx::Rect frame() const;
    double height() const { return height_; }
    void setHeight(double height) { height_ = height; }
    double animationDuration() const { return duration_; }
    void setAnimationDuration(double seconds) { duration_ = seconds; }
    int animationCurve() const { return curve_; }
    void setAnimationCurve(int curve) { curve_ = curve; }

    // Where the keys are while shown: the frame below any input accessory view.
    gfx::Rect keysFrame() const;
    // Draws the labelled keys into keysFrame() (window coordinates).
    void drawKeys(cairo_t* cr) const;
    // The label of the key under a point of keysFrame(), "" for none. A tap types
    // the key into the first responder (or shifts, switches page, deletes).
    std::string keyAt(gfx::Point p) const;
    void tapKey(gfx::Point p);
    // The keys of the page shown now, with their frames (none without keys).
    struct Key {
        std::string label;
        gfx::Rect frame;
    };
    std::vector<Key> keys() const;

    // Called by Responder when the first responder changes (null: none).
    void firstResponderChanged(Responder* responder);
    // Told at once of each change of the first responder (null: none) and of
    // textEntryChanged; one listener (the desktop's window), none to stop.
    using TextEntryListener = std::function<void(Responder*)>;
    void setTextEntryListener(TextEntryListener listener) { textEntryListener_ = std::move(listener); }
    // The first responder `responder` now takes text another way (a password shown
    // in clear, another keyboard type); nothing when it is not first responder.
    void textEntryChanged(const Responder& responder);

    // A key of the desktop's own keyboard typed: the keys slide away (not while pinned).
    void hardwareKeyTyped();
    // A touch landed in a text input: the keys come back.
    void textInputTouched();
    bool isPinned() const { return pinned_; }
    void setPinned(bool pinned);

    // Reading a notification's userInfo: the end frame, or nullopt when absent or
    // not a frame.
    static std::optional<gfx::Rect> endFrame(const base::Json& userInfo);
    static std::optional<gfx::Rect> rectFromJson(const base::Json& value);
    static base::Json rectToJson(const gfx::Rect& r);

    // Back to hidden, without notifications (tests).
    void reset();

private:
    Keyboard() = default;
    gfx::Rect frameFor(bool shown) const;
    void post(const char* name, const gfx::Rect& begin, const gfx::Rect& end);
    // Will-show now and did-show after the animation, from `begin` to frame().
    void announceShown(const gfx::Rect& begin);
    void setHardwareTyping(bool on);

    bool visible_ = false;
    double height_ = 216;
    double accessoryHeight_ = 0;
    double duration_ = 0.25;
    int curve_ = 7;
    unsigned generation_ = 0;
    bool shifted_ = false;
    bool digits_ = false;
    bool hardwareTyping_ = false;
    bool pinned_ = false;
    TextEntryListener textEntryListener_;
};

}  // namespace ui
