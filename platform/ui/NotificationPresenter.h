// NotificationPresenter: how the system shows a person the application's local
// notifications that come while the application is not in front: the phone's
// banner, the desktop's notification service. The application object holds one
// (Application::setNotificationPresenter); without one such notifications are only
// kept (deliveredLocalNotifications). Tests give it a fake that records what came.
// Called on the main thread.
#pragma once

#include "platform/ui/Application.h"

namespace ui {

class NotificationPresenter {
public:
    virtual ~NotificationPresenter() = default;
    virtual void present(const LocalNotification& notification) = 0;
};

}  // namespace ui
