// FreedesktopNotifications: shows the application's local notifications on the
// desktop through its notification service (org.freedesktop.Notifications on the
// session bus), as a chat program does: the sender as the summary, the message as the
// body, the application's icon, its desktop entry, and a default action: clicking the
// notification hands it back (activation handler) on the main thread, so that the
// window comes to the front with what it announced. One notification per thread (a
// conversation): the next one of that thread replaces it; withdraw() takes a thread's
// away, withdrawAll() every one shown (a session's end).
//
// The bus is slow, absent or wedged at times, so every call happens on a thread of its
// own that the main thread never waits for: present() and withdraw() only queue. The
// thread owns a private connection (libdbus, no thread of its own), made when first
// needed; the bus's greeting and every call have a time-out, and a bus that does not
// answer is said once in the log and then left: what comes after it is dropped. The
// end closes what is still shown within kEndWithin, closes the connection and joins
// the thread; a thread still held past that is named in the log and left behind.
//
// Owned by the application object (as its notification presenter) for the desktop
// run; present() and withdraw() on the main thread, flush() from any.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "platform/ui/NotificationPresenter.h"

namespace shell {

class FreedesktopNotifications : public ui::NotificationPresenter {
public:
    // How long the end may spend closing what is shown before it leaves.
    static constexpr std::chrono::milliseconds kEndWithin{1000};

    // `peerAddress`: a D-Bus address whose peer is the notification service itself,
    // instead of the session bus (tests serve one of their own). `icon`: the
    // application's icon, an absolute file path (sent as its file:// address) or a name
    // of the icon theme; `desktopEntry`: the desktop entry's name without ".desktop".
    explicit FreedesktopNotifications(std::string appName, std::optional<std::string> peerAddress = std::nullopt,
                                      std::string icon = "", std::string desktopEntry = "");
    ~FreedesktopNotifications() override;
    FreedesktopNotifications(const FreedesktopNotifications&) = delete;
    FreedesktopNotifications& operator=(const FreedesktopNotifications&) = delete;

    void present(const ui::LocalNotification& notification) override;
    void withdraw(const std::string& thread) override;
    void withdrawAll() override;
    // Called on the main thread (posted to the main run loop) with the notification the
    // person clicked, while it is shown (not withdrawn). Any thread.
    using ActivationHandler = std::function<void(const ui::LocalNotification&)>;
    void setActivationHandler(ActivationHandler handler);
    // Waits until everything asked so far was answered by the service (or dropped).
    void flush();

private:
    struct State;
    std::shared_ptr<State> state_;
    std::thread thread_;
};

}  // namespace shell
