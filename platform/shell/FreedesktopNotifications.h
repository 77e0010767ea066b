// FreedesktopNotifications: shows the application's local notifications on the
// desktop through its notification service (org.freedesktop.Notifications on the
// session bus, reached with GDBus): the application's name as the summary, the
// notification's text as the body.
//
// The bus is slow or absent at times (no session bus in a bare X session), so every
// call happens on a thread of its own and the main thread never waits: present()
// only queues. A bus that cannot be reached is reported once in the log; what is
// presented after that is dropped.
//
// Owned by the application object (as its notification presenter) for the desktop
// run; present() on the main thread, flush() from any.
#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "platform/ui/NotificationPresenter.h"

namespace shell {

class FreedesktopNotifications : public ui::NotificationPresenter {
public:
    // `peerAddress`: a D-Bus address whose peer is the notification service itself,
    // instead of the session bus (tests serve one of their own).
    explicit FreedesktopNotifications(std::string appName, std::optional<std::string> peerAddress = std::nullopt);
    ~FreedesktopNotifications() override;
    FreedesktopNotifications(const FreedesktopNotifications&) = delete;
    FreedesktopNotifications& operator=(const FreedesktopNotifications&) = delete;

    void present(const ui::LocalNotification& notification) override;
    // Waits until everything presented so far was handed to the service (or dropped).
    void flush();

private:
    struct Bus;
    void run();
    void send(Bus& bus, const std::string& body);

    const std::string appName_;
    const std::optional<std::string> peerAddress_;
    std::mutex mutex_;
    std::condition_variable wake_, done_;
    std::deque<std::string> queue_;  // bodies waiting; guarded by mutex_
    bool sending_ = false;           // the thread holds a body; guarded by mutex_
    bool stopping_ = false;          // guarded by mutex_
    std::thread thread_;
};

}  // namespace shell
