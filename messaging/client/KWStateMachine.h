// KWState and KWStateMachine: a small hierarchical state machine. A state has enter,
// event and leave handlers that answer whether they handled the call; when one
// declines, the super state's handler of the same kind runs (one level up only).
// Events and the start are queued on the machine's own serial queue (labelled with
// its name) and run there one at a time; switchTo, pushToSubstate and popSubstate
// run on the caller's thread and are meant for handlers. The current state may be
// read from any thread (a lock guards the reference). Queued work holds the machine
// weakly. Made and owned through std::shared_ptr.
#pragma once

#include <any>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace base {
class DispatchQueue;
}

class KWStateMachine;

class KWState : public std::enable_shared_from_this<KWState> {
public:
    using Handler = std::function<bool(KWStateMachine&)>;
    using EventHandler =
        std::function<bool(KWStateMachine&, unsigned event, const std::any& object, const std::any& extra)>;

    static std::shared_ptr<KWState> stateWithName(std::string name, Handler enter, EventHandler event, Handler leave);
    // Makes this state the super state of `sub`, unless `sub` is this state or one of
    // its ancestors (logged, nothing changes).
    void addSubState(const std::shared_ptr<KWState>& sub);

    const std::string& name() const { return name_; }
    std::shared_ptr<KWState> superState() const { return superState_; }

    Handler enterBlock;
    EventHandler eventHandlerBlock;
    Handler leaveBlock;

private:
    std::string name_;
    std::shared_ptr<KWState> superState_;
};

class KWStateMachine : public std::enable_shared_from_this<KWStateMachine> {
public:
    static std::shared_ptr<KWStateMachine> create(std::string name);

    // False when a state of that name is already registered; the first state
    // registered becomes current without running its enter handler.
    bool registerState(const std::shared_ptr<KWState>& state);
    void setInitialState(const std::shared_ptr<KWState>& state);
    // Queues the current state's enter handler.
    void start();
    void onEvent(unsigned event, std::any object = {}, std::any extra = {});

    void switchTo(const std::shared_ptr<KWState>& state);
    bool pushToSubstate(const std::shared_ptr<KWState>& state);
    bool popSubstate();
    bool popSubstate(int count);

    std::shared_ptr<KWState> currentState() const;
    const std::string& name() const { return name_; }
    const std::shared_ptr<base::DispatchQueue>& workQueue() const { return workQueue_; }

private:
    explicit KWStateMachine(std::string name);
    void setCurrent(std::shared_ptr<KWState> state);
    bool runEnter(const std::shared_ptr<KWState>& state);
    bool runLeave(const std::shared_ptr<KWState>& state);

    std::string name_;
    std::shared_ptr<base::DispatchQueue> workQueue_;
    std::map<std::string, std::shared_ptr<KWState>> states_;
    mutable std::mutex mutex_;  // guards current_
    std::shared_ptr<KWState> current_;
};
