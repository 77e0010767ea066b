// UnreadCountFollower: the one reading of the message store's unread total. The
// window shows it beside the application's name (ui::Application::unreadCount), and
// each count is posted on the main thread as kUnreadTotalNotification with
// {"count": n}, which the home screen's chat badge shows: the title and the badge
// change together, from one reading, whatever screen is showing. The messaging
// client tells it of each change it makes to the stored messages, as the client's
// event observer: a message received, a conversation read, messages deleted or
// cleared, a conversation removed (deleted from the list, or a public service
// unfollowed), conversations cleared, and every status of the connection (a connect
// opens a user's store, a sign-out closes it). A burst of changes is counted once,
// on the main queue; while no store is open the count is 0.
//
// Made and installed by the application delegate at launch; the client keeps it for
// the process. changed() and the events may come on any thread, count() and show()
// on the main thread only.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "messaging/client/KWIMClient.h"

namespace app {

// Posted with {"count": the unread total} each time it is counted or shown.
inline constexpr const char* kUnreadTotalNotification = "UnreadTotalCounted";

class UnreadCountFollower : public KWWatchKitStatusDelegate, public std::enable_shared_from_this<UnreadCountFollower> {
public:
    // Makes a follower the client's event observer.
    static void install(KWIMClient& client);
    // The store's total may have changed: it is counted on the main queue.
    void changed();
    // Counts now, and shows and posts the count.
    static void count();
    // Shows and posts a count known without asking the store (none at a session's end).
    static void show(int32_t unread);

    void notifyWatchKitConnectionStatusChanged(int) override { changed(); }
    void notifyWatchKitReceivedMessage(std::shared_ptr<KWMessage>) override { changed(); }
    void notifyWatchKitDeleteMessages(const base::Json&) override { changed(); }
    void notifyWatchKitClearMessages(uint32_t, const std::string&) override { changed(); }
    void notifyWatchKitClearUnReadStatus(uint32_t, const std::string&) override { changed(); }
    void notifyWatchKitClearConversations(const base::Json&) override { changed(); }
    void notifyWatchKitRemoveConversation(uint32_t, const std::string&) override { changed(); }

private:
    // A count is on its way to the main queue: changes until it runs are counted by it.
    std::atomic<bool> queued_{false};
};

}  // namespace app
