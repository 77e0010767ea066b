#include "platform/shell/WheelPinch.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/Window.h"

namespace shell {

ui::Window* windowTakingTouchAt(gfx::Point p) {
    auto windows = ui::Window::windows();  // lowest level first
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
        ui::Window* w = *it;
        const gfx::Rect f = w->frame();
        if (w->isHidden() || !f.contains(p)) continue;
        if (w->takesTouchAt({p.x - f.minX(), p.y - f.minY()})) return w;
    }
    return nullptr;
}

WheelPinch::~WheelPinch() {
    if (idle_) idle_->invalidate();
}

bool WheelPinch::windowAlive() const {
    auto windows = ui::Window::windows();
    return window_ && std::find(windows.begin(), windows.end(), window_) != windows.end();
}

bool WheelPinch::wheel(gfx::Point p, double notches) {
    // A window that went while the fingers were down takes no more of them.
    if (active() && !windowAlive()) window_ = nullptr;
    if (!active()) {
        ui::Window* w = windowTakingTouchAt(p);
        if (!w) return false;
        window_ = w;
        center_ = {p.x - w->frame().minX(), p.y - w->frame().minY()};
        span_ = kStartSpan;
        ids_ += 2;
        place(true);
    }
    // A finger pair never crosses: the span stays above a point.
    span_ = std::max(1.0, span_ * std::pow(kStep, notches));
    place(false);
    if (idle_) idle_->invalidate();
    idle_ = base::Timer::scheduled(kIdleSeconds, false, [this](base::Timer&) { end(); });
    return true;
}

void WheelPinch::place(bool began) {
    const gfx::Point a{center_.x - span_ / 2, center_.y}, b{center_.x + span_ / 2, center_.y};
    if (began) {
        window_->touchBegan(ids_, a);
        window_->touchBegan(ids_ + 1, b);
    } else {
        window_->touchMoved(ids_, a);
        window_->touchMoved(ids_ + 1, b);
    }
}

void WheelPinch::end() {
    // Only stopped, not dropped: end() may be running inside this timer's call.
    if (idle_) idle_->invalidate();
    if (!windowAlive()) {
        window_ = nullptr;
        return;
    }
    ui::Window* w = window_;
    window_ = nullptr;
    w->touchEnded(ids_, {center_.x - span_ / 2, center_.y});
    w->touchEnded(ids_ + 1, {center_.x + span_ / 2, center_.y});
}

}  // namespace shell
