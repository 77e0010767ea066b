#include "platform/ui/Keyboard.h"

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

gfx::Rect Keyboard::frameFor(bool shown) const {
    gfx::Size screen{320, 568};
    if (Window* w = Window::keyWindow()) screen = w->bounds().size;
    double h = height_ + accessoryHeight_;
    return {0, shown ? screen.height - h : screen.height, screen.width, h};
}

gfx::Rect Keyboard::frame() const { return frameFor(visible_); }

base::Json Keyboard::rectToJson(const gfx::Rect& r) {
    base::Json j = base::Json::object();
    j["x"] = r.origin.x;
    j["y"] = r.origin.y;
    j["width"] = r.size.width;
    j["height"] = r.size.height;
    return j;
}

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

void Keyboard::firstResponderChanged(Responder* responder) {
    bool want = responder && responder->isTextInput();
    double accessory = 0;
    if (want) {
        if (auto acc = responder->inputAccessoryView()) accessory = acc->bounds().size.height;
    }
    if (want) {
        gfx::Rect begin = frame();
        bool wasVisible = visible_;
        visible_ = true;
        accessoryHeight_ = accessory;
        gfx::Rect end = frame();
        if (Window* w = Window::keyWindow()) w->keyboardChanged();
        // A new text input while the keyboard is up announces the (maybe resized)
        // keyboard again, as a phone does when focus moves between fields.
        post(kKeyboardWillShowNotification, wasVisible ? begin : frameFor(false), end);
        unsigned gen = ++generation_;
        base::RunLoop::main().postAfter(duration_, [this, gen, begin, end] {
            if (gen == generation_ && visible_) post(kKeyboardDidShowNotification, begin, end);
        });
        return;
    }
    if (!visible_) return;
    gfx::Rect begin = frame();
    visible_ = false;
    gfx::Rect end = frame();
    if (Window* w = Window::keyWindow()) w->keyboardChanged();
    post(kKeyboardWillHideNotification, begin, end);
    unsigned gen = ++generation_;
    base::RunLoop::main().postAfter(duration_, [this, gen, begin, end] {
        if (gen == generation_ && !visible_) post(kKeyboardDidHideNotification, begin, end);
    });
    accessoryHeight_ = 0;
}

void Keyboard::reset() {
    visible_ = false;
    accessoryHeight_ = 0;
    ++generation_;
    height_ = 216;
    duration_ = 0.25;
    curve_ = 7;
}

}  // namespace ui
