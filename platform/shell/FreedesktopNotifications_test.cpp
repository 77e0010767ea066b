// The desktop's notifications over D-Bus: each one is a Notify call to the service
// with the application's name, icon and desktop entry, the text as written and a
// default action whose click hands the notification back on the main thread; a
// service that cannot be reached loses them without holding anyone up.
#include "platform/shell/FreedesktopNotifications.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include "platform/base/Json.h"
#include "platform/base/RunLoop.h"

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace shell {
namespace {

constexpr const char* kIntrospection =
    "<node><interface name='org.freedesktop.Notifications'><method name='Notify'>"
    "<arg type='s' direction='in'/><arg type='u' direction='in'/><arg type='s' direction='in'/>"
    "<arg type='s' direction='in'/><arg type='s' direction='in'/><arg type='as' direction='in'/>"
    "<arg type='a{sv}' direction='in'/><arg type='i' direction='in'/><arg type='u' direction='out'/>"
    "</method></interface></node>";

// A notification service of the test's own on a private D-Bus address, served by a
// thread with its own main context: it records each Notify and answers with an id.
class FakeNotificationService {
public:
    struct Call {
        std::string appName, icon, summary, body, category, desktopEntry;
        std::vector<std::string> actions;
        uint32_t replaces = 0;
        int32_t timeout = 0;
    };

    FakeNotificationService() {
        thread_ = std::thread([this] { serve(); });
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return started_; });
    }
    ~FakeNotificationService() {
        g_main_context_invoke(
            context_,
            [](gpointer loop) {
                g_main_loop_quit(static_cast<GMainLoop*>(loop));
                return G_SOURCE_REMOVE;
            },
            loop_);
        thread_.join();
    }
    const std::string& address() const { return address_; }
    std::vector<Call> calls() {
        std::lock_guard lock(mutex_);
        return calls_;
    }
    // The person's click on a notification's action, as the service signals it.
    void invoke(uint32_t id, std::string action) {
        struct Click {
            FakeNotificationService* self;
            uint32_t id;
            std::string action;
        };
        g_main_context_invoke_full(
            context_, G_PRIORITY_DEFAULT,
            [](gpointer data) {
                auto* click = static_cast<Click*>(data);
                for (GDBusConnection* c : click->self->connections_)
                    g_dbus_connection_emit_signal(c, nullptr, "/org/freedesktop/Notifications",
                                                  "org.freedesktop.Notifications", "ActionInvoked",
                                                  g_variant_new("(us)", click->id, click->action.c_str()), nullptr);
                return G_SOURCE_REMOVE;
            },
            new Click{this, id, std::move(action)}, [](gpointer data) { delete static_cast<Click*>(data); });
    }

private:
    void serve() {
        context_ = g_main_context_new();
        g_main_context_push_thread_default(context_);
        loop_ = g_main_loop_new(context_, FALSE);
        node_ = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
        gchar* guid = g_dbus_generate_guid();
        GDBusServer* server =
            g_dbus_server_new_sync("unix:tmpdir=/tmp", G_DBUS_SERVER_FLAGS_NONE, guid, nullptr, nullptr, nullptr);
        g_free(guid);
        if (server) {
            g_signal_connect(server, "new-connection", G_CALLBACK(onConnection), this);
            g_dbus_server_start(server);
            address_ = g_dbus_server_get_client_address(server);
        }
        {
            std::lock_guard lock(mutex_);
            started_ = true;
        }
        changed_.notify_all();
        if (server) g_main_loop_run(loop_);
        for (GDBusConnection* c : connections_) {
            g_dbus_connection_close_sync(c, nullptr, nullptr);
            g_object_unref(c);
        }
        if (server) {
            g_dbus_server_stop(server);
            g_object_unref(server);
        }
        g_dbus_node_info_unref(node_);
        g_main_loop_unref(loop_);
        g_main_context_pop_thread_default(context_);
        g_main_context_unref(context_);
    }

    static gboolean onConnection(GDBusServer*, GDBusConnection* connection, gpointer data) {
        auto* self = static_cast<FakeNotificationService*>(data);
        static const GDBusInterfaceVTable vtable = {&onCall, nullptr, nullptr, {}};
        g_dbus_connection_register_object(connection, "/org/freedesktop/Notifications", self->node_->interfaces[0],
                                          &vtable, self, nullptr, nullptr);
        self->connections_.push_back(G_DBUS_CONNECTION(g_object_ref(connection)));
        return TRUE;
    }

    static void onCall(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                       GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
        auto* self = static_cast<FakeNotificationService*>(data);
        Call call;
        const gchar *app, *icon, *summary, *body;
        const gchar** actions = nullptr;
        GVariant* hints = nullptr;
        g_variant_get(parameters, "(&su&s&s&s^a&s@a{sv}i)", &app, &call.replaces, &icon, &summary, &body, &actions,
                      &hints, &call.timeout);
        for (const gchar** a = actions; a && *a; ++a) call.actions.emplace_back(*a);
        g_free(actions);
        call.appName = app;
        call.icon = icon;
        call.summary = summary;
        call.body = body;
        const gchar* category = nullptr;
        if (g_variant_lookup(hints, "category", "&s", &category)) call.category = category;
        const gchar* entry = nullptr;
        if (g_variant_lookup(hints, "desktop-entry", "&s", &entry)) call.desktopEntry = entry;
        g_variant_unref(hints);
        uint32_t id = 0;
        {
            std::lock_guard lock(self->mutex_);
            self->calls_.push_back(call);
            id = static_cast<uint32_t>(self->calls_.size());
        }
        if (std::string(method) == "Notify")
            g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", id));
    }

    std::thread thread_;
    GMainContext* context_ = nullptr;
    GMainLoop* loop_ = nullptr;
    GDBusNodeInfo* node_ = nullptr;
    std::vector<GDBusConnection*> connections_;  // the serving thread's
    std::string address_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool started_ = false;     // guarded by mutex_
    std::vector<Call> calls_;  // guarded by mutex_
};

