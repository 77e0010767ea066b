#include "messaging/kit/KWLocalNotification.h"

#include "messaging/kit/KWKitUtility.h"
#include "platform/base/Clock.h"
#include "platform/base/DispatchQueue.h"
#include "platform/ui/Application.h"

KWLocalNotification& KWLocalNotification::defaultCenter() {
    // Never destroyed: the engine's threads may still reach it while the process exits.
    static auto* center = new KWLocalNotification();
    return *center;
}

void KWLocalNotification::postLocalNotification(const std::string& text, const base::Json& userInfo) {
    ui::LocalNotification n;
    n.alertBody = text;
    n.alertAction = KWKitUtility::localized("LocalNotificationShow");
    n.fireDate = base::clock().now();
    n.userInfo = userInfo;
    n.soundName = "default";
    base::DispatchQueue::main()->async(
        [n = std::move(n)] { ui::Application::shared().presentLocalNotificationNow(n); });
}
