#include "platform/shell/FreedesktopNotifications.h"

#include <dbus/dbus.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/base/Log.h"
#include "platform/base/RunLoop.h"
#include "platform/base/Text.h"
#include "platform/shell/DBusLink.h"

namespace shell {
namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kService = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";
// A service that does not answer in this time is not waited for any longer.
constexpr int kCallTimeoutMs = 5000;
// The notifications remembered for a click; the service closes older ones long before.
constexpr size_t kShownKept = 64;
// The rest of the end's bound, for the thread to leave once it has closed what it showed.
constexpr auto kLeaveWithin = std::chrono::milliseconds(500);

// Text as D-Bus carries it: valid UTF-8 (an invalid byte becomes a replacement).
std::string wire(const std::string& text) {
    if (dbus_validate_utf8(text.c_str(), nullptr)) return text;
    return base::Text::toUtf8(base::Text::toUtf16(text));
}

std::string iconAddress(const std::string& icon) {
    if (icon.empty() || icon.front() != '/') return icon;
    std::string address = "file://";
    for (unsigned char c : icon) {
        if (std::isalnum(c) || std::string_view("/-._~").find(char(c)) != std::string_view::npos) {
            address += char(c);
        } else {
            static const char* hex = "0123456789ABCDEF";
            address += '%';
            address += hex[c >> 4];
            address += hex[c & 15];
        }
    }
    return address;
}

void appendString(DBusMessageIter* iter, const std::string& text) {
    const std::string valid = wire(text);
    const char* value = valid.c_str();
    dbus_message_iter_append_basic(iter, DBUS_TYPE_STRING, &value);
}

}  // namespace

// What the thread works on, shared with it so that a thread left behind at the end
// still has it.
struct FreedesktopNotifications::State : std::enable_shared_from_this<State> {
    struct Job {
        enum class Kind { Show, Withdraw, WithdrawAll, Close } kind = Kind::Show;
        ui::LocalNotification notification;
        std::string thread;
        uint32_t id = 0;  // Close's
        uint64_t epoch = 0;
    };
    struct Shown {
        ui::LocalNotification notification;
        uint64_t epoch = 0;  // withdrawAll()s before it was presented
    };

    std::string appName, icon, desktopEntry;
    std::optional<std::string> address;  // where the service is: a peer's or the session bus's
    bool peer = false;
    int wake = -1;  // an eventfd: present(), withdraw() and the end wake the thread

    std::mutex mutex;
    std::condition_variable changed;
    ActivationHandler onActivation;  // guarded by mutex
    std::deque<Job> jobs;            // waiting; guarded by mutex
    bool busy = false;               // a call is out; guarded by mutex
    bool stopping = false;           // guarded by mutex
    bool finished = false;           // the thread has left; guarded by mutex
    // Counts withdrawAll(): a click on what was presented before the last one (a
    // session that has ended) is not handed back. Main thread's, read anywhere.
    std::atomic<uint64_t> epoch{0};
    Clock::time_point endBy;  // guarded by mutex

    // The thread's only.
    std::unique_ptr<DBusLink> link;
    bool tried = false, warned = false;
    std::string serviceOwner;                  // the bus name that answered (a bus's)
    std::map<uint32_t, Shown> shown;           // by the service's id, while it may be clicked
    std::map<std::string, uint32_t> byThread;  // a thread's shown notification

    ~State() {
        if (wake >= 0) ::close(wake);
    }
    void wakeUp() const { (void)eventfd_write(wake, 1); }
    void queue(Job job) {
        {
            std::lock_guard lock(mutex);
            jobs.push_back(std::move(job));
        }
        wakeUp();
    }
    void run();
    bool connect();
    void start(Job job);
    void show(const ui::LocalNotification& notification, uint64_t shownIn);
    void close(uint32_t id);
    void forget(uint32_t id);
    void answered() {
        {
            std::lock_guard lock(mutex);
            busy = false;
        }
        changed.notify_all();
    }
    void onMessage(DBusMessage* message);
    DBusMessage* method(const char* name) const {
        return dbus_message_new_method_call(peer ? nullptr : kService, kPath, kService, name);
    }
};

