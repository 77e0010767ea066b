/*
 * Plays the desktop's notification service for tests, on a thread with its own GLib main loop.
 * Clients reach it either directly, through a peer-to-peer D-Bus server, or through a private bus
 * daemon whose address replaces the process's session bus while the object lives. The constructor
 * waits until the serving thread has published the address. From then on onCall records what
 * clients send under the mutex, calls() and closed() hand out copies, and invoke() posts a click
 * to the serving thread, which alone touches the connections.
 */
#include "platform/shell/testing/FakeNotificationService.h"

#include <fcntl.h>
#include <gio/gio.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

namespace shell {
namespace {

constexpr const char* kService = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";
// The argument types here, the format string onCall reads Notify with and the "(u)" it answers
// must change together.
constexpr const char* kIntrospection =
    "<node><interface name='org.freedesktop.Notifications'><method name='Notify'>"
    "<arg type='s' direction='in'/><arg type='u' direction='in'/><arg type='s' direction='in'/>"
    "<arg type='s' direction='in'/><arg type='s' direction='in'/><arg type='as' direction='in'/>"
    "<arg type='a{sv}' direction='in'/><arg type='i' direction='in'/><arg type='u' direction='out'/>"
    "</method><method name='CloseNotification'><arg type='u' direction='in'/></method></interface></node>";
// The private bus: anyone may own a name and send to anyone; it activates nothing.
constexpr const char* kBusConfig =
    "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
    " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
    "<busconfig><type>session</type><listen>unix:dir=@DIR@</listen>"
    "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
    "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n";

}  // namespace

// A bus daemon of the test's own, in a folder of its own. The daemon is the program
// the child execs at once: a child that went on as a copy of this process (as a bus
// watcher forked without an exec would) could inherit a lock another thread held at
// the fork and hang at its exit. It dies with the thread that started it (the test's
// main thread) and ends with this object.
class BusDaemon {
public:
    // Each step that fails returns early and leaves address_ empty, which is how the owner learns
    // that there is no bus.
    BusDaemon() {
        // mkdtemp writes the folder's name over the X's, so this has to be a writable array.
        char folder[] = "/tmp/cubby-bus-XXXXXX";
        if (!::mkdtemp(folder)) return;
        folder_ = folder;
        std::string config = kBusConfig;
        config.replace(config.find("@DIR@"), 5, folder_.string());
        const std::string configPath = (folder_ / "bus.conf").string();
        std::ofstream(configPath) << config;
        const std::string configArg = "--config-file=" + configPath;
        int out[2];
        // Close-on-exec keeps both pipe ends out of the daemon; the copy dup2 makes as its
        // standard output does not carry the flag and stays open.
        if (::pipe2(out, O_CLOEXEC) != 0) return;
        // Built before the fork, so that the child need not allocate memory.
        const char* const args[] = {"dbus-daemon", "--nofork", "--print-address=1", configArg.c_str(), nullptr};
        const pid_t parent = ::getpid();
        pid_ = ::fork();
        if (pid_ == 0) {
            // Only calls that are safe between fork and exec.
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            // The death signal covers only a parent that dies after prctl. If it died earlier, the
            // child already has another parent and leaves by itself.
            if (::getppid() != parent) ::_exit(1);
            ::dup2(out[1], STDOUT_FILENO);
            // A signal mask survives exec. Cleared, it cannot keep the daemon from getting the
            // SIGTERM that the destructor sends.
            sigset_t none;
            sigemptyset(&none);
            ::sigprocmask(SIG_SETMASK, &none, nullptr);
            ::execvp(args[0], const_cast<char* const*>(args));
            ::_exit(127);
        }
        ::close(out[1]);
        // Its first line is its address, once it listens; nothing at all when it fails.
        std::string line;
        char c;
        ssize_t n;
        // Read byte by byte up to the newline, as the daemon keeps its output open and waiting for
        // the end of file would hang. An interrupted read is tried again; end of file, when the
        // daemon exits early, ends the loop.
        while ((n = ::read(out[0], &c, 1)) == 1 || (n < 0 && errno == EINTR))
            if (n == 1) {
                if (c == '\n') break;
                line += c;
            }
        ::close(out[0]);
        address_ = line;
    }
    ~BusDaemon() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            // The daemon gets 5 seconds to end by itself. waitpid gives 0 while it still runs; any
            // other answer ends the loop, and a daemon that ended has then been reaped and leaves
            // no zombie.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            while (::waitpid(pid_, nullptr, WNOHANG) == 0) {
                if (std::chrono::steady_clock::now() > deadline) {
                    ::kill(pid_, SIGKILL);
                    ::waitpid(pid_, nullptr, 0);
                    break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        }
        // The overload with an error code reports a failed removal without throwing, which a
        // destructor must not do.
        std::error_code ignored;
        if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
    }
    BusDaemon(const BusDaemon&) = delete;
    BusDaemon& operator=(const BusDaemon&) = delete;
    // Its address; empty when it could not be started.
    const std::string& address() const { return address_; }

private:
    std::filesystem::path folder_;
    pid_t pid_ = -1;
    std::string address_;
};

