#include "platform/shell/testing/FakeNotificationService.h"

#include <gio/gio.h>

#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>

namespace shell {
namespace {

constexpr const char* kService = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";
constexpr const char* kIntrospection =
    "<node><interface name='org.freedesktop.Notifications'><method name='Notify'>"
    "<arg type='s' direction='in'/><arg type='u' direction='in'/><arg type='s' direction='in'/>"
    "<arg type='s' direction='in'/><arg type='s' direction='in'/><arg type='as' direction='in'/>"
    "<arg type='a{sv}' direction='in'/><arg type='i' direction='in'/><arg type='u' direction='out'/>"
    "</method><method name='CloseNotification'><arg type='u' direction='in'/></method></interface></node>";
// What a private bus's start unsets or sets, put back as it was.
constexpr const char* kKeptEnvironment[] = {"DISPLAY", "XDG_RUNTIME_DIR", "DBUS_SESSION_BUS_ADDRESS"};

}  // namespace

struct FakeNotificationService::State {
    On on = On::Peer;
    GTestDBus* bus = nullptr;  // the private session bus, when served there
    // The process's environment that the private bus's start and end change.
    std::vector<std::pair<std::string, std::string>> environment;
    std::thread thread;
    GMainContext* context = nullptr;
    GMainLoop* loop = nullptr;
    GDBusNodeInfo* node = nullptr;
    std::vector<GDBusConnection*> connections;  // the serving thread's
    std::string address;
    std::mutex mutex;
    std::condition_variable changed;
    bool started = false;          // guarded by mutex
    std::vector<Call> calls;       // guarded by mutex
    std::vector<uint32_t> closed;  // guarded by mutex
    uint32_t lastId = 0;           // guarded by mutex

    void serve();
    void registerOn(GDBusConnection* connection) {
        static const GDBusInterfaceVTable vtable = {&onCall, nullptr, nullptr, {}};
        g_dbus_connection_register_object(connection, kPath, node->interfaces[0], &vtable, this, nullptr, nullptr);
        connections.push_back(G_DBUS_CONNECTION(g_object_ref(connection)));
    }
    // The service's name on the bus, owned before anyone is told the bus's address.
    bool ownName(GDBusConnection* connection) {
        GVariant* reply = g_dbus_connection_call_sync(
            connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
            g_variant_new("(su)", kService, 4u /* do not queue */), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1,
            nullptr, nullptr);
        if (!reply) return false;
        guint32 answer = 0;
        g_variant_get(reply, "(u)", &answer);
        g_variant_unref(reply);
        return answer == 1;  // the primary owner
    }
    static gboolean onConnection(GDBusServer*, GDBusConnection* connection, gpointer data) {
        static_cast<State*>(data)->registerOn(connection);
        return TRUE;
    }
    static void onCall(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                       GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data);
};

void FakeNotificationService::State::serve() {
    context = g_main_context_new();
    g_main_context_push_thread_default(context);
    loop = g_main_loop_new(context, FALSE);
    node = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
    GDBusServer* server = nullptr;
    bool serving = false;
    if (on == On::Peer) {
        gchar* guid = g_dbus_generate_guid();
        server = g_dbus_server_new_sync("unix:tmpdir=/tmp", G_DBUS_SERVER_FLAGS_NONE, guid, nullptr, nullptr, nullptr);
        g_free(guid);
        if (server) {
            g_signal_connect(server, "new-connection", G_CALLBACK(onConnection), this);
            g_dbus_server_start(server);
            address = g_dbus_server_get_client_address(server);
            serving = true;
        }
    } else if (const gchar* busAddress = g_test_dbus_get_bus_address(bus)) {
        GDBusConnection* connection =
            g_dbus_connection_new_for_address_sync(busAddress,
                                                   GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                                                   nullptr, nullptr, nullptr);
        if (connection) {
            registerOn(connection);
            g_object_unref(connection);
            if (ownName(connection)) {
                address = busAddress;
                serving = true;
            }
        }
    }
    {
        std::lock_guard lock(mutex);
        started = true;
    }
    changed.notify_all();
    if (serving) g_main_loop_run(loop);
    for (GDBusConnection* c : connections) {
        g_dbus_connection_close_sync(c, nullptr, nullptr);
        g_object_unref(c);
    }
    if (server) {
        g_dbus_server_stop(server);
        g_object_unref(server);
    }
    g_dbus_node_info_unref(node);
    g_main_loop_unref(loop);
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);
}

