/*
 * Models an on-screen keyboard as one shared object that works out its frame and keys, draws them,
 * and turns taps into edits on the first responder. A change of first responder shows or hides it:
 * the window is told, a "will" notification goes out at once, and the "did" one follows on the
 * main run loop after the animation's duration. Drawing and hit testing both use keys(), so what
 * is seen is what is tapped. Typing on hardware keys shrinks it to its accessory view without
 * hiding it.
 */
#include "platform/ui/Keyboard.h"

#include <cairo.h>

#include <algorithm>
#include <cctype>

#include "platform/graphics/Color.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/TextLayout.h"

#include "platform/base/NotificationCenter.h"
#include "platform/base/RunLoop.h"
#include "platform/ui/Responder.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

namespace ui {

Keyboard& Keyboard::shared() {
    static Keyboard k;
    return k;
}

// A hidden keyboard keeps its height and sits just below the screen. On a 568 point screen with
// 216 points of keys and a 44 point accessory, the height is 260 and y is 308 when shown, 568 when
// hidden. Without a key window a 320 x 568 screen is assumed.
gfx::Rect Keyboard::frameFor(bool shown) const {
    gfx::Size screen{320, 568};
    if (Window* w = Window::keyWindow()) screen = w->bounds().size;
    double h = (hardwareTyping_ ? 0 : height_) + accessoryHeight_;
    return {0, shown ? screen.height - h : screen.height, screen.width, h};
}

gfx::Rect Keyboard::frame() const { return frameFor(visible_); }

gfx::Rect Keyboard::keysFrame() const {
    gfx::Rect k = frame();
    // The accessory view takes the top of the frame and the keys get the rest, which is zero
    // height while hardware typing is on.
    return {k.minX(), k.minY() + accessoryHeight_, k.width(), k.height() - accessoryHeight_};
}

namespace {

// The keys' own labels; every other label is a character typed as it reads.
constexpr const char* kShiftKey = "⇧";
constexpr const char* kDeleteKey = "删除";
constexpr const char* kDigitsKey = "123";
constexpr const char* kLettersKey = "ABC";
constexpr const char* kSpaceKey = "空格";
constexpr const char* kReturnKey = "换行";

// Splits a row of one-character keys written as one UTF-8 string.
std::vector<std::string> characters(std::string_view row) {
    std::vector<std::string> out;
    for (size_t i = 0; i < row.size();) {
        size_t n = 1;
        unsigned char c = static_cast<unsigned char>(row[i]);
        // The lead byte tells how many bytes the character has, so "删除" splits into two pieces of
        // three bytes. A character cut short at the end yields just the bytes left, as substr()
        // stops at the end.
        if (c >= 0xF0)
            n = 4;
        else if (c >= 0xE0)
            n = 3;
        else if (c >= 0xC0)
            n = 2;
        out.emplace_back(row.substr(i, n));
        i += n;
    }
    return out;
}

}  // namespace

std::vector<Keyboard::Key> Keyboard::keys() const {
    if (!showsKeys()) return {};
    const char* letterRows[] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
    const char* digitRows[] = {"1234567890", "-/:;()@\"&", ".,?!'#%+="};
    const char* const* rows = digits_ ? digitRows : letterRows;
    gfx::Rect area = keysFrame();
    // Four equal rows and ten units across: a 320 x 216 area gives rows of 54 and units of 32.
    double rowHeight = area.height() / 4, unit = area.width() / 10;
    std::vector<Key> out;
    auto add = [&](std::string label, double x, double row, double width) {
        out.push_back({std::move(label), {area.minX() + x, area.minY() + row * rowHeight, width, rowHeight}});
    };
    for (int row = 0; row < 3; ++row) {
        auto chars = characters(rows[row]);
        // The third row shares its width with shift and delete: its keys narrow to
        // fit between them, so no key lies over another on any page.
        double left = 0, right = area.width();
        if (row == 2) {
            const double side = unit * 1.5;
            if (!digits_) add(kShiftKey, 0, row, side);
            add(kDeleteKey, area.width() - side, row, side);
            left = side;
            right = area.width() - side;
        }
        // On a 320 point width the nine keys of the second row stay 32 wide and start at x = 16.
        // In the third row the sides take 48 each, leaving 224: seven letters fit at exactly 32,
        // while the nine signs of the digits page narrow to about 24.9.
        const double width = std::min(unit, (right - left) / std::max<size_t>(1, chars.size()));
        double x = left + (right - left - chars.size() * width) / 2;
        for (auto& c : chars) {
            // Changing one byte is enough because the letter page is plain ASCII. The label itself
            // becomes the capital, so it is both drawn and typed that way.
            if (!digits_ && shifted_) c = std::string(1, static_cast<char>(std::toupper(c[0])));
            add(c, x, row, width);
            x += width;
        }
    }
    // The bottom row fills the ten units as 2 + 6 + 2.
    add(digits_ ? kLettersKey : kDigitsKey, 0, 3, unit * 2);
    add(kSpaceKey, unit * 2, 3, unit * 6);
    add(kReturnKey, unit * 8, 3, unit * 2);
    return out;
}

void Keyboard::drawKeys(cairo_t* cr) const {
    if (!showsKeys()) return;
    gfx::Rect area = keysFrame();
    cairo_save(cr);
    cairo_rectangle(cr, area.minX(), area.minY(), area.width(), area.height());
    cairo_set_source_rgb(cr, 0.82, 0.84, 0.86);
    cairo_fill(cr);
    // A row of 54 would give 22.7 points, so the cap of 18 applies; shorter rows shrink the text
    // with them.
    gfx::Font font = gfx::Font::systemFont(std::min(18.0, area.height() / 4 * 0.42));
    for (const Key& key : keys()) {
        gfx::Rect r = key.frame.insetBy(2.5, 4);
        // Keys that type their own label have one character and are painted white. Shift has one
        // character too, so it has to be ruled out by name.
        bool plain = characters(key.label).size() == 1 && key.label != kShiftKey && key.label != kDeleteKey;
        if (plain || key.label == kSpaceKey)
            cairo_set_source_rgb(cr, 1, 1, 1);
        else if (key.label == kShiftKey && shifted_)
            cairo_set_source_rgb(cr, 0.96, 0.96, 0.96);
        else
            cairo_set_source_rgb(cr, 0.68, 0.71, 0.74);
        cairo_rectangle(cr, r.minX(), r.minY(), r.width(), r.height());
        cairo_fill(cr);
        gfx::Size size = gfx::TextLayout::lineSize(key.label, font);
        gfx::Rect text{r.midX() - size.width / 2 - 1, r.midY() - size.height / 2, size.width + 2, size.height};
        gfx::TextLayout::drawText(cr, key.label, text, font, gfx::Color::black(), gfx::TextAlignment::Center);
    }
    cairo_restore(cr);
}

std::string Keyboard::keyAt(gfx::Point p) const {
    if (!showsKeys()) return "";
    for (const Key& key : keys())
        if (key.frame.contains(p)) return key.label;
    return "";
}

void Keyboard::tapKey(gfx::Point p) {
    std::string label = keyAt(p);
    if (label.empty()) return;
    // Shift and the page keys change only the keyboard's own state, so they are handled before the
    // responder is looked up and work without a text input.
    if (label == kShiftKey) {
        shifted_ = !shifted_;
        return;
    }
    if (label == kDigitsKey || label == kLettersKey) {
        digits_ = label == kDigitsKey;
        return;
    }
    Responder* r = Responder::currentFirstResponder();
    if (!r || !r->isTextInput()) return;
    if (label == kDeleteKey)
        r->deleteBackward();
    else if (label == kSpaceKey)
        r->insertText(" ");
    else if (label == kReturnKey)
        r->insertText("\n");
    else {
        // The label already has the right case from keys(). Shift then ends, so it covers one
        // typed character; space, delete and return leave it on.
        r->insertText(label);
        shifted_ = false;
    }
}

base::Json Keyboard::rectToJson(const gfx::Rect& r) {
    base::Json j = base::Json::object();
    j["x"] = r.origin.x;
    j["y"] = r.origin.y;
    j["width"] = r.size.width;
    j["height"] = r.size.height;
    return j;
}

// All four members must be present and numeric; otherwise the result is empty rather than a partly
// filled rectangle.
std::optional<gfx::Rect> Keyboard::rectFromJson(const base::Json& v) {
    if (!v.is_object()) return std::nullopt;
    for (const char* k : {"x", "y", "width", "height"})
        if (!v.contains(k) || !v[k].is_number()) return std::nullopt;
    return gfx::Rect{v["x"].get<double>(), v["y"].get<double>(), v["width"].get<double>(), v["height"].get<double>()};
}

std::optional<gfx::Rect> Keyboard::endFrame(const base::Json& userInfo) {
    if (!userInfo.is_object() || !userInfo.contains(kKeyboardFrameEndUserInfoKey)) return std::nullopt;
    return rectFromJson(userInfo[kKeyboardFrameEndUserInfoKey]);
}

void Keyboard::post(const char* name, const gfx::Rect& begin, const gfx::Rect& end) {
    base::Json info = base::Json::object();
    info[kKeyboardFrameBeginUserInfoKey] = rectToJson(begin);
    info[kKeyboardFrameEndUserInfoKey] = rectToJson(end);
    info[kKeyboardAnimationDurationUserInfoKey] = duration_;
    info[kKeyboardAnimationCurveUserInfoKey] = curve_;
    base::NotificationCenter::shared().post(name, nullptr, std::move(info));
}

void Keyboard::textEntryChanged(const Responder& responder) {
    // Changes in a responder that doesn't hold the focus are ignored.
    if (responder.isFirstResponder() && textEntryListener_) textEntryListener_(Responder::currentFirstResponder());
}

void Keyboard::firstResponderChanged(Responder* responder) {
    // The listener hears of each call, including a null or non-text responder, and before the
    // keyboard's own state changes.
    if (textEntryListener_) textEntryListener_(responder);
    bool want = responder && responder->isTextInput();
    double accessory = 0;
    if (want) {
        if (auto acc = responder->inputAccessoryView()) accessory = acc->bounds().size.height;
    }
    if (want) {
        // The old frame has to be read before visibility and accessory height change, since
        // frame() is computed from them.
        gfx::Rect begin = frame();
        bool wasVisible = visible_;
        visible_ = true;
        accessoryHeight_ = accessory;
        digits_ = wantsDigits(responder->keyboardType());
        // A new text input while the keyboard is up announces the (maybe resized)
        // keyboard again, as a phone does when focus moves between fields.
        announceShown(wasVisible ? begin : frameFor(false));
        return;
    }
    if (!visible_) return;
    gfx::Rect begin = frame();
    visible_ = false;
    gfx::Rect end = frame();
    if (Window* w = Window::keyWindow()) w->keyboardChanged();
    post(kKeyboardWillHideNotification, begin, end);
    // Each show or hide takes a new number and its delayed notification is posted only if that
    // number is still current. A show numbered 1 and a hide numbered 2 within 0.25 seconds leave
    // the first timer silent, so no "did show" follows the hide.
    unsigned gen = ++generation_;
    base::RunLoop::main().postAfter(duration_, [this, gen, begin, end] {
        if (gen == generation_ && !visible_) post(kKeyboardDidHideNotification, begin, end);
    });
    // Cleared last, so the begin and end frames above both include the accessory view.
    accessoryHeight_ = 0;
}

void Keyboard::announceShown(const gfx::Rect& begin) {
    gfx::Rect end = frame();
    if (Window* w = Window::keyWindow()) w->keyboardChanged();
    post(kKeyboardWillShowNotification, begin, end);
    unsigned gen = ++generation_;
    base::RunLoop::main().postAfter(duration_, [this, gen, begin, end] {
        if (gen == generation_ && visible_) post(kKeyboardDidShowNotification, begin, end);
    });
}

void Keyboard::setHardwareTyping(bool on) {
    // Each hardware key press comes through here, so without this return every one would announce
    // the keyboard again.
    if (hardwareTyping_ == on) return;
    gfx::Rect begin = frame();
    hardwareTyping_ = on;
    // Still up, only taller or shorter: a will-hide would make screens end the editing.
    if (visible_) announceShown(begin);
}

void Keyboard::hardwareKeyTyped() {
    // A pinned keyboard keeps its on-screen keys whatever is typed on hardware.
    if (!pinned_) setHardwareTyping(true);
}

void Keyboard::textInputTouched() { setHardwareTyping(false); }

void Keyboard::setPinned(bool pinned) {
    pinned_ = pinned;
    if (pinned) setHardwareTyping(false);
}

void Keyboard::reset() {
    visible_ = false;
    hardwareTyping_ = false;
    pinned_ = false;
    shifted_ = false;
    digits_ = false;
    accessoryHeight_ = 0;
    // Makes delayed notifications still waiting on the run loop do nothing. The reset itself posts
    // none and leaves the text entry listener in place.
    ++generation_;
    height_ = 216;
    duration_ = 0.25;
    curve_ = 7;
}

}  // namespace ui