ui::LocalNotification note(std::string text) {
    ui::LocalNotification n;
    n.alertBody = std::move(text);
    return n;
}

TEST(FreedesktopNotificationsTest, EachNotificationIsOneNotifyWithItsTextAsWritten) {
    FakeNotificationService service;
    ASSERT_FALSE(service.address().empty());
    FreedesktopNotifications notifications("Cubby", service.address());
    notifications.present(note("王丽老师:明天见"));
    // Markup in a message is shown as written, never taken as markup.
    notifications.present(note("陈老师:<a href=\"http://x\">作业</a> & <img src=\"http://x/p.png\"/>"));
    notifications.present(note(""));  // nothing to say: nothing shown
    notifications.flush();

    const auto calls = service.calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].appName, "Cubby");
    EXPECT_EQ(calls[0].summary, "Cubby");
    EXPECT_EQ(calls[0].body, "王丽老师:明天见");
    EXPECT_EQ(calls[0].replaces, 0u);
    EXPECT_EQ(calls[0].timeout, -1);
    EXPECT_EQ(calls[0].category, "im.received");
    EXPECT_EQ(
        calls[1].body,
        "陈老师:&lt;a href=&quot;http://x&quot;&gt;作业&lt;/a&gt; &amp; &lt;img src=&quot;http://x/p.png&quot;/&gt;");
}

// The notification carries the application's icon (a file's address), its desktop
// entry and a default action labelled as the notification says; a click on it hands
// that notification, with what it announced, to the handler on the main thread. Other
// actions and other applications' notifications hand nothing back.
TEST(FreedesktopNotificationsTest, ANotificationCarriesTheIconAndItsClickHandsItBack) {
    FakeNotificationService service;
    ASSERT_FALSE(service.address().empty());
    FreedesktopNotifications notifications("Cubby", service.address(), "/opt/cubby 1/share/cubby/images/AppIcon.png",
                                           "org.cubby.Cubby");
    std::vector<ui::LocalNotification> clicked;
    notifications.setActivationHandler([&](const ui::LocalNotification& n) {
        EXPECT_TRUE(base::RunLoop::main().isMainThread());
        clicked.push_back(n);
    });
    auto first = note("王丽老师:明天见");
    first.alertAction = "查看";
    first.userInfo = {{"kw", {{"cType", "PR"}, {"tId", "301"}}}};
    auto second = note("陈静老师:好的");
    second.userInfo = {{"kw", {{"cType", "PR"}, {"tId", "302"}}}};
    notifications.present(first);
    notifications.present(second);
    notifications.flush();

    const auto calls = service.calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].icon, "file:///opt/cubby%201/share/cubby/images/AppIcon.png");
    EXPECT_EQ(calls[0].desktopEntry, "org.cubby.Cubby");
    EXPECT_EQ(calls[0].actions, (std::vector<std::string>{"default", "查看"}));
    EXPECT_EQ(calls[1].actions.at(0), "default");

    // Signals come in order: once the last one's click is in, the others were seen.
    service.invoke(1, "reply");
    service.invoke(77, "default");
    service.invoke(2, "default");
    ASSERT_TRUE(base::RunLoop::main().runUntil([&] { return !clicked.empty(); }, 30));
    base::RunLoop::main().runUntilIdle();
    ASSERT_EQ(clicked.size(), 1u);
    EXPECT_EQ(clicked[0].alertBody, "陈静老师:好的");
    EXPECT_EQ(base::stringOrEmpty(base::objectMember(clicked[0].userInfo, "kw"), "tId"), "302");
}

TEST(FreedesktopNotificationsTest, WithoutAServiceNotificationsAreDroppedAndNobodyWaits) {
    FreedesktopNotifications notifications("Cubby", "unix:path=/nonexistent/cubby-bus");
    const auto start = std::chrono::steady_clock::now();
    notifications.present(note("王丽老师:明天见"));
    notifications.present(note("王丽老师:后天见"));
    notifications.flush();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

}  // namespace
}  // namespace shell
