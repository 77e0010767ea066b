#include "platform/shell/FreedesktopNotifications.h"

#include <gio/gio.h>

#include "platform/base/Log.h"

namespace shell {
namespace {

constexpr const char* kService = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";
// A service that does not answer in this time is not waited for any longer.
constexpr int kCallTimeoutMs = 5000;

std::string takeMessage(GError* error) {
    std::string message = error && error->message ? error->message : "unknown error";
    if (error) g_error_free(error);
    return message;
}

}  // namespace

// The connection, made by the thread when it is first needed.
struct FreedesktopNotifications::Bus {
    GDBusConnection* connection = nullptr;
    bool tried = false;
    bool warned = false;  // a refused call is logged once, not for every message
    ~Bus() {
        if (connection) g_object_unref(connection);
    }
};

FreedesktopNotifications::FreedesktopNotifications(std::string appName, std::optional<std::string> peerAddress)
    : appName_(std::move(appName)), peerAddress_(std::move(peerAddress)) {
    thread_ = std::thread([this] { run(); });
}

FreedesktopNotifications::~FreedesktopNotifications() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void FreedesktopNotifications::present(const ui::LocalNotification& notification) {
    if (notification.alertBody.empty()) return;
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(notification.alertBody);
    }
    wake_.notify_all();
}

void FreedesktopNotifications::flush() {
    std::unique_lock lock(mutex_);
    done_.wait(lock, [this] { return (queue_.empty() && !sending_) || stopping_; });
}

void FreedesktopNotifications::run() {
    Bus bus;
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        if (stopping_) break;
        std::string body = std::move(queue_.front());
        queue_.pop_front();
        sending_ = true;
        lock.unlock();
        send(bus, body);
        lock.lock();
        sending_ = false;
        done_.notify_all();
    }
    done_.notify_all();
}

void FreedesktopNotifications::send(Bus& bus, const std::string& body) {
    if (!bus.tried) {
        bus.tried = true;
        GError* error = nullptr;
        bus.connection = peerAddress_ ? g_dbus_connection_new_for_address_sync(
                                            peerAddress_->c_str(), G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT,
                                            nullptr, nullptr, &error)
                                      : g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
        if (!bus.connection) LOG_WARN("notifications: no desktop notification service: " << takeMessage(error));
    }
    if (!bus.connection) return;
    // The service may read the body as markup: a message's own "<" or "&" must show
    // as written and never become a link or a picture to fetch.
    gchar* escaped = g_markup_escape_text(body.c_str(), -1);
    GVariantBuilder actions, hints;
    g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
    g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
    // A chat message, as a phone's messaging application files it.
    g_variant_builder_add(&hints, "{sv}", "category", g_variant_new_string("im.received"));
    GVariant* args =
        g_variant_new("(susssasa{sv}i)", appName_.c_str(), 0u, "", appName_.c_str(), escaped, &actions, &hints, -1);
    g_free(escaped);
    GError* error = nullptr;
    // A peer connection has no bus names: the peer is the service.
    GVariant* reply =
        g_dbus_connection_call_sync(bus.connection, peerAddress_ ? nullptr : kService, kPath, kService, "Notify", args,
                                    G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, &error);
    if (reply) {
        g_variant_unref(reply);
        return;
    }
    const std::string why = takeMessage(error);
    if (!bus.warned) LOG_WARN("notifications: the desktop did not take a notification: " << why);
    bus.warned = true;
}

}  // namespace shell
