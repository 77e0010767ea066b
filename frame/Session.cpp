/*
 * Keeps the one current session and replaces it at each sign-in or sign-out: begin() ends the old
 * one, advances the sign-in generation and installs the next. Work started through a session is
 * noted in lists that end() walks to cancel requests, stop timers and take down what is shown,
 * before the releases run and the record is cleared. Tasks, timers and shown entries are noted
 * weakly, so prune() sweeps out the finished ones as new work comes in. Jobs for the global queue
 * also hold the session weakly and look at it again on the main queue.
 */
#include "frame/Session.h"

#include <algorithm>
#include <utility>

#include "frame/ClassSelect.h"
#include "frame/SignInGeneration.h"
#include "platform/base/DispatchQueue.h"
#include "platform/base/Log.h"
#include "platform/base/RunLoop.h"

namespace frame {

namespace {

// The session now; made on first use. Holders keep it weakly, so an ended session
// goes as soon as the next one begins.
std::shared_ptr<Session>& slot() {
    // The pointer itself is never deleted, so the session in it is not destroyed by static
    // destruction at exit.
    static auto* session = new std::shared_ptr<Session>();
    return *session;
}

std::function<void()>& endHook() {
    static auto* hook = new std::function<void()>();
    return *hook;
}

}  // namespace

Session& Session::begin(HelperRecord parent) {
    base::checkMainThread();
    if (auto& session = slot()) session->end();
    SignInGeneration::advance();
    // The constructor is private, so make_shared could not reach it.
    slot().reset(new Session(std::move(parent)));
    return *slot();
}

Session& Session::ended() {
    // Closed by hand and not through end(), so making it does not run the end hook. It is kept for
    // the life of the process, which lets HeldSession return a reference to it.
    static auto* session = [] {
        auto* over = new std::shared_ptr<Session>(new Session(HelperRecord{}));
        (*over)->open_ = false;
        return over;
    }();
    return **session;
}

std::weak_ptr<Session> Session::currentHeld() { return current().shared_from_this(); }

Session& Session::current() {
    base::checkMainThread();
    auto& session = slot();
    if (!session) session.reset(new Session(HelperRecord{}));
    return *session;
}

// begin() takes its record by value, so the copy is made before the old session's end clears its
// own parent.
Session& Session::signIn(const HelperRecord& record) { return begin(record); }

Session& Session::signOut() { return begin(HelperRecord{}); }

Session::~Session() {
    if (open_) LOG_ERROR("a session went without its end: what it started was never taken down");
}

void Session::end() {
    if (!isOpen()) return;
    // Closed before anything else runs: a take-down that reaches end() again returns at once, and
    // one that tries to start a request or a timer gets null.
    open_ = false;
    // Kept to the end of its end, should something it runs begin the next session.
    auto keep = shared_from_this();
    // Requests first: what a cut request takes down is gone before the rest goes,
    // and none of their callbacks can come after.
    auto requests = std::move(requests_);
    // The walk goes over a local list, so a cut that calls back into the session finds an empty
    // member and cannot disturb the loop.
    requests_.clear();
    size_t cut = 0;
    for (auto& request : requests) {
        auto task = request.task.lock();
        // Only requests still going are cut. Of three, with one finished and one cancelled
        // already, the third alone is cancelled and the log says 1.
        if (!task || task->isFinished() || task->isCancelled()) continue;
        task->cancel();
        ++cut;
        // Emptied as it is taken, so a cut runs at most once.
        if (auto run = std::exchange(*request.cut, nullptr)) run();
    }
    auto timers = std::move(timers_);
    timers_.clear();
    for (auto& weak : timers)
        if (auto timer = weak.lock()) timer->invalidate();
    auto shown = std::move(shown_);
    shown_.clear();
    // An entry lives as long as its Shown handle; a failed lock means the handle went first and
    // there is nothing to take down.
    for (auto& weak : shown)
        if (auto takeDown = weak.lock(); takeDown && *takeDown) {
            // Moved out before it runs, so thingsShown() no longer counts it if the take-down
            // asks.
            auto run = std::move(*takeDown);
            *takeDown = nullptr;
            run();
        }
    if (auto hook = endHook()) hook();
    // What it held beyond its work, in the order it was taken.
    auto releases = std::move(releases_);
    releases_.clear();
    for (auto& release : releases)
        if (release) release();
    // Nothing of the parent stays reachable through the session: its class context
    // (with the class list kept in user defaults) and its chat's sign-in.
    if (classes_) classes_->clear();
    chatTokenHad_ = false;
    // The parent's record goes last: whoever kept it reads nothing of her now.
    parent_->clear();
    if (cut) LOG_INFO("session ended with " << cut << " request(s) cut short");
}

// Without this sweep before each addition, a long session would pile up entries for work long
// over, since finishing does not remove them.
void Session::prune() {
    std::erase_if(requests_, [](const Request& r) {
        auto task = r.task.lock();
        return !task || task->isFinished() || task->isCancelled();
    });
    std::erase_if(timers_, [](const std::weak_ptr<base::Timer>& t) {
        auto timer = t.lock();
        return !timer || !timer->isValid();
    });
    std::erase_if(shown_, [](const std::weak_ptr<std::function<void()>>& s) {
        auto entry = s.lock();
        return !entry || !*entry;
    });
}

std::shared_ptr<net::HttpTask> Session::start(net::HttpClient& client, net::HttpRequest request,
                                              net::HttpCallbacks callbacks, std::function<void()> cut) {
    base::checkMainThread();
    if (!isOpen()) return nullptr;
    prune();
    // The cut is let go as soon as the request ends, with what it holds.
    auto held = std::make_shared<std::function<void()>>(std::move(cut));
    // Wrapped even when no success callback was given, because the wrapper is what empties the
    // cut. It does so before calling on, so a callback that ends the session does not also set off
    // the cut.
    if (auto success = std::move(callbacks.success); true)
        callbacks.success = [held, success = std::move(success)](const net::HttpResponse& response) {
            *held = nullptr;
            if (success) success(response);
        };
    if (auto failure = std::move(callbacks.failure); true)
        callbacks.failure = [held, failure = std::move(failure)](const net::HttpError& error) {
            *held = nullptr;
            if (failure) failure(error);
        };
    auto task = client.start(std::move(request), std::move(callbacks));
    requests_.push_back({task, std::move(held)});
    return task;
}

std::shared_ptr<net::HttpTask> Session::download(net::HttpClient& client, std::string url, std::filesystem::path target,
                                                 net::HttpCallbacks callbacks, std::function<void()> cut,
                                                 double timeout, bool ignoreCache) {
    return start(client, net::HttpRequest::download(std::move(url), std::move(target), false, timeout, ignoreCache),
                 std::move(callbacks), std::move(cut));
}

std::shared_ptr<base::Timer> Session::schedule(double interval, bool repeats,
                                               std::function<void(base::Timer&)> callback) {
    base::checkMainThread();
    if (!isOpen()) return nullptr;
    prune();
    auto timer = base::Timer::scheduled(interval, repeats, std::move(callback));
    timers_.push_back(timer);
    return timer;
}

void Session::dispatch(std::function<Outcome()> job) {
    base::checkMainThread();
    // Raised here and lowered in the main queue step, so the count stays on one thread and needs
    // no lock.
    ++jobs_;
    base::DispatchQueue::global()->async([weak = weak_from_this(), job = std::move(job)]() mutable {
        // Shared so that the main queue step can empty the one instance; a copy of that step let
        // go on this queue then holds nothing of the outcome.
        auto outcome = std::make_shared<Outcome>(job());
        job = nullptr;
        base::DispatchQueue::main()->async([weak = std::move(weak), outcome = std::move(outcome)] {
            // Taken out here, so what it holds goes on the main queue either way.
            Outcome back = std::move(*outcome);
            auto session = weak.lock();
            // A closed session that still exists is counted down too. One already gone has no
            // count to keep, and its job ends in `dropped`.
            if (session) --session->jobs_;
            if (session && session->isOpen()) {
                if (back.then) back.then();
            } else if (back.dropped) {
                back.dropped();
            }
        });
    });
}

Session::Shown Session::show(std::function<void()> takeDown) {
    base::checkMainThread();
    auto entry = std::make_shared<std::function<void()>>(std::move(takeDown));
    if (!isOpen()) {
        // Nothing may stay up for a session that is over.
        if (*entry) (*entry)();
        return Shown();
    }
    prune();
    shown_.push_back(entry);
    // The handle takes the only strong reference while the list keeps a weak one, so letting the
    // handle go is what calls off the take-down.
    return Shown(std::move(entry));
}

size_t Session::requestsRunning() const {
    // Counts without pruning, so the list may be longer: five entries with two finished give 3.
    return size_t(std::count_if(requests_.begin(), requests_.end(), [](const Request& r) {
        auto task = r.task.lock();
        return task && !task->isFinished() && !task->isCancelled();
    }));
}

size_t Session::timersRunning() const {
    return size_t(std::count_if(timers_.begin(), timers_.end(), [](const std::weak_ptr<base::Timer>& t) {
        auto timer = t.lock();
        return timer && timer->isValid();
    }));
}

size_t Session::thingsShown() const {
    return size_t(std::count_if(shown_.begin(), shown_.end(), [](const std::weak_ptr<std::function<void()>>& s) {
        auto entry = s.lock();
        return entry && *entry;
    }));
}

std::shared_ptr<ClassSelect> Session::sharedClasses() {
    base::checkMainThread();
    if (!classes_) classes_ = std::make_shared<ClassSelect>(*this);
    return classes_;
}

void Session::atEnd(std::function<void()> release) {
    base::checkMainThread();
    if (!release) return;
    if (!isOpen()) return release();
    releases_.push_back(std::move(release));
}

void Session::updateParent(const std::function<void(HelperRecord&)>& change) {
    base::checkMainThread();
    // A late change must not write into a record that end() has cleared and other work may still
    // be reading.
    if (isOpen()) parent_->update(change);
}

// One hook serves all sessions; setting it replaces the last, and an empty function leaves none.
void Session::setEndHook(std::function<void()> hook) { endHook() = std::move(hook); }

// The handle's former entry is let go without running its take-down, and `other` is left empty.
Session::Shown& Session::Shown::operator=(Shown&& other) noexcept {
    entry_ = std::move(other.entry_);
    return *this;
}

Session::Shown::~Shown() = default;

void Session::Shown::release() { entry_.reset(); }

HeldSession::HeldSession(Session& session) : session_(session.weak_from_this()) {}

// A session that has ended but still exists is returned as it is, closed; one already gone is
// replaced by the shared ended one. The lock is dropped on return, so use the reference at once
// and do not store it.
Session& HeldSession::operator*() const {
    auto session = session_.lock();
    return session ? *session : Session::ended();
}

void HeldSession::renew() { session_ = Session::currentHeld(); }

}  // namespace frame
