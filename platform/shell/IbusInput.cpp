/*
 * Holds a D-Bus conversation with IBus on one worker thread, joined to the caller by two queues
 * under one mutex. Calls such as focusIn() and processKey() put a Job in the first and write the
 * eventfd; run() swaps that queue out and send() turns each Job into a call on the input context.
 * Replies and signals become Said entries in the second, which take() hands over. Jobs stay queued
 * until the reply to setUp() has given the context its path. The link, context and preedit fields
 * are used by the thread without the lock.
 */
#include "platform/shell/IbusInput.h"

#include <dbus/dbus.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <mutex>
#include <utility>

#include "platform/base/Log.h"
#include "platform/shell/DBusLink.h"
#include "platform/shell/IbusAddressWatch.h"

namespace shell {
namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kIbusService = "org.freedesktop.IBus";
constexpr const char* kIbusPath = "/org/freedesktop/IBus";
constexpr const char* kContext = "org.freedesktop.IBus.InputContext";
// The input context is made within this time, or the method is taken as gone: a
// daemon just started on a busy machine is slow to greet.
constexpr int kSetUpMs = 30'000;
// A key's answer is waited for this long at most; the window gives up far sooner
// (it types the key as it stands) but still takes the answer when it comes.
constexpr int kKeyAnswerMs = 120'000;
// What the window asks of the method: compositions shown in the text (preedit), and
// told when the text input has the focus.
constexpr dbus_uint32_t kCapabilities = (1u << 0) | (1u << 3);
// Marks a key's release within its modifiers: processKey() adds it, and onMessage() drops
// forwarded keys that carry it. A release with state 0x1 is sent as 0x40000001.
constexpr uint32_t kReleaseMask = 1u << 30;

IbusInput::Said saying(IbusInput::Said::Kind kind, std::string text = {}) {
    IbusInput::Said said;
    said.kind = kind;
    said.text = std::move(text);
    return said;
}

// The text of an IBusText: a variant holding ("IBusText", attachments, text, attributes).
std::optional<std::string> textOf(DBusMessageIter* arg) {
    // Each level's type is checked before it is entered or read, since libdbus iterators must not
    // be recursed into or read as the wrong type. Any mismatch gives nullopt, which callers keep
    // apart from a text that is present but empty.
    if (dbus_message_iter_get_arg_type(arg) != DBUS_TYPE_VARIANT) return std::nullopt;
    DBusMessageIter variant, fields;
    dbus_message_iter_recurse(arg, &variant);
    if (dbus_message_iter_get_arg_type(&variant) != DBUS_TYPE_STRUCT) return std::nullopt;
    dbus_message_iter_recurse(&variant, &fields);
    for (int skipped = 0; skipped < 2; ++skipped)  // its type's name, its attachments
        if (!dbus_message_iter_next(&fields)) return std::nullopt;
    if (dbus_message_iter_get_arg_type(&fields) != DBUS_TYPE_STRING) return std::nullopt;
    const char* text = nullptr;
    dbus_message_iter_get_basic(&fields, &text);
    // The pointer refers to memory of the message, so the text is copied out before the message
    // can go.
    return std::string(text ? text : "");
}

}  // namespace

// Tries three sources in turn: the environment variable, the file named after this machine's id,
// then any file whose name ends in this display's suffix. A machine file that is missing or holds
// no address falls through to the scan.
std::optional<std::string> IbusInput::address() {
    if (const char* set = std::getenv("IBUS_ADDRESS"); set && *set) return std::string(set);
    // The daemon's file for this machine and display: "<machine id>-<host>-<display>".
    std::string display = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "";
    if (display.empty()) display = ":0.0";
    // The last colon splits host from number. ":7.0" gives an empty host and "7.0", so the suffix
    // becomes "-unix-7"; "localhost:10.0" gives "-localhost-10". The screen after the dot plays no
    // part in the file's name.
    const auto colon = display.rfind(':');
    if (colon == std::string::npos) return std::nullopt;
    std::string host = display.substr(0, colon), number = display.substr(colon + 1);
    if (host.empty()) host = "unix";
    if (const auto dot = number.find('.'); dot != std::string::npos) number.resize(dot);
    const std::string suffix = "-" + host + "-" + number;
    const auto folder = IbusAddressWatch::folder();
    DBusError error;
    dbus_error_init(&error);
    if (char* machine = dbus_try_get_local_machine_id(&error)) {
        const auto file = folder / (std::string(machine) + suffix);
        dbus_free(machine);
        if (auto found = IbusAddressWatch::addressIn(file)) return found;
    }
    dbus_error_free(&error);
    // Without a machine id of its own, the newest file written for this display.
    std::optional<std::string> newest;
    std::filesystem::file_time_type newestAt{};
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        const std::string name = entry.path().filename();
        // The name must be longer than the suffix, which also keeps the subtraction from wrapping.
        // For "other-unix-7" and "-unix-7" the comparison starts at 12 - 7 = 5.
        if (name.size() <= suffix.size() || name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
            continue;
        const auto at = entry.last_write_time(ec);
        // The time is compared before the file is read, and newestAt moves only when an address
        // was found. A newer file without one therefore cannot hide an older file that has it; on
        // equal times the first one met stays.
        if (ec || (newest && at <= newestAt)) continue;
        if (auto found = IbusAddressWatch::addressIn(entry.path())) {
            newest = found;
            newestAt = at;
        }
    }
    return newest;
}

