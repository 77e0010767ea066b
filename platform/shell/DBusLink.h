// DBusLink: one private D-Bus connection (libdbus) that its owner's thread turns, with
// no thread of its own and no wait without a bound: the connect only opens the socket,
// the handshake and every call go on while the owner turns it, each call with its own
// time-out, and the owner's wake descriptor ends a turn at once. Closing it leaves
// nothing behind (no worker thread, no shared connection of the process).
//
// sessionBusAddress() and busAnswers() tell, before anything leans on the desktop's
// session bus, where it is and whether it answers in a stated time.
//
// One thread at a time; the replies and signals are handed over inside turn().
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

struct DBusConnection;
struct DBusMessage;

namespace shell {

class DBusLink {
public:
    using Clock = std::chrono::steady_clock;
    // `reply` is null when the call failed or timed out (`error` says why).
    using Reply = std::function<void(DBusMessage* reply, const std::string& error)>;

    // Opens the socket of `address`; `bus`: a message bus, greeted (Hello) before any
    // call is answered, else the peer is the service itself; a bus that has not
    // greeted within `greetingMs` fails the connection. Null when the address cannot
    // be reached (`why` says why).
    static std::unique_ptr<DBusLink> open(const std::string& address, bool bus, std::string* why,
                                          int greetingMs = 2000);
    ~DBusLink();
    DBusLink(const DBusLink&) = delete;
    DBusLink& operator=(const DBusLink&) = delete;

    // Sends `message` (taken) and hands its reply to `onReply` within `timeoutMs`.
    void call(DBusMessage* message, int timeoutMs, Reply onReply);
    // Sends `message` (taken) expecting no reply.
    void send(DBusMessage* message);
    // Signals (and every other message that is not a reply) go here.
    void onMessage(std::function<void(DBusMessage*)> handler);
    // Turns the connection once: waits until something comes, one of its own
    // time-outs is due, `wakeFd` (an eventfd, or -1) is readable (it is then drained)
    // or `until`, whichever is first, and handles what came.
    void turn(Clock::time_point until, int wakeFd);
    // Whether everything sent has left for the peer.
    bool sent() const;
    // The bus greeted this connection (always true for a peer); false until then.
    bool greeted() const;
    // The connection is gone (the peer closed it, or the greeting failed).
    bool dead() const;

private:
    struct Impl;
    explicit DBusLink(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

// The desktop session's bus: DBUS_SESSION_BUS_ADDRESS, or the runtime folder's "bus"
// socket where the variable is unset; nullopt when there is none.
std::optional<std::string> sessionBusAddress();

// Whether the bus at `address` greets a new connection within `within` (`why` says
// what failed otherwise). The caller's thread waits at most that long.
bool busAnswers(const std::string& address, std::chrono::milliseconds within, std::string* why);

// Before anything greets the session bus with no bound of its own (the window
// system's video start does, for the input method and the screen saver): where the
// session's bus does not greet a connection within `within`, the process goes on
// without it (its address becomes one that fails at once) and says so in the log.
// Main thread, before other threads read the environment. False: no bus to use.
bool keepSessionBusIfAnswering(std::chrono::milliseconds within);

}  // namespace shell
