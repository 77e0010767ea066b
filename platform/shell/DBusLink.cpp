/*
 * Runs a private libdbus connection from a poll loop and uses it to test whether the session bus
 * answers. open() connects and registers the Impl callbacks that record which descriptors and
 * time-outs libdbus wants served; turn() waits on these, feeds the results back and dispatches
 * what has arrived. Replies then reach the callback given to call(), and other messages reach the
 * onMessage() handler through the filter. On a bus the greeting is itself such a call, so it
 * completes only if the caller keeps turning the link.
 */
#include "platform/shell/DBusLink.h"

#include <dbus/dbus.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <vector>

#include "platform/base/Log.h"

namespace shell {
namespace {

std::string takeError(DBusError& error) {
    std::string text = dbus_error_is_set(&error) ? std::string(error.name) + ": " + error.message : "unknown error";
    dbus_error_free(&error);
    return text;
}

}  // namespace

struct DBusLink::Impl {
    DBusConnection* connection = nullptr;
    std::vector<DBusWatch*> watches;
    std::map<DBusTimeout*, Clock::time_point> timeouts;  // each one's start
    std::function<void(DBusMessage*)> onMessage;
    bool greeted = false, failed = false, closing = false;

    static dbus_bool_t addWatch(DBusWatch* watch, void* data) {
        static_cast<Impl*>(data)->watches.push_back(watch);
        return TRUE;
    }
    static void removeWatch(DBusWatch* watch, void* data) {
        auto& list = static_cast<Impl*>(data)->watches;
        list.erase(std::remove(list.begin(), list.end(), watch), list.end());
    }
    static dbus_bool_t addTimeout(DBusTimeout* timeout, void* data) {
        static_cast<Impl*>(data)->timeouts[timeout] = Clock::now();
        return TRUE;
    }
    static void removeTimeout(DBusTimeout* timeout, void* data) { static_cast<Impl*>(data)->timeouts.erase(timeout); }
    // libdbus calls this when a time-out is switched on or off; either way its count starts again
    // from now.
    static void toggledTimeout(DBusTimeout* timeout, void* data) { addTimeout(timeout, data); }
    static DBusHandlerResult filter(DBusConnection*, DBusMessage* message, void* data) {
        auto* self = static_cast<Impl*>(data);
        if (self->onMessage && !self->closing) self->onMessage(message);
        // Leaves the message unclaimed, so libdbus still applies its own handling, such as an
        // error reply to a method call nobody answered.
        return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
    }