// What the thread works on, shared with it.
struct IbusInput::State {
    // One request to the thread. processKey() fills the first five fields by position, so their
    // order here matters.
    struct Job {
        enum class Kind { FocusIn, FocusOut, Reset, Cursor, Key } kind = Kind::Reset;
        uint64_t key = 0;
        uint32_t keysym = 0, keycode = 0, modifiers = 0;
        int32_t x = 0, y = 0, width = 0, height = 0;
    };

    std::string address;
    std::function<void()> wake;
    int wakeFd = -1;  // an eventfd: what the window asks, and the end, wake the thread

    std::mutex mutex;
    std::deque<Job> jobs;    // guarded by mutex
    std::vector<Said> said;  // guarded by mutex
    bool stopping = false;   // guarded by mutex

    // The thread's only.
    std::unique_ptr<DBusLink> link;
    std::string context;  // the input context's path, once made
    // Set by loseIt() and never cleared: it ends run() and keeps Lost from being said twice.
    bool lost = false;
    // The last composition text received, kept while hidden so that ShowPreeditText, which brings
    // no text, can show it again.
    std::string preedit;
    bool preeditShown = false;

    ~State() {
        if (wakeFd >= 0) ::close(wakeFd);
    }
    // The job is in the queue before the eventfd is written, so a thread woken by it finds the
    // job. The eventfd keeps its count, so a write made while the thread is busy is still there
    // when it next waits.
    void queue(const Job& job) {
        {
            std::lock_guard lock(mutex);
            jobs.push_back(job);
        }
        (void)eventfd_write(wakeFd, 1);
    }
    void say(Said s) {
        {
            std::lock_guard lock(mutex);
            said.push_back(std::move(s));
        }
        // Called with the mutex released: a wake that went straight to take() would otherwise lock
        // the same mutex twice.
        if (wake) wake();
    }
    void loseIt(const std::string& why) {
        if (lost) return;
        lost = true;
        LOG_WARN("input method: " << why);
        say(saying(Said::Kind::Lost));
    }
    void run();
    void setUp();
    void send(const Job& job);
    void onMessage(DBusMessage* message);
    void showPreedit() { say(saying(Said::Kind::Preedit, preeditShown ? preedit : std::string())); }
    // Needs a context path, as libdbus does not accept an empty one; send() and the reply in
    // setUp() run only once it is set.
    DBusMessage* method(const char* name) const {
        return dbus_message_new_method_call(kIbusService, context.c_str(), kContext, name);
    }
};

