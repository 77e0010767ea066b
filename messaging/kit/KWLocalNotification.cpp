/*
 * Builds a notification from a sender, a text and the message's user info, and hands it to the
 * application on the main queue. Both ways to name a thread end in one parser: the overload that
 * takes a conversation type first builds the user info for that conversation, then reads the
 * thread back out of it.
 */
#include "messaging/kit/KWLocalNotification.h"

#include "messaging/kit/KWKitUtility.h"
#include "platform/base/Clock.h"
#include "platform/base/DispatchQueue.h"
#include "platform/base/Json.h"
#include "platform/ui/Application.h"

KWLocalNotification& KWLocalNotification::defaultCenter() {
    // Never destroyed: the engine's threads may still reach it while the process exits.
    static auto* center = new KWLocalNotification();
    return *center;
}

std::string KWLocalNotification::threadOf(const base::Json& userInfo) {
    const base::Json& kw = base::objectMember(userInfo, "kw");
    const std::string type = base::stringOrEmpty(kw, "cType"), target = base::stringOrEmpty(kw, "tId");
    // Both parts are needed: "PR" and "301" give "PR:301", while a missing or empty one gives an
    // empty thread, not a half name such as "PR:".
    return type.empty() || target.empty() ? std::string() : type + ":" + target;
}

std::string KWLocalNotification::threadOf(uint32_t conversationType, const std::string& targetId) {
    const auto payload =
        KWKitUtility::getNotificationUserInfoDictionary(conversationType, std::nullopt, targetId, nullptr);
    return payload ? threadOf(*payload) : std::string();
}

void KWLocalNotification::postLocalNotification(const std::string& sender, const std::string& text,
                                                const base::Json& userInfo) {
    ui::LocalNotification n;
    n.alertTitle = sender;
    n.alertBody = text;
    n.threadIdentifier = threadOf(userInfo);
    n.alertAction = KWKitUtility::localized("LocalNotificationShow");
    n.fireDate = base::clock().now();
    n.userInfo = userInfo;
    n.soundName = "default";
    // The block owns the finished notification, so the caller's arguments may go away before it
    // runs, and fireDate stays the time of the call.
    base::DispatchQueue::main()->async(
        [n = std::move(n)] { ui::Application::shared().presentLocalNotificationNow(n); });
}
