/*
 * Builds a dimmed pop-up with a month calendar over it, and shrinks it away when the dimmed
 * backdrop is tapped. Taps run from the backdrop's handler to hiddenSelf, while date events go
 * straight to the delegate given to make.
 */
#include "frame/views/Calendar.h"

#include "platform/ui/Animation.h"

namespace frame {

std::shared_ptr<Calendar> Calendar::make(const gfx::Rect& frame, std::weak_ptr<ui::MonthCalendarDelegate> delegate) {
    auto c = std::make_shared<Calendar>(frame);
    c->backdrop_ = std::make_shared<ui::Control>(c->bounds());
    c->backdrop_->setBackgroundColor(gfx::Color::black());
    c->backdrop_->setAlpha(0.2);
    // The pop-up owns the backdrop and so its handler; a strong pointer here would make a cycle
    // and keep both alive.
    std::weak_ptr<ui::View> weak = c;
    c->backdrop_->addTarget(c.get(), ui::ControlEventTouchUpInside, [weak](ui::Control&) {
        if (auto self = std::static_pointer_cast<Calendar>(weak.lock())) self->hiddenSelf();
    });
    c->calendar_ = std::make_shared<ui::MonthCalendarView>();
    c->calendar_->setBackgroundColor(gfx::Color::white());
    const gfx::Rect b = c->bounds();
    c->calendar_->setCenter({b.midX(), b.midY() - 120});
    c->addSubview(c->backdrop_);
    c->addSubview(c->calendar_);
    c->calendar_->setDelegate(std::move(delegate));
    return c;
}

void Calendar::hiddenSelf() {
    auto self = shared_from_this();
    ui::animate(
        0.3, [self] { self->setTransform(gfx::AffineTransform::scale(0.1, 0.1)); },
        [self](bool) { self->setHidden(!self->isHidden()); });
}

}  // namespace frame