    // The time until the first of `until` and the connection's own time-outs, in ms.
    int waitMs(Clock::time_point until) const {
        auto next = until;
        for (const auto& [timeout, start] : timeouts)
            if (dbus_timeout_get_enabled(timeout))
                next = std::min(next, start + std::chrono::milliseconds(dbus_timeout_get_interval(timeout)));
        // Rounds up: 0.4 ms left becomes 1, where 0 would make the caller spin until the moment
        // comes. The clamp below turns a past moment into 0 and cuts a far one to 60 s, so a turn
        // can end before its limit with nothing done.
        const auto ms = std::chrono::ceil<std::chrono::milliseconds>(next - Clock::now()).count();
        return static_cast<int>(std::clamp<long long>(ms, 0, 60'000));
    }
    void handleTimeouts() {
        const auto now = Clock::now();
        // Collected first because handling a time-out can add or remove others, which would upset
        // a loop over the map.
        std::vector<DBusTimeout*> due;
        for (const auto& [timeout, start] : timeouts)
            if (dbus_timeout_get_enabled(timeout) &&
                now >= start + std::chrono::milliseconds(dbus_timeout_get_interval(timeout)))
                due.push_back(timeout);
        for (DBusTimeout* timeout : due) {
            if (!timeouts.count(timeout)) continue;  // removed by an earlier one
            // Restarted before the handler runs: the handler may remove this time-out, and writing
            // afterwards would put the dead pointer back into the map.
            timeouts[timeout] = now;
            dbus_timeout_handle(timeout);
        }
    }
};

DBusLink::DBusLink(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

std::unique_ptr<DBusLink> DBusLink::open(const std::string& address, bool bus, std::string* why, int greetingMs) {
    DBusError error;
    dbus_error_init(&error);
    DBusConnection* connection = dbus_connection_open_private(address.c_str(), &error);
    if (!connection) {
        if (why) *why = takeError(error);
        return nullptr;
    }
    auto impl = std::make_unique<Impl>();
    impl->connection = connection;
    // Keeps libdbus from ending the process when the peer goes away; dead() reports the loss
    // instead.
    dbus_connection_set_exit_on_disconnect(connection, FALSE);
    // libdbus may call the add functions during these registrations, so Impl has to exist by now.
    // It lives on the heap, so the raw pointer stays good when the link takes it over.
    dbus_connection_set_watch_functions(connection, &Impl::addWatch, &Impl::removeWatch, nullptr, impl.get(), nullptr);
    dbus_connection_set_timeout_functions(connection, &Impl::addTimeout, &Impl::removeTimeout, &Impl::toggledTimeout,
                                          impl.get(), nullptr);
    dbus_connection_add_filter(connection, &Impl::filter, impl.get(), nullptr);
    std::unique_ptr<DBusLink> link(new DBusLink(std::move(impl)));
    if (!bus) {
        link->impl_->greeted = true;
        return link;
    }
    // The bus's greeting, answered while the owner turns the connection.
    Impl* state = link->impl_.get();
    link->call(dbus_message_new_method_call(DBUS_SERVICE_DBUS, DBUS_PATH_DBUS, DBUS_INTERFACE_DBUS, "Hello"),
               greetingMs, [state](DBusMessage* reply, const std::string&) {
                   const char* name = nullptr;
                   if (reply && dbus_message_get_args(reply, nullptr, DBUS_TYPE_STRING, &name, DBUS_TYPE_INVALID)) {
                       // Hello is sent by hand here, so libdbus has to be told the name the bus
                       // assigned. The text belongs to the reply, which is released after this
                       // callback.
                       dbus_bus_set_unique_name(state->connection, name);
                       state->greeted = true;
                   } else {
                       state->failed = true;
                   }
               });
    return link;
}

// A private connection must be closed before its last reference is dropped. Both steps can still
// call back into Impl, which outlives them because impl_ is destroyed after this body; closing
// keeps the owner's handlers silent meanwhile.
DBusLink::~DBusLink() {
    impl_->closing = true;
    dbus_connection_close(impl_->connection);
    dbus_connection_unref(impl_->connection);
}

void DBusLink::call(DBusMessage* message, int timeoutMs, Reply onReply) {
    DBusPendingCall* pending = nullptr;
    const bool queued = message && dbus_connection_send_with_reply(impl_->connection, message, &pending, timeoutMs);
    if (message) dbus_message_unref(message);
    // On a closed connection libdbus can report success yet leave pending null, so both are
    // checked. In this case onReply runs inside call() itself, not in a later turn().
    if (!queued || !pending) {
        if (onReply) onReply(nullptr, "the connection is closed");
        return;
    }
    struct Waiting {
        Impl* impl;
        Reply onReply;
    };
    auto notify = [](DBusPendingCall* call, void* data) {
        auto* waiting = static_cast<Waiting*>(data);
        DBusMessage* reply = dbus_pending_call_steal_reply(call);
        if (!waiting->impl->closing && waiting->onReply) {
            DBusError error;
            dbus_error_init(&error);
            // An error reply, including the one libdbus makes up on a time-out, reaches the
            // callback as a null reply with "name: message" as its text.
            if (reply && dbus_set_error_from_message(&error, reply))
                waiting->onReply(nullptr, takeError(error));
            else
                waiting->onReply(reply, reply ? "" : "no reply");
        }
        // The reply is released here, so a callback that wants to keep it must take its own
        // reference.
        if (reply) dbus_message_unref(reply);
    };
    if (!dbus_pending_call_set_notify(pending, notify, new Waiting{impl_.get(), std::move(onReply)},
                                      [](void* data) { delete static_cast<Waiting*>(data); }))
        dbus_pending_call_cancel(pending);
    dbus_pending_call_unref(pending);
}

void DBusLink::send(DBusMessage* message) {
    if (!message) return;
    dbus_message_set_no_reply(message, TRUE);
    dbus_connection_send(impl_->connection, message, nullptr);
    dbus_message_unref(message);
}

void DBusLink::onMessage(std::function<void(DBusMessage*)> handler) { impl_->onMessage = std::move(handler); }

void DBusLink::turn(Clock::time_point until, int wakeFd) {
    Impl& impl = *impl_;
    {
        std::vector<pollfd> fds;
        std::vector<DBusWatch*> polled;
        if (wakeFd >= 0) fds.push_back({wakeFd, POLLIN, 0});
        for (DBusWatch* watch : impl.watches) {
            if (!dbus_watch_get_enabled(watch)) continue;
            const unsigned flags = dbus_watch_get_flags(watch);
            short events = 0;
            if (flags & DBUS_WATCH_READABLE) events |= POLLIN;
            if (flags & DBUS_WATCH_WRITABLE) events |= POLLOUT;
            fds.push_back({dbus_watch_get_unix_fd(watch), events, 0});
            polled.push_back(watch);
        }
        // A negative result, as when a signal interrupts the wait, skips the descriptors below but
        // still serves time-outs and queued messages.
        const int ready = ::poll(fds.data(), fds.size(), impl.waitMs(until));
        const size_t first = wakeFd >= 0 ? 1 : 0;
        if (ready > 0 && wakeFd >= 0 && (fds[0].revents & POLLIN)) {
            eventfd_t count = 0;
            (void)eventfd_read(wakeFd, &count);
        }
        for (size_t i = first; ready > 0 && i < fds.size(); ++i) {
            DBusWatch* watch = polled[i - first];
            const short revents = fds[i].revents;
            // Handling an earlier watch may have removed this one; the pointer is only compared
            // with the current list before it is used.
            if (!revents || std::find(impl.watches.begin(), impl.watches.end(), watch) == impl.watches.end()) continue;
            unsigned flags = 0;
            if (revents & POLLIN) flags |= DBUS_WATCH_READABLE;
            if (revents & POLLOUT) flags |= DBUS_WATCH_WRITABLE;
            if (revents & POLLHUP) flags |= DBUS_WATCH_HANGUP;
            if (revents & (POLLERR | POLLNVAL)) flags |= DBUS_WATCH_ERROR;
            dbus_watch_handle(watch, flags);
        }
        // Time-outs come before dispatch because an expired call only queues its error reply; the
        // loop below can then deliver it in the same turn.
        impl.handleTimeouts();
        while (dbus_connection_get_dispatch_status(impl.connection) == DBUS_DISPATCH_DATA_REMAINS)
            dbus_connection_dispatch(impl.connection);
    }
}

bool DBusLink::sent() const { return !dbus_connection_has_messages_to_send(impl_->connection); }

bool DBusLink::greeted() const { return impl_->greeted; }

bool DBusLink::dead() const { return impl_->failed || !dbus_connection_get_is_connected(impl_->connection); }

std::optional<std::string> sessionBusAddress() {
    if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address && *address) return address;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime || !*runtime) return std::nullopt;
    const std::string socket = std::string(runtime) + "/bus";
    std::error_code error;
    if (!std::filesystem::is_socket(socket, error)) return std::nullopt;
    // D-Bus addresses allow few characters unescaped; a space in the path becomes %20. The result
    // is libdbus memory, hence the dbus_free below.
    char* escaped = dbus_address_escape_value(socket.c_str());
    if (!escaped) return std::nullopt;
    std::string address = std::string("unix:path=") + escaped;
    dbus_free(escaped);
    return address;
}

bool busAnswers(const std::string& address, std::chrono::milliseconds within, std::string* why) {
    // Taken before open(), so connecting counts against the limit too. The greeting keeps its
    // default time-out of 2000 ms, so a longer limit does not wait longer for a silent bus.
    const auto until = DBusLink::Clock::now() + within;
    auto link = DBusLink::open(address, true, why);
    if (!link) return false;
    while (!link->greeted() && !link->dead() && DBusLink::Clock::now() < until) link->turn(until, -1);
    if (link->greeted()) return true;
    if (why)
        *why = link->dead() ? "the bus refused the connection"
                            : "no answer within " + std::to_string(within.count()) + " ms";
    return false;
}

bool keepSessionBusIfAnswering(std::chrono::milliseconds within) {
    const auto address = sessionBusAddress();
    // With no address found, the environment is left as it is and nothing is logged.
    if (!address) return false;
    std::string why;
    if (busAnswers(*address, within, &why)) return true;
    LOG_WARN("shell: the session bus does not answer (" << why
                                                        << "); the window starts without it: no desktop "
                                                           "notifications and no input method over the bus");
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
    return false;
}

}  // namespace shell
