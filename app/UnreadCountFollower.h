// UnreadCountFollower: keeps the count of unread messages the desktop window shows
// beside the application's name (ui::Application::unreadCount) equal to the message
// store's unread total, whatever screen is showing. The messaging client tells it
// of each change it makes to the stored messages, as the client's event observer: a
// message received, a conversation read, messages deleted or cleared, conversations
// cleared, and every status of the connection (a connect opens a user's store, a
// sign-out closes it). A burst of changes is counted once, on the main queue; while
// no store is open the count is 0.
//
// Made and installed by the application delegate at launch; the client keeps it for
// the process. changed() and the events may come on any thread, count() on the main
// thread only.
#pragma once

#include <atomic>
#include <memory>

#include "messaging/client/KWIMClient.h"

namespace app {

class UnreadCountFollower : public KWWatchKitStatusDelegate, public std::enable_shared_from_this<UnreadCountFollower> {
public:
    // Makes a follower the client's event observer.
    static void install(KWIMClient& client);
    // The store's total may have changed: it is counted on the main queue.
    void changed();
    // Counts now.
    static void count();

    void notifyWatchKitConnectionStatusChanged(int) override { changed(); }
    void notifyWatchKitReceivedMessage(std::shared_ptr<KWMessage>) override { changed(); }
    void notifyWatchKitDeleteMessages(const base::Json&) override { changed(); }
    void notifyWatchKitClearMessages(uint32_t, const std::string&) override { changed(); }
    void notifyWatchKitClearUnReadStatus(uint32_t, const std::string&) override { changed(); }
    void notifyWatchKitClearConversations(const base::Json&) override { changed(); }

private:
    // A count is on its way to the main queue: changes until it runs are counted by it.
    std::atomic<bool> queued_{false};
};

}  // namespace app