// The body of the thread. Each round takes the jobs, sends them, asks for the context once the
// link has greeted, checks for loss and then waits in turn(). It ends on stopping or lost; jobs
// still queued then are not sent.
void IbusInput::State::run() {
    std::string why;
    link = DBusLink::open(address, true, &why, kSetUpMs);
    if (!link) {
        loseIt("the input method cannot be reached (" + why + ")");
        return;
    }
    link->onMessage([this](DBusMessage* message) { onMessage(message); });
    // One deadline covers both the greeting and the reply to CreateInputContext. It starts after
    // open() has returned, so time spent there is not counted.
    const auto setUpBy = Clock::now() + std::chrono::milliseconds(kSetUpMs);
    bool asked = false;
    while (true) {
        std::deque<Job> todo;
        {
            std::lock_guard lock(mutex);
            if (stopping) break;
            // Before the context exists the jobs stay where they are, in order. Swapping also
            // keeps the lock short: sending happens without it, so the window's calls are not held
            // up by the link.
            if (!context.empty()) todo.swap(jobs);
        }
        for (const Job& job : todo) send(job);
        if (!asked && link->greeted()) {
            setUp();
            asked = true;
        }
        if (link->dead()) loseIt("the input method's connection ended");
        // Checked only while there is no context. Once it is made, a slow method is bounded by
        // each key's own time limit instead.
        if (context.empty() && !lost && Clock::now() >= setUpBy) loseIt("the input method did not answer");
        if (lost) break;
        // Until the context is made the wait must end by setUpBy, or the check above would not run
        // in time. Afterwards there is no such deadline, and the hour is just a long bound.
        link->turn(context.empty() ? setUpBy : Clock::now() + std::chrono::hours(1), wakeFd);
    }
    link.reset();  // the input context goes with the connection
}

void IbusInput::State::setUp() {
    DBusMessage* create = dbus_message_new_method_call(kIbusService, kIbusPath, kIbusService, "CreateInputContext");
    const char* name = "cubby";
    // libdbus takes arguments by address, so a string is passed as the address of its pointer.
    dbus_message_append_args(create, DBUS_TYPE_STRING, &name, DBUS_TYPE_INVALID);
    link->call(create, kSetUpMs, [this](DBusMessage* reply, const std::string& error) {
        const char* path = nullptr;
        // A null reply and a reply without an object path both end in Lost; the error text is used
        // when there is one, else "no path".
        if (!reply || !dbus_message_get_args(reply, nullptr, DBUS_TYPE_OBJECT_PATH, &path, DBUS_TYPE_INVALID)) {
            loseIt("the input method made no input context (" + (error.empty() ? "no path" : error) + ")");
            return;
        }
        // Set before method() is called, which reads it. It also opens the queue: jobs held so far
        // go out in the next round of run(), after SetCapabilities.
        context = path;
        DBusMessage* capabilities = method("SetCapabilities");
        dbus_message_append_args(capabilities, DBUS_TYPE_UINT32, &kCapabilities, DBUS_TYPE_INVALID);
        link->send(capabilities);
        say(saying(Said::Kind::Ready));
    });
}

void IbusInput::State::send(const Job& job) {
    switch (job.kind) {
        case Job::Kind::FocusIn:
            return link->send(method("FocusIn"));
        case Job::Kind::FocusOut:
            return link->send(method("FocusOut"));
        case Job::Kind::Reset:
            return link->send(method("Reset"));
        case Job::Kind::Cursor: {
            DBusMessage* m = method("SetCursorLocation");
            dbus_message_append_args(m, DBUS_TYPE_INT32, &job.x, DBUS_TYPE_INT32, &job.y, DBUS_TYPE_INT32, &job.width,
                                     DBUS_TYPE_INT32, &job.height, DBUS_TYPE_INVALID);
            return link->send(m);
        }
        case Job::Kind::Key: {
            DBusMessage* m = method("ProcessKeyEvent");
            dbus_message_append_args(m, DBUS_TYPE_UINT32, &job.keysym, DBUS_TYPE_UINT32, &job.keycode, DBUS_TYPE_UINT32,
                                     &job.modifiers, DBUS_TYPE_INVALID);
            // The answer comes in the method's order, after what it said before it.
            link->call(m, kKeyAnswerMs, [this, key = job.key](DBusMessage* reply, const std::string&) {
                // Stays FALSE when there is no reply or it holds no boolean. The key is then
                // answered as not handled, so its id still comes back to the window.
                dbus_bool_t handled = FALSE;
                if (reply) (void)dbus_message_get_args(reply, nullptr, DBUS_TYPE_BOOLEAN, &handled, DBUS_TYPE_INVALID);
                Said answer = saying(Said::Kind::Answer);
                answer.key = key;
                answer.handled = handled == TRUE;
                say(std::move(answer));
            });
            return;
        }
    }
}

