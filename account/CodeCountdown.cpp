/*
 * Pairs a button with a repeating one-second timer that is parked at a distant date while idle, so
 * starting and stopping only move its fire date. start sets the count and blocks touches;
 * timerFire counts down and finally allows them again. The button's touch state doubles as the
 * flag that isCounting reads.
 */
#include "account/CodeCountdown.h"

#include "frame/Session.h"

#include "platform/base/Clock.h"
#include "platform/ui/Screen.h"
#include "frame/views/Palette.h"

namespace account {

std::shared_ptr<CodeCountdown> CodeCountdown::make(frame::Session& session, double width, double height,
                                                   std::function<void()> onTap) {
    // The constructor is private, so make_shared could not call it.
    std::shared_ptr<CodeCountdown> c(new CodeCountdown());
    c->container_ = std::make_shared<ui::View>(gfx::Rect{0, 0, width, height});
    c->container_->setBackgroundColor(gfx::Color::white());
    c->button_ = std::make_shared<ui::Button>(ui::ButtonType::Custom,
                                              gfx::Rect{width * 0.11, height * 0.16, width * 0.78, height * 0.68});
    c->button_->setCornerRadius(4);
    c->button_->setClipsToBounds(true);
    c->label_ = std::make_shared<ui::Label>(c->button_->bounds());
    c->label_->setText("获取验证码");
    c->label_->setTextAlignment(gfx::TextAlignment::Center);
    c->label_->setTextColor(gfx::Color::white());
    c->label_->setFont(gfx::Font::systemFont(ui::Screen::main().isPad() ? 20 : 12));
    c->label_->setBackgroundColor(frame::palette::mint());
    c->button_->addSubview(c->label_);
    c->button_->addTarget(c.get(), ui::ControlEventTouchUpInside, [onTap](ui::Control&) {
        if (onTap) onTap();
    });
    c->container_->addSubview(c->button_);
    std::weak_ptr<CodeCountdown> weak = c;
    // The count is the session's: its end stops it.
    c->timer_ = session.schedule(1.0, true, [weak](base::Timer&) {
        if (auto self = weak.lock()) self->timerFire();
    });
    if (c->timer_) c->timer_->setFireDate(base::Timer::kDistantFuture);
    return c;
}

CodeCountdown::~CodeCountdown() {
    if (timer_) timer_->invalidate();
}

void CodeCountdown::start() {
    // Without a live timer nothing would unlock the button again, so it is left as it is.
    if (!timer_ || !timer_->isValid()) return;
    timer_->setFireDate(base::clock().now());
    // The immediate tick makes this 59; the 60th tick, about 59 seconds later, reaches 0 and ends
    // the count.
    waittime_ = 60;
    button_->setUserInteractionEnabled(false);
}

void CodeCountdown::timerFire() {
    --waittime_;
    label_->setText(std::to_string(waittime_) + "s");
    if (waittime_ < 1) {
        // Parked rather than invalidated, so that the next start can use the same timer.
        if (timer_) timer_->setFireDate(base::Timer::kDistantFuture);
        label_->setText("获取验证码");
        button_->setUserInteractionEnabled(true);
    }
}

bool CodeCountdown::isCounting() const { return !button_->isUserInteractionEnabled(); }

}  // namespace account
