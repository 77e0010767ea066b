/*
 * Lays out the pop-up and passes the date on in two steps: turning the wheel stores formatted text
 * in picked_, and Finished hands that text over before closing. Both the backdrop and the button
 * end in removeSelf.
 */
#include "account/DatePickerView.h"

#include "platform/base/DateFormat.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Label.h"
#include "frame/views/Palette.h"

namespace account {

// Only the size of the frame is used; the view itself sits at the origin.
DatePickerView::DatePickerView(const gfx::Rect& frame, std::weak_ptr<ChoseDateDelegate> delegate)
    : ui::View(gfx::Rect{0, 0, frame.width(), frame.height()}), delegate_(std::move(delegate)) {
    const double w = frame.width(), h = frame.height();
    setBackgroundColor(gfx::Color::clear());
    backdrop_ = std::make_shared<ui::Control>(bounds());
    backdrop_->setBackgroundColor(frame::palette::mutedGrey());
    backdrop_->setAlpha(0.8);
    // The callbacks capture plain this, because shared_from_this does not work yet inside a
    // constructor.
    backdrop_->addTarget(this, ui::ControlEventTouchUpInside, [this](ui::Control&) { removeSelf(); });
    addSubview(backdrop_);

    auto panel = std::make_shared<ui::View>(gfx::Rect{w * 0.1, h * 0.19, w * 0.82, h * 0.6});
    panel->setBackgroundColor(gfx::Color::white());
    panel->setCornerRadius(15);
    panel->setClipsToBounds(true);
    addSubview(panel);

    picker_ = std::make_shared<ui::DatePicker>(gfx::Rect{0, 0, w * 0.82, h * 0.6});
    picker_->setMode(ui::DatePickerMode::Date);
    picker_->setMinuteInterval(30);
    picker_->addTarget(this, ui::ControlEventValueChanged,
                       [this](ui::Control& c) { chooseDate(static_cast<ui::DatePicker&>(c)); });
    panel->addSubview(picker_);

    const gfx::Size p = panel->bounds().size;
    // Centres the 60 wide button and leaves 10 below it: in a panel of 260 x 288 it sits at 100,
    // 258.
    done_ = std::make_shared<ui::Button>(ui::ButtonType::Custom, gfx::Rect{p.width * 0.5 - 30, p.height - 30, 60, 20});
    auto label = std::make_shared<ui::Label>(gfx::Rect{0, 0, 60, 20});
    label->setText("完成");
    label->setTextAlignment(gfx::TextAlignment::Center);
    label->setFont(gfx::Font::systemFont(18));
    label->setTextColor(frame::palette::rose());
    done_->addSubview(label);
    done_->addTarget(this, ui::ControlEventTouchUpInside, [this](ui::Control&) { Finished(); });
    panel->addSubview(done_);
}

void DatePickerView::chooseDate(ui::DatePicker& picker) {
    picked_ = base::DateFormat::format(picker.date(), "yyyy-MM-dd");
}

void DatePickerView::Finished() {
    // Empty until the wheel changes, so the date shown at first is not reported by itself.
    if (picked_) {
        if (auto d = delegate_.lock()) d->PickDate(*picked_);
    }
    removeSelf();
}

void DatePickerView::removeSelf() {
    // Both closures hold self, so the view outlives the 0.2 s shrink and is removed after it.
    auto self = shared_from_this();
    ui::animate(
        0.2, [self] { self->setTransform(self->transform().scaled(0.1, 0.1)); },
        [self](bool) { self->removeFromSuperview(); });
}

}  // namespace account
