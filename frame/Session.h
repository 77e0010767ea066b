// Session: one parent's session as one object. A sign-in begins one and its end
// (a sign-out, either answer to the signed-in-elsewhere alert, another parent's
// sign-in) drops it whole; a process starts with a session that has no parent, the
// one the login screen works in, so nothing a killed process started lives on.
//
// The session owns the signed-in parent's record (parent(): her token, her ids, the
// user the messaging side acts under) for its whole life; one without a parent holds
// an empty one. Changes the application makes to it during the session (a new
// portrait, a new name) go to that session's record, and its end clears it: work
// that kept it (parentRecord(), for another thread) reads nothing of hers after.
//
// The session owns the work it started: its requests, uploads and downloads (started
// through start(), which AppServerRequest and every download use), its timers
// (schedule()) and what it shows over the screens (show(): bars, spinners, overlays,
// pickers, alerts). Its end cancels every request still running, so none of their
// callbacks ever runs, and runs instead what each one asked to run when it is cut
// short (to take down a bar it put up); it invalidates its timers and takes down
// whatever it still shows. Nothing it started runs after; a job it handed to another
// queue brings its result back to the main queue only while it is open. What it
// holds beyond its work (the parent's class context, the chat's sign-in, what the
// home screen shows of her) is let go by the releases atEnd() registered, once its
// work is down. SignInGeneration stays the second net for work it does not own (the
// messaging kit's callbacks).
//
// What it holds of the parent beyond that is its own: her class context (classes())
// and the chat's sign-in (chatTokenHad()). Screens read them from the session they
// hold, and its end empties them, so a screen of his that outlives his session finds
// nothing of hers there, nor of his.
//
// Work holds its session: a screen keeps the session it was made in (HeldSession)
// and starts its work there, so a screen of his that outlives his session starts
// nothing in hers. Session::current() is read where a screen is made and where a
// session begins or ends.
//
//   frame::HeldSession session_{frame::Session::current()};  // a screen's: the one it was made in
//   const auto userId = session_->parent().userId();
//   shown_ = session_->show([] { ui::ProgressHUD::dismiss(); });  // kept while it shows
//   session_->schedule(5, false, [](base::Timer&) { ... });
//
// Main thread only: sessions begin and end there, and what they take down is views.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "frame/Helper.h"
#include "platform/base/Timer.h"
#include "platform/net/HttpClient.h"

namespace frame {

class ClassSelect;

class Session : public std::enable_shared_from_this<Session> {
public:
    // The session now, never absent.
    static Session& current();
    // A sign-in: the session now ends and hers begins, holding her record.
    static Session& signIn(const HelperRecord& record);
    // A sign-out: the session now ends and one without a parent begins.
    static Session& signOut();

    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;
    // A session goes only once it has ended (the next one began): one that goes open
    // took nothing down, and says so in the log.
    ~Session();

    // Until its end.
    bool isOpen() const { return open_; }
    // A session that has ended; work started on it starts nothing.
    static Session& ended();

    // The signed-in parent's record, empty without one (and once the session ended).
    // Main thread; work on another thread reads parentRecord().
    const Helper& parent() const { return *parent_; }
    // The same record, kept by work that reads it from another queue; cleared at the
    // session's end.
    std::shared_ptr<const Helper> parentRecord() const { return parent_; }
    // A change the application makes to the parent's record (a new portrait, a new
    // name); nothing once the session has ended.
    void updateParent(const std::function<void(HelperRecord&)>& change);

    // The parent's class context: her classes, the chosen class, the school, the
    // teachers, the chat's contacts and the cameras. Held for the session's life and
    // emptied at its end; made on first use. Main thread: a reader on another thread
    // keeps the shared one, taken on the main thread.
    ClassSelect& classes() { return *sharedClasses(); }
    std::shared_ptr<ClassSelect> sharedClasses();
    // The chat's sign-in: once the session's chat token was had, every connect of the
    // chat does the session's sign-in work; not before, and not once it has ended.
    void setChatTokenHad() { chatTokenHad_ = open_; }
    bool chatTokenHad() const { return chatTokenHad_ && open_; }

    // What the session holds beyond its own work (what the home screen shows of the
    // parent, the messaging kit's session): `release` runs at its end,
    // after its requests, timers and shown things are down and the end hook has run,
    // in the order registered. Once the session has ended, `release` runs at once.
    void atEnd(std::function<void()> release);

