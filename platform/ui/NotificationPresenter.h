// NotificationPresenter: how the system shows a person the application's local
// notifications that come while the application is not in front: the phone's
// banner, the desktop's notification service. The application object holds one
// (Application::setNotificationPresenter); without one such notifications are only
// kept (deliveredLocalNotifications). Tests give it a fake that records what came.
// Called on the main thread.
#pragma once

#include <string>

#include "platform/ui/Application.h"

namespace ui {

class NotificationPresenter {
public:
    virtual ~NotificationPresenter() = default;
    virtual void present(const LocalNotification& notification) = 0;
    // Takes a thread's notification (every one) off the screen; a click on it does
    // nothing after that.
    virtual void withdraw(const std::string& /*thread*/) {}
    virtual void withdrawAll() {}
};

}  // namespace ui