void FreedesktopNotifications::State::run() {
    std::unique_lock lock(mutex);
    while (true) {
        if (stopping && ((jobs.empty() && !busy) || Clock::now() >= endBy)) break;
        if (!busy && !jobs.empty()) {
            Job job = std::move(jobs.front());
            jobs.pop_front();
            busy = true;
            lock.unlock();
            start(std::move(job));
            lock.lock();
            continue;
        }
        const auto until = stopping ? endBy : Clock::now() + std::chrono::hours(1);
        lock.unlock();
        if (link) {
            link->turn(until, wake);
            if (link->dead()) {
                if (!warned) LOG_WARN("notifications: the session bus did not answer; desktop notifications are off");
                warned = true;
                link.reset();  // its calls end unanswered
                shown.clear();
                byThread.clear();
                answered();
            }
        } else {
            pollfd fd{wake, POLLIN, 0};
            const auto ms = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now()).count();
            if (::poll(&fd, 1, static_cast<int>(std::clamp<long long>(ms, 0, 60'000))) > 0) {
                eventfd_t count = 0;
                (void)eventfd_read(wake, &count);
            }
        }
        lock.lock();
    }
    // What was asked and not done is dropped; the connection closes here.
    jobs.clear();
    lock.unlock();
    link.reset();
    lock.lock();
    finished = true;
    changed.notify_all();
}

bool FreedesktopNotifications::State::connect() {
    if (tried) return link != nullptr;
    tried = true;
    std::string why = "no session bus";
    if (address) link = DBusLink::open(*address, !peer, &why);
    if (!link) {
        LOG_WARN("notifications: no desktop notification service: " << why);
        warned = true;
        return false;
    }
    link->onMessage([this](DBusMessage* message) { onMessage(message); });
    if (!peer) {
        // The service's clicks and closes come to this connection.
        DBusMessage* match =
            dbus_message_new_method_call(DBUS_SERVICE_DBUS, DBUS_PATH_DBUS, DBUS_INTERFACE_DBUS, "AddMatch");
        const std::string rule =
            std::string("type='signal',sender='") + kService + "',interface='" + kService + "',path='" + kPath + "'";
        const char* text = rule.c_str();
        dbus_message_append_args(match, DBUS_TYPE_STRING, &text, DBUS_TYPE_INVALID);
        link->send(match);
    }
    return true;
}

void FreedesktopNotifications::State::start(Job job) {
    if (!connect()) {
        answered();
        return;
    }
    switch (job.kind) {
        case Job::Kind::Show:
            show(job.notification, job.epoch);
            return;
        case Job::Kind::Withdraw: {
            const auto it = byThread.find(job.thread);
            if (it == byThread.end()) break;
            const uint32_t id = it->second;
            forget(id);
            close(id);
            return;
        }
        case Job::Kind::WithdrawAll: {
            // Closed one after another, each as a call of its own.
            std::vector<uint32_t> ids;
            for (const auto& entry : shown) ids.push_back(entry.first);
            shown.clear();
            byThread.clear();
            if (ids.empty()) break;
            {
                std::lock_guard lock(mutex);
                for (size_t i = ids.size() - 1; i > 0; --i) jobs.push_front(Job{Job::Kind::Close, {}, {}, ids[i]});
            }
            close(ids.front());
            return;
        }
        case Job::Kind::Close:
            close(job.id);
            return;
    }
    answered();
}

void FreedesktopNotifications::State::show(const ui::LocalNotification& notification, uint64_t shownIn) {
    const std::string thread = notification.threadIdentifier;
    const uint32_t replaces = thread.empty() || !byThread.count(thread) ? 0 : byThread[thread];
    DBusMessage* message = method("Notify");
    DBusMessageIter args, actions, hints, entry, value;
    dbus_message_iter_init_append(message, &args);
    appendString(&args, appName);
    dbus_message_iter_append_basic(&args, DBUS_TYPE_UINT32, &replaces);
    appendString(&args, icon);
    appendString(&args, notification.alertTitle.empty() ? appName : notification.alertTitle);
    // The service may read the body as markup: a message's own "<" or "&" must show
    // as written and never become a link or a picture to fetch.
    appendString(&args, base::Text::htmlEscaped(notification.alertBody));
    // The default action is the click on the notification itself; its label is what a
    // service that shows buttons writes on it.
    dbus_message_iter_open_container(&args, DBUS_TYPE_ARRAY, "s", &actions);
    appendString(&actions, "default");
    appendString(&actions, notification.alertAction.empty() ? "Open" : notification.alertAction);
    dbus_message_iter_close_container(&args, &actions);
    // A chat message, as a phone's messaging application files it.
    std::vector<std::pair<const char*, std::string>> hinted{{"category", "im.received"}};
    if (!desktopEntry.empty()) hinted.emplace_back("desktop-entry", desktopEntry);
    dbus_message_iter_open_container(&args, DBUS_TYPE_ARRAY, "{sv}", &hints);
    for (const auto& [key, text] : hinted) {
        dbus_message_iter_open_container(&hints, DBUS_TYPE_DICT_ENTRY, nullptr, &entry);
        dbus_message_iter_append_basic(&entry, DBUS_TYPE_STRING, &key);
        dbus_message_iter_open_container(&entry, DBUS_TYPE_VARIANT, "s", &value);
        appendString(&value, text);
        dbus_message_iter_close_container(&entry, &value);
        dbus_message_iter_close_container(&hints, &entry);
    }
    dbus_message_iter_close_container(&args, &hints);
    const dbus_int32_t expires = -1;
    dbus_message_iter_append_basic(&args, DBUS_TYPE_INT32, &expires);
    link->call(message, kCallTimeoutMs,
               [this, notification, replaces, shownIn](DBusMessage* reply, const std::string& why) {
                   dbus_uint32_t id = 0;
                   if (reply && dbus_message_get_args(reply, nullptr, DBUS_TYPE_UINT32, &id, DBUS_TYPE_INVALID)) {
                       if (const char* sender = dbus_message_get_sender(reply); sender && !peer) serviceOwner = sender;
                       if (replaces && replaces != id) forget(replaces);
                       if (shown.size() >= kShownKept) forget(shown.begin()->first);
                       shown[id] = Shown{notification, shownIn};
                       if (!notification.threadIdentifier.empty()) byThread[notification.threadIdentifier] = id;
                   } else if (!warned) {
                       LOG_WARN("notifications: the desktop did not take a notification: " << why);
                       warned = true;
                   }
                   answered();
               });
}

void FreedesktopNotifications::State::close(uint32_t id) {
    DBusMessage* message = method("CloseNotification");
    dbus_message_append_args(message, DBUS_TYPE_UINT32, &id, DBUS_TYPE_INVALID);
    link->call(message, kCallTimeoutMs, [this](DBusMessage*, const std::string&) { answered(); });
}

void FreedesktopNotifications::State::forget(uint32_t id) {
    shown.erase(id);
    for (auto it = byThread.begin(); it != byThread.end();) it = it->second == id ? byThread.erase(it) : std::next(it);
}

void FreedesktopNotifications::State::onMessage(DBusMessage* message) {
    if (dbus_message_get_type(message) != DBUS_MESSAGE_TYPE_SIGNAL || !dbus_message_has_path(message, kPath)) return;
    // On a bus, only the service that showed them speaks for its notifications.
    if (!peer && (serviceOwner.empty() || !dbus_message_has_sender(message, serviceOwner.c_str()))) return;
    dbus_uint32_t id = 0;
    if (dbus_message_is_signal(message, kService, "NotificationClosed")) {
        dbus_uint32_t reason = 0;
        if (dbus_message_get_args(message, nullptr, DBUS_TYPE_UINT32, &id, DBUS_TYPE_UINT32, &reason,
                                  DBUS_TYPE_INVALID))
            forget(id);
        return;
    }
    const char* action = nullptr;
    if (!dbus_message_is_signal(message, kService, "ActionInvoked") ||
        !dbus_message_get_args(message, nullptr, DBUS_TYPE_UINT32, &id, DBUS_TYPE_STRING, &action, DBUS_TYPE_INVALID) ||
        std::string_view(action) != "default")
        return;
    const auto it = shown.find(id);
    if (it == shown.end()) return;  // another application's, or one withdrawn
    ActivationHandler handler;
    {
        std::lock_guard lock(mutex);
        handler = onActivation;
    }
    if (!handler) return;
    base::RunLoop::main().post([handler, shown = it->second, weak = weak_from_this()] {
        if (auto self = weak.lock(); self && self->epoch == shown.epoch) handler(shown.notification);
    });
}

FreedesktopNotifications::FreedesktopNotifications(std::string appName, std::optional<std::string> peerAddress,
                                                   std::string icon, std::string desktopEntry)
    : state_(std::make_shared<State>()) {
    state_->appName = std::move(appName);
    state_->icon = iconAddress(icon);
    state_->desktopEntry = std::move(desktopEntry);
    state_->peer = peerAddress.has_value();
    // Read here, on the main thread: the environment is not read from other threads.
    state_->address = peerAddress ? std::move(peerAddress) : sessionBusAddress();
    state_->wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    thread_ = std::thread([state = state_] { state->run(); });
}

FreedesktopNotifications::~FreedesktopNotifications() {
    {
        std::lock_guard lock(state_->mutex);
        state_->stopping = true;
        state_->endBy = Clock::now() + kEndWithin;
    }
    state_->wakeUp();
    std::unique_lock lock(state_->mutex);
    if (!state_->changed.wait_for(lock, kEndWithin + kLeaveWithin, [this] { return state_->finished; })) {
        LOG_WARN("notifications: the notification thread did not end within " << (kEndWithin + kLeaveWithin).count()
                                                                              << " ms; it is left behind");
        thread_.detach();
        return;
    }
    lock.unlock();
    thread_.join();
}

void FreedesktopNotifications::present(const ui::LocalNotification& notification) {
    if (notification.alertBody.empty()) return;
    LOG_INFO("notifications: a message is handed to the desktop");
    state_->queue({State::Job::Kind::Show, notification, {}, 0, state_->epoch});
}

void FreedesktopNotifications::withdraw(const std::string& thread) {
    if (!thread.empty()) state_->queue({State::Job::Kind::Withdraw, {}, thread});
}

void FreedesktopNotifications::withdrawAll() {
    ++state_->epoch;
    state_->queue({State::Job::Kind::WithdrawAll, {}, {}});
}

void FreedesktopNotifications::setActivationHandler(ActivationHandler handler) {
    std::lock_guard lock(state_->mutex);
    state_->onActivation = std::move(handler);
}

void FreedesktopNotifications::flush() {
    std::unique_lock lock(state_->mutex);
    state_->changed.wait(lock, [this] { return (state_->jobs.empty() && !state_->busy) || state_->finished; });
}

}  // namespace shell