// Shared by the test's thread and the serving thread. Fields without a lock are either set before
// the thread starts (on, bus), written by serve() before it sets started (context, loop, address),
// or used on the serving thread alone (connections).
struct FakeNotificationService::State {
    On on = On::Peer;
    std::unique_ptr<BusDaemon> bus;            // the private session bus, when served there
    std::optional<std::string> sessionBusWas;  // the process's own, put back at the end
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
    // Makes kPath answer on this connection, with this State as the data onCall gets. The
    // reference taken here keeps the connection alive until serve() closes it at its end.
    void registerOn(GDBusConnection* connection) {
        static const GDBusInterfaceVTable vtable = {&onCall, nullptr, nullptr, {}};
        g_dbus_connection_register_object(connection, kPath, node->interfaces[0], &vtable, this, nullptr, nullptr);
        connections.push_back(G_DBUS_CONNECTION(g_object_ref(connection)));
    }
    // The service's name on the bus, owned before anyone is told the bus's address.
    bool ownName(GDBusConnection* connection) {
        // The call blocks, so the name is held by the time serve() publishes the address; a client
        // that looks for the service at once finds it.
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
        // TRUE claims the connection; with the reference registerOn took, it stays open after this
        // handler.
        return TRUE;
    }
    static void onCall(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                       GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data);
};

// Body of the serving thread: sets up one of the two ways of serving, reports that it is ready,
// runs the loop until the destructor quits it, then takes everything down on the same thread.
void FakeNotificationService::State::serve() {
    context = g_main_context_new();
    // GDBus delivers calls and signals to the context that is the thread's default when an object
    // is registered or a server made, so this must come before both.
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
            // Started only after the handler is connected, so that no early client is missed.
            g_dbus_server_start(server);
            address = g_dbus_server_get_client_address(server);
            serving = true;
        }
    } else if (const gchar* busAddress = bus->address().empty() ? nullptr : bus->address().c_str()) {
        GDBusConnection* connection =
            g_dbus_connection_new_for_address_sync(busAddress,
                                                   GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                                                   nullptr, nullptr, nullptr);
        if (connection) {
            registerOn(connection);
            // registerOn holds its own reference, so the connection is still valid for ownName
            // below.
            g_object_unref(connection);
            if (ownName(connection)) {
                address = busAddress;
                serving = true;
            }
        }
    }
    {
        // Set when serving failed as well, or the constructor would wait for ever; address is then
        // empty. The lock also makes the fields written above visible to the thread that waits.
        std::lock_guard lock(mutex);
        started = true;
    }
    changed.notify_all();
    if (serving) g_main_loop_run(loop);
    // The loop has ended, so no handler can add to connections while they are closed.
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

