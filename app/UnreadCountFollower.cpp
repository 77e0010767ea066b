#include "app/UnreadCountFollower.h"

#include <algorithm>

#include "platform/base/DispatchQueue.h"
#include "platform/base/Json.h"
#include "platform/base/NotificationCenter.h"
#include "platform/ui/Application.h"

namespace app {

void UnreadCountFollower::install(KWIMClient& client) {
    client.setWatchKitStatusDelegate(std::make_shared<UnreadCountFollower>());
}

void UnreadCountFollower::changed() {
    if (queued_.exchange(true)) return;
    std::weak_ptr<UnreadCountFollower> weak = weak_from_this();
    base::DispatchQueue::main()->async([weak] {
        if (auto self = weak.lock()) self->queued_ = false;
        count();
    });
}

void UnreadCountFollower::count() {
    // -1 while no user's store is open.
    show(KWIMClient::sharedKWIMClient()->getTotalUnreadCount());
}

void UnreadCountFollower::show(int32_t unread) {
    const int32_t shown = std::max<int32_t>(0, unread);
    ui::Application::shared().setUnreadCount(shown);
    base::NotificationCenter::shared().post(kUnreadTotalNotification, nullptr, {{"count", shown}});
}

}  // namespace app
