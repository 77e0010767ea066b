// FakeNotificationService: a desktop notification service of the test's own
// (org.freedesktop.Notifications), served by a thread with its own GLib main context.
// It records each Notify, answers it with the next id (1, 2, ...; a replacement keeps
// the id it replaces), records each CloseNotification, and signals a person's click on
// a notification's action as the service does (ActionInvoked).
//
// Served either to peers on a private D-Bus address (address()), or on a private
// session bus of its own: a bus daemon started for the test, whose address is the
// process's DBUS_SESSION_BUS_ADDRESS while the service lives, where it owns the
// service's name. Test code only; one on a session bus at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace shell {

class FakeNotificationService {
public:
    struct Call {
        std::string appName, icon, summary, body, category, desktopEntry;
        std::vector<std::string> actions;
        uint32_t replaces = 0;
        int32_t timeout = 0;
    };
    enum class On { Peer, SessionBus };

    explicit FakeNotificationService(On on = On::Peer);
    ~FakeNotificationService();
    FakeNotificationService(const FakeNotificationService&) = delete;
    FakeNotificationService& operator=(const FakeNotificationService&) = delete;

    // Where to reach it: the peer address, or the session bus's; empty when it could
    // not be served.
    const std::string& address() const;
    std::vector<Call> calls();
    // The ids of the notifications closed (CloseNotification), in order.
    std::vector<uint32_t> closed();
    // The person's click on notification `id`'s `action` ("default": the notification
    // itself), as the service signals it to every connection.
    void invoke(uint32_t id, std::string action);

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace shell