void FakeNotificationService::State::onCall(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                            const gchar* method, GVariant* parameters,
                                            GDBusMethodInvocation* invocation, gpointer data) {
    auto* self = static_cast<State*>(data);
    if (std::string(method) == "CloseNotification") {
        guint32 id = 0;
        g_variant_get(parameters, "(u)", &id);
        {
            std::lock_guard lock(self->mutex);
            self->closed.push_back(id);
        }
        g_dbus_method_invocation_return_value(invocation, nullptr);
        return;
    }
    Call call;
    const gchar *app, *icon, *summary, *body;
    const gchar** actions = nullptr;
    GVariant* hints = nullptr;
    g_variant_get(parameters, "(&su&s&s&s^a&s@a{sv}i)", &app, &call.replaces, &icon, &summary, &body, &actions, &hints,
                  &call.timeout);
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
    uint32_t id = call.replaces;
    {
        std::lock_guard lock(self->mutex);
        self->calls.push_back(call);
        // A replaced notification keeps its id, as the service keeps it on screen.
        if (!id) id = ++self->lastId;
    }
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", id));
}

FakeNotificationService::FakeNotificationService(On on) : state_(std::make_unique<State>()) {
    state_->on = on;
    if (on == On::SessionBus) {
        // The bus daemon's address becomes the process's session bus. Starting it
        // unsets the display and the runtime folder as well, which the test keeps.
        for (const char* name : kKeptEnvironment)
            if (const char* value = g_getenv(name)) state_->environment.emplace_back(name, value);
        state_->bus = g_test_dbus_new(G_TEST_DBUS_NONE);
        g_test_dbus_up(state_->bus);
        for (const auto& [name, value] : state_->environment)
            if (name != "DBUS_SESSION_BUS_ADDRESS") g_setenv(name.c_str(), value.c_str(), TRUE);
    }
    State* state = state_.get();
    state_->thread = std::thread([state] { state->serve(); });
    std::unique_lock lock(state_->mutex);
    state_->changed.wait(lock, [state] { return state->started; });
}

FakeNotificationService::~FakeNotificationService() {
    g_main_context_invoke(
        state_->context,
        [](gpointer loop) {
            g_main_loop_quit(static_cast<GMainLoop*>(loop));
            return G_SOURCE_REMOVE;
        },
        state_->loop);
    state_->thread.join();
    if (state_->bus) {
        // Waits until the process's own session bus connection is let go.
        g_test_dbus_down(state_->bus);
        g_object_unref(state_->bus);
        g_unsetenv("DBUS_SESSION_BUS_ADDRESS");
        for (const auto& [name, value] : state_->environment) g_setenv(name.c_str(), value.c_str(), TRUE);
    }
}

const std::string& FakeNotificationService::address() const { return state_->address; }

std::vector<FakeNotificationService::Call> FakeNotificationService::calls() {
    std::lock_guard lock(state_->mutex);
    return state_->calls;
}

std::vector<uint32_t> FakeNotificationService::closed() {
    std::lock_guard lock(state_->mutex);
    return state_->closed;
}

void FakeNotificationService::invoke(uint32_t id, std::string action) {
    struct Click {
        State* state;
        uint32_t id;
        std::string action;
    };
    g_main_context_invoke_full(
        state_->context, G_PRIORITY_DEFAULT,
        [](gpointer data) {
            auto* click = static_cast<Click*>(data);
            for (GDBusConnection* c : click->state->connections)
                g_dbus_connection_emit_signal(c, nullptr, kPath, kService, "ActionInvoked",
                                              g_variant_new("(us)", click->id, click->action.c_str()), nullptr);
            return G_SOURCE_REMOVE;
        },
        new Click{state_.get(), id, std::move(action)}, [](gpointer data) { delete static_cast<Click*>(data); });
}

}  // namespace shell