// Runs on the serving thread. The interface has two methods, so whatever is not CloseNotification
// is read as Notify.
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
        // CloseNotification has no out argument, but the caller still waits for this empty reply.
        g_dbus_method_invocation_return_value(invocation, nullptr);
        return;
    }
    Call call;
    const gchar *app, *icon, *summary, *body;
    const gchar** actions = nullptr;
    GVariant* hints = nullptr;
    // The & strings point into parameters and are not freed. ^a&s allocates just the array, hence
    // the single g_free, and @a{sv} hands over a reference, hence the unref of hints.
    g_variant_get(parameters, "(&su&s&s&s^a&s@a{sv}i)", &app, &call.replaces, &icon, &summary, &body, &actions, &hints,
                  &call.timeout);
    for (const gchar** a = actions; a && *a; ++a) call.actions.emplace_back(*a);
    g_free(actions);
    call.appName = app;
    call.icon = icon;
    call.summary = summary;
    call.body = body;
    const gchar* category = nullptr;
    // The text found belongs to hints, so it is copied before the unref below. A hint that is
    // absent, or not a string, leaves the field as it was.
    if (g_variant_lookup(hints, "category", "&s", &category)) call.category = category;
    const gchar* entry = nullptr;
    if (g_variant_lookup(hints, "desktop-entry", "&s", &entry)) call.desktopEntry = entry;
    g_variant_unref(hints);
    uint32_t id = call.replaces;
    {
        std::lock_guard lock(self->mutex);
        // Recorded before the reply goes out, so a client that has its answer finds the call in
        // calls(). Two new notifications get ids 1 and 2; one that replaces 1 gets 1 again, and
        // the next new one 3.
        self->calls.push_back(call);
        // A replaced notification keeps its id, as the service keeps it on screen.
        if (!id) id = ++self->lastId;
    }
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", id));
}

FakeNotificationService::FakeNotificationService(On on) : state_(std::make_unique<State>()) {
    state_->on = on;
    if (on == On::SessionBus) {
        // The bus daemon's address becomes the process's session bus.
        if (const char* was = std::getenv("DBUS_SESSION_BUS_ADDRESS")) state_->sessionBusWas = was;
        // Started before the serving thread, which reads the bus's address without a lock.
        state_->bus = std::make_unique<BusDaemon>();
        if (!state_->bus->address().empty()) ::setenv("DBUS_SESSION_BUS_ADDRESS", state_->bus->address().c_str(), 1);
    }
    // The thread works on the State itself, not on this object; the destructor joins it before the
    // State goes.
    State* state = state_.get();
    state_->thread = std::thread([state] { state->serve(); });
    std::unique_lock lock(state_->mutex);
    // The predicate covers a thread that was ready before this wait began, as well as a spurious
    // wake-up.
    state_->changed.wait(lock, [state] { return state->started; });
}

FakeNotificationService::~FakeNotificationService() {
    // Run from inside the loop by the thread that holds the context. A quit called directly from
    // here could come before g_main_loop_run and be lost.
    g_main_context_invoke(
        state_->context,
        [](gpointer loop) {
            g_main_loop_quit(static_cast<GMainLoop*>(loop));
            return G_SOURCE_REMOVE;
        },
        state_->loop);
    // Joined before the bus goes, so the service closes its connection while the daemon still
    // runs.
    state_->thread.join();
    if (state_->bus) {
        state_->bus.reset();
        if (state_->sessionBusWas)
            ::setenv("DBUS_SESSION_BUS_ADDRESS", state_->sessionBusWas->c_str(), 1);
        else
            ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    }
}

// Needs no lock: the address is written before the constructor returns and not changed afterwards.
const std::string& FakeNotificationService::address() const { return state_->address; }

// A copy, since the serving thread may add a call as soon as the lock is released.
std::vector<FakeNotificationService::Call> FakeNotificationService::calls() {
    std::lock_guard lock(state_->mutex);
    return state_->calls;
}

std::vector<uint32_t> FakeNotificationService::closed() {
    std::lock_guard lock(state_->mutex);
    return state_->closed;
}

// Only posts the click and returns, so a test has to wait for the signal to arrive. An id that was
// never handed out is sent just the same.
void FakeNotificationService::invoke(uint32_t id, std::string action) {
    // Carries the arguments to the serving thread. It lives on the heap because invoke() may
    // return first; the last callback deletes it once the signal has been sent.
    struct Click {
        State* state;
        uint32_t id;
        std::string action;
    };
    g_main_context_invoke_full(
        state_->context, G_PRIORITY_DEFAULT,
        [](gpointer data) {
            auto* click = static_cast<Click*>(data);
            // Without a destination the signal goes to the other end of a peer connection, or as a
            // broadcast over the bus.
            for (GDBusConnection* c : click->state->connections)
                g_dbus_connection_emit_signal(c, nullptr, kPath, kService, "ActionInvoked",
                                              g_variant_new("(us)", click->id, click->action.c_str()), nullptr);
            return G_SOURCE_REMOVE;
        },
        new Click{state_.get(), id, std::move(action)}, [](gpointer data) { delete static_cast<Click*>(data); });
}

}  // namespace shell
