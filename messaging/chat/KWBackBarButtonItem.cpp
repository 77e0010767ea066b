/*
 * Builds the button as a custom view with an arrow image and a text label as its subviews, wraps
 * it in a bar item, and offers a variant whose action pops a screen.
 */
#include "messaging/chat/KWBackBarButtonItem.h"

#include "messaging/kit/KWKitUtility.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"

std::shared_ptr<ui::BarButtonItem> KWBackBarButtonItem(const std::string& title, double width,
                                                       std::function<void()> action) {
    auto button = std::make_shared<ui::Button>(ui::ButtonType::Custom);
    button->setFrame({0, 6, width, 23});
    auto arrow = std::make_shared<ui::ImageView>(KWKitUtility::imageNamed("navigator_btn_back", "Kestwin.bundle"));
    arrow->setFrame({-10, 0, 22, 22});
    button->addSubview(arrow);
    auto label = std::make_shared<ui::Label>(gfx::Rect{12, 0, width - 2, 22});
    label->setText(title);
    label->setFont(gfx::Font::systemFont(15));
    label->setTextColor(gfx::Color::white());
    button->addSubview(label);
    // `action` is called without a check, so callers must pass a callable one.
    button->addTarget(ui::ControlEventTouchUpInside, [action = std::move(action)](ui::Control&) { action(); });
    return ui::BarButtonItem::withCustomView(button);
}

std::shared_ptr<ui::BarButtonItem> KWPoppingBackBarButtonItem(std::weak_ptr<ui::ViewController> screen) {
    // The screen is captured weakly: its own navigation bar may hold this button, and a strong
    // capture would then keep the screen alive. Once the screen is gone, a tap does nothing.
    return KWBackBarButtonItem(KWKitUtility::localized("Back"), 72, [screen] {
        auto self = screen.lock();
        if (!self) return;
        if (auto nav = self->navigationController()) nav->popViewController(true);
    });
}
