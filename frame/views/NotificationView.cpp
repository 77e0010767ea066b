/*
 * One banner object serves the whole program: showing it attaches it to the given view, sizes it
 * and sets the text, and dismissing it merely detaches it. A tap on the label reaches tap(), which
 * replaces the root controller of the window the banner is in.
 */
#include "frame/views/NotificationView.h"

#include "frame/views/FeatureScreens.h"
#include "frame/views/PortraitViewController.h"
#include "platform/ui/Application.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Window.h"

namespace frame {

// The frame starts empty because the size depends on the view that shows the banner;
// showWithStatus sets it.
NotificationView::NotificationView() : ui::View(gfx::Rect{}) {
    setBackgroundColor(gfx::Color::black());
    label_ = std::make_shared<ui::Label>();
    label_->setTextColor(gfx::Color::white());
    label_->setFont(gfx::Font::boldSystemFont(18));
    label_->setAdjustsFontSizeToFitWidth(true);
    label_->setTextAlignment(gfx::TextAlignment::Center);
    label_->setBackgroundColor(gfx::Color::clear());
    label_->setUserInteractionEnabled(false);
    addSubview(label_);
}

std::shared_ptr<NotificationView> NotificationView::shareNotification() {
    // Created on first use and never deleted, so no destructor runs for it at program exit.
    static std::shared_ptr<NotificationView>* banner =
        new std::shared_ptr<NotificationView>(std::make_shared<NotificationView>());
    return *banner;
}

void NotificationView::showNotificationWithStatus(const std::string& message, const std::shared_ptr<ui::View>& view) {
    shareNotification()->showWithStatus(message, view);
    ui::Application::shared().cancelAllLocalNotifications();
    ui::Application::shared().setApplicationIconBadgeNumber(0);
}

void NotificationView::showWithStatus(const std::string& message, const std::shared_ptr<ui::View>& view) {
    // Showing again in the same view skips the add and just refreshes frame and text.
    if (superview() != view.get()) view->addSubview(shared_from_this());
    setFrame({0, 0, view->bounds().width(), 40});
    // The label fills the lower half, y 20 to 40; the upper 20 points stay plain black.
    label_->setFrame({0, 20, bounds().width(), 20});
    label_->setText(message);
    // One recogniser: showing the banner again must not make a tap open two lists.
    if (label_->gestureRecognizers().empty())
        label_->addGestureRecognizer(
            std::make_shared<ui::TapGestureRecognizer>([](ui::GestureRecognizer&) { shareNotification()->tap(); }));
    // The constructor switched this off; without it the label would get no taps.
    label_->setUserInteractionEnabled(true);
}

void NotificationView::tap() {
    ui::Window* window = this->window();
    // A detached banner has no window, and the tap then does nothing.
    if (!window) return;
    auto root =
        std::make_shared<PortraitViewController>(FeatureScreens::make("AssignmentListViewController", "我的作业"));
    window->setRootViewController(root);
}

void NotificationView::dismiss_Notification() { shareNotification()->removeFromSuperview(); }

}  // namespace frame
