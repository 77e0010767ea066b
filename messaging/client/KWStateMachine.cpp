/*
 * Runs a tree of named states whose handlers react to queued events. start() and onEvent() post
 * work to the serial queue; each task looks up the current state when it runs, calls its handler,
 * and offers the call to the super state if that handler is missing or returns false. Handlers
 * move the machine with switchTo, pushToSubstate and popSubstate, which act at once within the
 * same task. Register at least one state before start(), since with no current state the queued
 * work does nothing.
 */
#include "messaging/client/KWStateMachine.h"

#include "platform/base/DispatchQueue.h"
#include "platform/base/Log.h"

std::shared_ptr<KWState> KWState::stateWithName(std::string name, Handler enter, EventHandler event, Handler leave) {
    auto s = std::make_shared<KWState>();
    s->name_ = std::move(name);
    s->enterBlock = std::move(enter);
    s->eventHandlerBlock = std::move(event);
    s->leaveBlock = std::move(leave);
    return s;
}

void KWState::addSubState(const std::shared_ptr<KWState>& sub) {
    // Walks from this state up through its ancestors; meeting sub there means the new link would
    // close a loop of strong references.
    for (const KWState* s = this; s; s = s->superState_.get()) {
        if (s == sub.get()) {
            LOG_ERROR("error, cycle sbuState");
            return;
        }
    }
    // shared_from_this() needs this state to be owned by a shared_ptr already, as stateWithName
    // arranges. The child keeps its parent alive, not the reverse.
    sub->superState_ = shared_from_this();
}

KWStateMachine::KWStateMachine(std::string name)
    : name_(std::move(name)), workQueue_(base::DispatchQueue::serial(name_)) {}

std::shared_ptr<KWStateMachine> KWStateMachine::create(std::string name) {
    // The constructor is private, so make_shared could not reach it.
    return std::shared_ptr<KWStateMachine>(new KWStateMachine(std::move(name)));
}

bool KWStateMachine::registerState(const std::shared_ptr<KWState>& state) {
    if (!state || states_.count(state->name())) return false;
    states_[state->name()] = state;
    if (states_.size() == 1) setInitialState(state);
    return true;
}

void KWStateMachine::setInitialState(const std::shared_ptr<KWState>& state) { setCurrent(state); }

void KWStateMachine::setCurrent(std::shared_ptr<KWState> state) {
    // The lock covers only the pointer swap and is never held while a handler runs; the mutex is
    // not recursive, so a handler calling currentState() under it would deadlock.
    std::lock_guard lock(mutex_);
    current_ = std::move(state);
}

std::shared_ptr<KWState> KWStateMachine::currentState() const {
    std::lock_guard lock(mutex_);
    return current_;
}

bool KWStateMachine::runEnter(const std::shared_ptr<KWState>& s) {
    bool handled = s->enterBlock && s->enterBlock(*this);
    if (!handled)
        if (auto up = s->superState(); up && up->enterBlock) up->enterBlock(*this);
    // Reports only the state's own answer; what the super state's handler returned is dropped.
    return handled;
}

bool KWStateMachine::runLeave(const std::shared_ptr<KWState>& s) {
    bool handled = s->leaveBlock && s->leaveBlock(*this);
    if (!handled)
        if (auto up = s->superState(); up && up->leaveBlock) up->leaveBlock(*this);
    return handled;
}

void KWStateMachine::start() {
    std::weak_ptr<KWStateMachine> weak = weak_from_this();
    workQueue_->async([weak] {
        auto m = weak.lock();
        if (!m) return;
        if (auto s = m->currentState()) m->runEnter(s);
    });
}

void KWStateMachine::onEvent(unsigned event, std::any object, std::any extra) {
    std::weak_ptr<KWStateMachine> weak = weak_from_this();
    workQueue_->async([weak, event, object = std::move(object), extra = std::move(extra)] {
        auto m = weak.lock();
        if (!m) return;
        // Looked up when the event runs, not when it was queued, so an event posted before a
        // switch can be handled by the state that switch installed.
        auto s = m->currentState();
        if (!s) return;
        bool handled = s->eventHandlerBlock && s->eventHandlerBlock(*m, event, object, extra);
        if (!handled)
            if (auto up = s->superState(); up && up->eventHandlerBlock) up->eventHandlerBlock(*m, event, object, extra);
    });
}

void KWStateMachine::switchTo(const std::shared_ptr<KWState>& state) {
    if (auto s = currentState()) runLeave(s);
    // Leave handlers see the old state as current and enter handlers the new one, which lets an
    // enter handler switch again.
    setCurrent(state);
    if (state) runEnter(state);
}

bool KWStateMachine::pushToSubstate(const std::shared_ptr<KWState>& state) {
    auto s = currentState();
    if (!state || !s || state->superState() != s) return false;
    // Enter runs while the parent is still current, and the parent's leave handler is not called,
    // since the parent is only covered.
    if (state->enterBlock) state->enterBlock(*this);
    setCurrent(state);
    return true;
}

bool KWStateMachine::popSubstate() {
    auto s = currentState();
    if (!s || !s->superState()) return false;
    // The mirror of a push: the substate is still current during its leave handler, and the
    // parent's enter handler does not run again.
    if (s->leaveBlock) s->leaveBlock(*this);
    setCurrent(s->superState());
    return true;
}

bool KWStateMachine::popSubstate(int count) {
    for (int i = 0; i < count; ++i)
        if (!popSubstate()) return false;
    return true;
}
