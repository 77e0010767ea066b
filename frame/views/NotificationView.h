// NotificationView: a banner across the top of a view showing a one-line message on
// black; a tap on it makes the homework list the window's new root. One shared
// banner, moved into whichever view shows it. Main thread only.
#pragma once

#include <memory>
#include <string>

#include "platform/ui/Label.h"
#include "platform/ui/View.h"

namespace frame {

class NotificationView : public ui::View {
public:
    static std::shared_ptr<NotificationView> shareNotification();
    // Shows the banner in `view`, then clears the application's local notifications
    // and its badge.
    static void showNotificationWithStatus(const std::string& message, const std::shared_ptr<ui::View>& view);
    static void dismiss_Notification();

    NotificationView();
    std::string className() const override { return "NotificationView"; }
    void showWithStatus(const std::string& message, const std::shared_ptr<ui::View>& view);
    void tap();

    const std::shared_ptr<ui::Label>& label() const { return label_; }

private:
    std::shared_ptr<ui::Label> label_;
};

}  // namespace frame
