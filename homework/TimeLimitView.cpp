/*
 * Builds a fixed-size panel of three title-and-value rows and one button, and routes the button's
 * tap to the delegate or, failing that, to closing the superview. The value labels and the
 * button's title are left empty for the holder to fill through the public members.
 */
#include "homework/TimeLimitView.h"

namespace homework {

std::shared_ptr<TimeLimitView> TimeLimitView::loadFromLayout() {
    auto panel = std::make_shared<TimeLimitView>(gfx::Rect{0, 0, 260, 190});
    panel->setBackgroundColor(gfx::Color::white());
    panel->setCornerRadius(20);
    panel->setClipsToBounds(true);
    auto row = [&](double y, const char* title) {
        auto name = std::make_shared<ui::Label>(gfx::Rect{20, y, 80, 30});
        name->setText(title);
        name->setFont(gfx::Font::systemFont(15));
        name->setTextColor(gfx::Color::darkGray());
        panel->addSubview(name);
        auto value = std::make_shared<ui::Label>(gfx::Rect{100, y, 150, 30});
        value->setFont(gfx::Font::systemFont(14));
        value->setAdjustsFontSizeToFitWidth(true);
        panel->addSubview(value);
        return value;
    };
    panel->lable_startTime = row(20, "开始时间:");
    panel->label_endTime = row(55, "结束时间:");
    panel->label_limitTime = row(90, "限时:");
    auto button = std::make_shared<ui::Button>(ui::ButtonType::Custom, gfx::Rect{70, 135, 120, 36});
    button->setTag(kButtonTag);
    button->setBackgroundColor(gfx::Color(0.24, 0.75, 0.76, 1));
    button->setCornerRadius(8);
    button->setTitleColor(gfx::Color::white());
    // The panel owns the button and the button keeps this handler, so a strong capture would form
    // a cycle. The lock also keeps the panel alive while the handler runs.
    std::weak_ptr<TimeLimitView> weak = panel;
    button->addTarget(ui::ControlEventTouchUpInside, [weak](ui::Control& sender) {
        if (auto self = weak.lock()) self->openOrDownLoad(static_cast<ui::Button&>(sender));
    });
    panel->addSubview(button);
    panel->button_openOrDownload = button;
    return panel;
}

void TimeLimitView::openOrDownLoad(ui::Button& button) {
    if (auto delegate = delegate_.lock()) {
        delegate->haveClickBtn(button.tag());
    } else if (ui::View* notice = superview()) {
        // This may drop the last outside owner of the panel, so no member is touched afterwards.
        notice->removeFromSuperview();
    }
}

}  // namespace homework
