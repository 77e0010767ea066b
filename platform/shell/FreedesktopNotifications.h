// FreedesktopNotifications: shows the application's local notifications on the
// desktop through its notification service (org.freedesktop.Notifications on the
// session bus, reached with GDBus): the application's name as the summary, the
// notification's text as the body, the application's icon, its desktop entry, and a
// default action: clicking the notification hands it back (activation handler) on
// the main thread, so that the window comes to the front with what it announced.
//
// The bus is slow or absent at times (no session bus in a bare X session), so every
// call happens on a thread of its own and the main thread never waits: present()
// only queues. The thread waits in its own GLib main context, where the service's
// ActionInvoked signals reach it too. A bus that cannot be reached is reported once in the log; what is
// presented after that is dropped.
//
// Owned by the application object (as its notification presenter) for the desktop
// run; present() on the main thread, flush() from any.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "platform/ui/NotificationPresenter.h"

namespace shell {

class FreedesktopNotifications : public ui::NotificationPresenter {
public:
    // `peerAddress`: a D-Bus address whose peer is the notification service itself,
    // instead of the session bus (tests serve one of their own). `icon`: the
    // application's icon, an absolute file path (sent as its file:// address) or a name
    // of the icon theme; `desktopEntry`:
    // the desktop entry's name without ".desktop".
    explicit FreedesktopNotifications(std::string appName, std::optional<std::string> peerAddress = std::nullopt,
                                      std::string icon = "", std::string desktopEntry = "");
    ~FreedesktopNotifications() override;
    FreedesktopNotifications(const FreedesktopNotifications&) = delete;
    FreedesktopNotifications& operator=(const FreedesktopNotifications&) = delete;

    void present(const ui::LocalNotification& notification) override;
    // Called on the main thread (posted to the main run loop) with the notification the
    // person clicked. Any thread.
    using ActivationHandler = std::function<void(const ui::LocalNotification&)>;
    void setActivationHandler(ActivationHandler handler);
    // Waits until everything presented so far was handed to the service (or dropped).
    void flush();

private:
    struct Bus;
    void run();
    void send(Bus& bus, const ui::LocalNotification& notification);
    void activated(uint32_t id);

    const std::string appName_;
    const std::optional<std::string> peerAddress_;
    const std::string icon_, desktopEntry_;
    // The thread's main context: present() and the end wake it; the bus's signals come to it.
    struct _GMainContext* const context_;
    // What the service showed, by its id, while it may be clicked; the thread's only.
    std::map<uint32_t, ui::LocalNotification> shown_;
    std::mutex mutex_;
    std::condition_variable done_;
    ActivationHandler onActivation_;           // guarded by mutex_
    std::deque<ui::LocalNotification> queue_;  // waiting; guarded by mutex_
    bool sending_ = false;                     // the thread holds a body; guarded by mutex_
    bool stopping_ = false;                    // guarded by mutex_
    std::thread thread_;
};

}  // namespace shell
