#include "platform/shell/FreedesktopNotifications.h"

#include <gio/gio.h>

#include <string_view>

#include "platform/base/Log.h"
#include "platform/base/RunLoop.h"

namespace shell {
namespace {

constexpr const char* kService = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";
// A service that does not answer in this time is not waited for any longer.
constexpr int kCallTimeoutMs = 5000;
// The notifications remembered for a click; the service closes older ones long before.
constexpr size_t kShownKept = 64;

std::string takeMessage(GError* error) {
    std::string message = error && error->message ? error->message : "unknown error";
    if (error) g_error_free(error);
    return message;
}

std::string iconAddress(const std::string& icon) {
    if (icon.empty() || icon.front() != '/') return icon;
    gchar* uri = g_filename_to_uri(icon.c_str(), nullptr, nullptr);
    std::string address = uri ? uri : "";
    g_free(uri);
    return address;
}

}  // namespace

// The connection, made by the thread when it is first needed, with the service's
// signals followed on the thread's context.
struct FreedesktopNotifications::Bus {
    GDBusConnection* connection = nullptr;
    guint actionSignal = 0, closedSignal = 0;
    bool tried = false;
    bool warned = false;  // a refused call is logged once, not for every message
    ~Bus() {
        if (!connection) return;
        if (actionSignal) g_dbus_connection_signal_unsubscribe(connection, actionSignal);
        if (closedSignal) g_dbus_connection_signal_unsubscribe(connection, closedSignal);
        g_object_unref(connection);
    }
};

FreedesktopNotifications::FreedesktopNotifications(std::string appName, std::optional<std::string> peerAddress,
                                                   std::string icon, std::string desktopEntry)
    : appName_(std::move(appName)),
      peerAddress_(std::move(peerAddress)),
      icon_(iconAddress(icon)),
      desktopEntry_(std::move(desktopEntry)),
      context_(g_main_context_new()) {
    thread_ = std::thread([this] { run(); });
}

FreedesktopNotifications::~FreedesktopNotifications() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    g_main_context_wakeup(context_);
    thread_.join();
    g_main_context_unref(context_);
}

void FreedesktopNotifications::present(const ui::LocalNotification& notification) {
    if (notification.alertBody.empty()) return;
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(notification);
    }
    g_main_context_wakeup(context_);
}

void FreedesktopNotifications::setActivationHandler(ActivationHandler handler) {
    std::lock_guard lock(mutex_);
    onActivation_ = std::move(handler);
}

void FreedesktopNotifications::flush() {
    std::unique_lock lock(mutex_);
    done_.wait(lock, [this] { return (queue_.empty() && !sending_) || stopping_; });
}

void FreedesktopNotifications::run() {
    g_main_context_push_thread_default(context_);
    {
        Bus bus;
        std::unique_lock lock(mutex_);
        while (!stopping_) {
            if (queue_.empty()) {
                // Waits for present(), the end, or the service's signals (dispatched here).
                lock.unlock();
                g_main_context_iteration(context_, TRUE);
                lock.lock();
                continue;
            }
            ui::LocalNotification next = std::move(queue_.front());
            queue_.pop_front();
            sending_ = true;
            lock.unlock();
            send(bus, next);
            lock.lock();
            sending_ = false;
            done_.notify_all();
        }
        done_.notify_all();
    }
    g_main_context_pop_thread_default(context_);
}

void FreedesktopNotifications::send(Bus& bus, const ui::LocalNotification& notification) {
    if (!bus.tried) {
        bus.tried = true;
        GError* error = nullptr;
        bus.connection = peerAddress_ ? g_dbus_connection_new_for_address_sync(
                                            peerAddress_->c_str(), G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT,
                                            nullptr, nullptr, &error)
                                      : g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
        if (!bus.connection) LOG_WARN("notifications: no desktop notification service: " << takeMessage(error));
        if (bus.connection) {
            // A click on a notification (its default action), and its close.
            auto onSignal = [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* signal,
                               GVariant* parameters, gpointer data) {
                auto* self = static_cast<FreedesktopNotifications*>(data);
                guint32 id = 0;
                if (std::string_view(signal) == "ActionInvoked" &&
                    g_variant_is_of_type(parameters, G_VARIANT_TYPE("(us)"))) {
                    const gchar* action = nullptr;
                    g_variant_get(parameters, "(u&s)", &id, &action);
                    if (std::string_view(action) == "default") self->activated(id);
                } else if (std::string_view(signal) == "NotificationClosed" &&
                           g_variant_is_of_type(parameters, G_VARIANT_TYPE("(uu)"))) {
                    g_variant_get(parameters, "(uu)", &id, nullptr);
                    self->shown_.erase(id);
                }
            };
            const char* sender = peerAddress_ ? nullptr : kService;
            bus.actionSignal =
                g_dbus_connection_signal_subscribe(bus.connection, sender, kService, "ActionInvoked", kPath, nullptr,
                                                   G_DBUS_SIGNAL_FLAGS_NONE, onSignal, this, nullptr);
            bus.closedSignal =
                g_dbus_connection_signal_subscribe(bus.connection, sender, kService, "NotificationClosed", kPath,
                                                   nullptr, G_DBUS_SIGNAL_FLAGS_NONE, onSignal, this, nullptr);
        }
    }
    if (!bus.connection) return;
    // The service may read the body as markup: a message's own "<" or "&" must show
    // as written and never become a link or a picture to fetch.
    gchar* escaped = g_markup_escape_text(notification.alertBody.c_str(), -1);
    GVariantBuilder actions, hints;
    g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
    g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
    // The default action is the click on the notification itself; its label is what a
    // service that shows buttons writes on it.
    g_variant_builder_add(&actions, "s", "default");
    g_variant_builder_add(&actions, "s", notification.alertAction.empty() ? "Open" : notification.alertAction.c_str());
    // A chat message, as a phone's messaging application files it.
    g_variant_builder_add(&hints, "{sv}", "category", g_variant_new_string("im.received"));
    if (!desktopEntry_.empty())
        g_variant_builder_add(&hints, "{sv}", "desktop-entry", g_variant_new_string(desktopEntry_.c_str()));
    GVariant* args = g_variant_new("(susssasa{sv}i)", appName_.c_str(), 0u, icon_.c_str(), appName_.c_str(), escaped,
                                   &actions, &hints, -1);
    g_free(escaped);
    GError* error = nullptr;
    // A peer connection has no bus names: the peer is the service.
    GVariant* reply =
        g_dbus_connection_call_sync(bus.connection, peerAddress_ ? nullptr : kService, kPath, kService, "Notify", args,
                                    G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, &error);
    if (reply) {
        guint32 id = 0;
        g_variant_get(reply, "(u)", &id);
        g_variant_unref(reply);
        if (shown_.size() >= kShownKept) shown_.erase(shown_.begin());
        shown_[id] = notification;
        return;
    }
    const std::string why = takeMessage(error);
    if (!bus.warned) LOG_WARN("notifications: the desktop did not take a notification: " << why);
    bus.warned = true;
}

void FreedesktopNotifications::activated(uint32_t id) {
    auto it = shown_.find(id);
    if (it == shown_.end()) return;  // another application's, or one long gone
    ActivationHandler handler;
    {
        std::lock_guard lock(mutex_);
        handler = onActivation_;
    }
    if (handler) base::RunLoop::main().post([handler, notification = it->second] { handler(notification); });
}

}  // namespace shell