void IbusInput::State::onMessage(DBusMessage* message) {
    // Only signals from this context's path and interface pass; anything that comes before the
    // context is made is ignored.
    if (context.empty() || dbus_message_get_type(message) != DBUS_MESSAGE_TYPE_SIGNAL ||
        !dbus_message_has_path(message, context.c_str()) || !dbus_message_has_interface(message, kContext))
        return;
    DBusMessageIter args;
    const bool hasArgs = dbus_message_iter_init(message, &args);
    if (dbus_message_has_member(message, "CommitText")) {
        // An empty commit would insert nothing and is not reported.
        if (auto text = hasArgs ? textOf(&args) : std::nullopt; text && !text->empty())
            say(saying(Said::Kind::Commit, *text));
    } else if (dbus_message_has_member(message, "UpdatePreeditText") ||
               dbus_message_has_member(message, "UpdatePreeditTextWithMode")) {
        // (text, caret, visible[, mode])
        auto text = hasArgs ? textOf(&args) : std::nullopt;
        if (!text) return;
        // Taken as visible when the signal has no boolean in third place. The two steps below move
        // from the text past the caret to that flag.
        dbus_bool_t visible = TRUE;
        if (dbus_message_iter_next(&args) && dbus_message_iter_next(&args) &&
            dbus_message_iter_get_arg_type(&args) == DBUS_TYPE_BOOLEAN)
            dbus_message_iter_get_basic(&args, &visible);
        // The text is stored even when it is not visible. An update with "ni" and visible false
        // says "", and a later ShowPreeditText says "ni".
        preedit = *text;
        preeditShown = visible == TRUE;
        showPreedit();
    } else if (dbus_message_has_member(message, "HidePreeditText")) {
        preeditShown = false;
        showPreedit();
    } else if (dbus_message_has_member(message, "ShowPreeditText")) {
        preeditShown = true;
        showPreedit();
    } else if (dbus_message_has_member(message, "ForwardKeyEvent")) {
        dbus_uint32_t keysym = 0, keycode = 0, modifiers = 0;
        // All three numbers must be there and the key must be a press; a forwarded release says
        // nothing.
        if (dbus_message_get_args(message, nullptr, DBUS_TYPE_UINT32, &keysym, DBUS_TYPE_UINT32, &keycode,
                                  DBUS_TYPE_UINT32, &modifiers, DBUS_TYPE_INVALID) &&
            !(modifiers & kReleaseMask)) {
            Said forward = saying(Said::Kind::Forward);
            forward.keysym = keysym;
            say(std::move(forward));
        }
    }
}

IbusInput::IbusInput(std::string address, std::function<void()> wake) : state_(std::make_shared<State>()) {
    state_->address = std::move(address);
    state_->wake = std::move(wake);
    // Made before the thread starts, since run() waits on it. Non-blocking, so writing to it
    // cannot stall the window.
    state_->wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    // The lambda holds its own reference to the state, so the eventfd stays open until both the
    // thread and this object have let go.
    thread_ = std::thread([state = state_] { state->run(); });
}

IbusInput::~IbusInput() {
    {
        std::lock_guard lock(state_->mutex);
        // Set under the lock and before the eventfd is written, so the woken thread sees it at the
        // top of its loop. Joining while holding the lock would deadlock, hence the inner scope.
        state_->stopping = true;
    }
    (void)eventfd_write(state_->wakeFd, 1);
    // The thread never waits on the method, only for its own wake: it leaves at once.
    thread_.join();
}

void IbusInput::focusIn() { state_->queue({State::Job::Kind::FocusIn}); }

void IbusInput::focusOut() { state_->queue({State::Job::Kind::FocusOut}); }

void IbusInput::reset() { state_->queue({State::Job::Kind::Reset}); }

void IbusInput::setCursor(int x, int y, int width, int height) {
    State::Job job{State::Job::Kind::Cursor};
    job.x = x;
    job.y = y;
    job.width = width;
    job.height = height;
    state_->queue(job);
}

uint64_t IbusInput::processKey(uint32_t keysym, uint32_t keycode, uint32_t state, bool release) {
    // Ids start at 1, so the 0 in a Said that is no Answer matches no key. The counter needs no
    // lock because the thread sees only the copy in the Job.
    const uint64_t key = ++nextKey_;
    state_->queue({State::Job::Kind::Key, key, keysym, keycode, state | (release ? kReleaseMask : 0u)});
    return key;
}

std::vector<IbusInput::Said> IbusInput::take() {
    std::lock_guard lock(state_->mutex);
    // Moves the entries out and leaves an empty list in one locked step, so nothing is handed over
    // twice or lost between two calls.
    return std::exchange(state_->said, {});
}

}  // namespace shell