    // Starts a request (an upload or a download too) on `client` as work of this
    // session: at its end, a request still running is cancelled and `cut` runs in
    // place of its callbacks. A session that has ended starts nothing and returns
    // null; neither callbacks nor `cut` run.
    std::shared_ptr<net::HttpTask> start(net::HttpClient& client, net::HttpRequest request,
                                         net::HttpCallbacks callbacks, std::function<void()> cut = {});
    // A download into `target` (replacing it when complete) started as start() does.
    std::shared_ptr<net::HttpTask> download(net::HttpClient& client, std::string url, std::filesystem::path target,
                                            net::HttpCallbacks callbacks, std::function<void()> cut = {},
                                            double timeout = net::kDefaultTimeout, bool ignoreCache = false);
    // A timer of this session, invalidated at its end (null once it has ended).
    std::shared_ptr<base::Timer> schedule(double interval, bool repeats, std::function<void(base::Timer&)> callback);

    // What a job on the global queue hands back to the main queue: `then` runs there
    // while the session is open; once it has ended, `dropped` runs in its place (to let
    // go of what the job made). Both are let go on the main queue.
    struct Outcome {
        std::function<void()> then = {};
        std::function<void()> dropped = {};
    };
    // A job of this session: `job` runs on the global queue and its outcome comes
    // back to the main queue as above. The job itself always runs, even handed over
    // by a session that has ended: it may be tidying up after it.
    void dispatch(std::function<Outcome()> job);

    // Something the session shows; `takeDown` runs at the session's end unless the
    // handle went first (the thing was taken down by its own code). A handle outliving
    // its session is harmless.
    class Shown {
    public:
        Shown() = default;
        Shown(Shown&&) noexcept = default;
        Shown& operator=(Shown&& other) noexcept;
        ~Shown();
        // Forgets the thing without taking it down.
        void release();
        explicit operator bool() const { return entry_ != nullptr; }

    private:
        friend class Session;
        explicit Shown(std::shared_ptr<std::function<void()>> entry) : entry_(std::move(entry)) {}
        std::shared_ptr<std::function<void()>> entry_;
    };
    // Once the session has ended, `takeDown` runs at once.
    [[nodiscard]] Shown show(std::function<void()> takeDown);

    // Work of this session still going: requests running, timers valid, things shown.
    size_t requestsRunning() const;
    size_t timersRunning() const;
    size_t thingsShown() const;
    // Jobs handed to the global queue whose outcome has not come back yet.
    size_t jobsRunning() const { return jobs_; }

    // What every session's end does besides, once its own work is down: the
    // application closes whatever is presented over its screens. While it runs, the
    // ended session is still the current one, so a screen that shows again then
    // starts nothing. Set at start-up; main thread.
    static void setEndHook(std::function<void()> hook);

private:
    friend class HeldSession;
    explicit Session(HelperRecord parent) : parent_(std::make_shared<Helper>(std::move(parent))) {}
    // The session now, to be held weakly.
    static std::weak_ptr<Session> currentHeld();
    // Cancels, invalidates and takes down what it owns; once only.
    void end();
    // Ends the session now, if any, and begins the next one with `parent`.
    static Session& begin(HelperRecord parent);
    void prune();

    struct Request {
        std::weak_ptr<net::HttpTask> task;
        std::shared_ptr<std::function<void()>> cut;  // emptied when the request ends
    };
    bool open_ = true;
    std::shared_ptr<Helper> parent_;
    std::vector<std::function<void()>> releases_;
    std::vector<Request> requests_;
    std::vector<std::weak_ptr<base::Timer>> timers_;
    std::vector<std::weak_ptr<std::function<void()>>> shown_;
    size_t jobs_ = 0;  // main thread
    std::shared_ptr<ClassSelect> classes_;
    bool chatTokenHad_ = false;
};

// The session its holder was made in, kept weakly: a screen's member, set where the
// screen is made (from Session::current()), and a cell's or a task's, handed the
// session of the screen that made it. Work started through it goes to that session;
// once that session has ended, the holder reaches an ended one, which starts nothing.
// There is no default: a holder never takes "the session now" unawares.
class HeldSession {
public:
    explicit HeldSession(Session& session);
    Session& operator*() const;
    Session* operator->() const { return &**this; }
    // The session now, from here on (a screen that lives across sessions, as the home
    // screen does, takes each one as it begins).
    void renew();

private:
    std::weak_ptr<Session> session_;
};

}  // namespace frame
