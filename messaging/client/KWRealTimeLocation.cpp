/*
 * Runs one conversation's live location sharing as a state machine with idle, outgoing, connected,
 * incoming and end states. Received messages, location fixes, timer ticks and send failures become
 * machine events; the state handlers update participants and positions under mutex_, send messages
 * through the client and switch state. Observers are called on the work queue, while the location
 * source and the refresh timer are started and stopped on the main queue. Posted tasks and
 * callbacks hold the share or its machine weakly, so none of them keeps a finished share alive.
 */
#include "messaging/client/KWRealTimeLocation.h"

#include <algorithm>

#include "messaging/client/KWIMClient.h"
#include "messaging/client/KWRealTimeLocationMessages.h"
#include "messaging/client/KWRealTimeLocationService.h"
#include "platform/base/Clock.h"
#include "platform/base/DispatchQueue.h"
#include "platform/base/Log.h"
#include "platform/base/RunLoop.h"
#include "platform/base/Timer.h"

namespace {

// The pointer form of any_cast gives null on another type, so an event without a message yields
// null here and does not throw.
std::shared_ptr<KWMessage> messageOf(const std::any& object) {
    auto* m = std::any_cast<std::shared_ptr<KWMessage>>(&object);
    return m ? *m : nullptr;
}

// Reads the send error carried by a start failure; 0 stands for an event that holds no int.
int codeOf(const std::any& object) {
    auto* code = std::any_cast<int>(&object);
    return code ? *code : 0;
}

// Yields an empty id when the event has no message or the message names no sender.
std::string senderOf(const std::any& object) {
    auto m = messageOf(object);
    return m && m->senderUserId ? *m->senderUserId : std::string();
}

}  // namespace

KWRealTimeLocation::KWRealTimeLocation(uint32_t type, std::string targetId,
                                       std::shared_ptr<base::DispatchQueue> workQueue,
                                       std::weak_ptr<KWRealTimeLocationService> service,
                                       std::weak_ptr<KWIMClient> client, std::shared_ptr<KWChatSession> chat)
    : type_(type),
      targetId_(std::move(targetId)),
      workQueue_(std::move(workQueue)),
      service_(std::move(service)),
      client_(std::move(client)),
      chat_(std::move(chat)) {}

// Construction takes two steps because the state steps capture weak_from_this(), which is still
// empty inside the constructor. The machine is therefore built once a shared_ptr owns the share.
std::shared_ptr<KWRealTimeLocation> KWRealTimeLocation::realTimeLocationWithtype(
    uint32_t type, std::string targetId, std::shared_ptr<base::DispatchQueue> workQueue,
    std::weak_ptr<KWRealTimeLocationService> service, std::weak_ptr<KWIMClient> client,
    std::shared_ptr<KWChatSession> chat) {
    auto share = std::shared_ptr<KWRealTimeLocation>(new KWRealTimeLocation(
        type, std::move(targetId), std::move(workQueue), std::move(service), std::move(client), std::move(chat)));
    share->initStateMachine();
    return share;
}

// Ends a source or timer still running when the last owner lets go. The stop methods would not
// work here: they post tasks that lock a weak pointer, and that pointer has already expired.
KWRealTimeLocation::~KWRealTimeLocation() {
    if (refreshTimer_) refreshTimer_->invalidate();
    if (locationManager_) locationManager_->stop();
}

// A filter below 5 is replaced by 10, and the replacement is stored: 3 becomes 10, while 5 stays
// 5.
double KWRealTimeLocation::distanceFilter() {
    if (distanceFilter_.load() < 5) distanceFilter_ = 10;
    return distanceFilter_.load();
}

// Empty when the client is gone or has no current user; callers then skip the step that concerns
// this user.
std::optional<std::string> KWRealTimeLocation::me() const {
    auto client = client_.lock();
    auto user = client ? client->currentUserInfo() : nullptr;
    return user ? user->userId : std::nullopt;
}

// ---- the states ----

namespace {

// A state step that holds the share weakly (the machine lives inside it) and does
// nothing once the share is gone.
template <class Body>
auto heldWeakly(const std::weak_ptr<KWRealTimeLocation>& weak, Body body) {
    // The lock is held while the body runs, so the share cannot be destroyed halfway through a
    // step. Once it is gone, the step just answers true.
    return [weak, body](auto&&... args) -> bool {
        auto self = weak.lock();
        return self ? body(*self, args...) : true;
    };
}

using Machine = KWStateMachine;  // the states' handlers take these two
using Arg = const std::any&;

}  // namespace

// Stores a sender's position if the message is a status message with a location, and otherwise
// does nothing. The idle and incoming states pass false for tell, so positions are kept without
// notice while this user is not sharing.
void KWRealTimeLocation::receivePosition(const std::any& object, bool tell) {
    auto msg = messageOf(object);
    if (!msg) return;
    if (auto* c = dynamic_cast<KWRealTimeLocationStatusMessage*>(msg->content.get()); c && c->location)
        storePosition(senderOf(object), *c->location, tell);
}

void KWRealTimeLocation::storeMyPosition(const std::any& object, bool tell) {
    auto* loc = std::any_cast<KWLocation>(&object);
    if (auto me = this->me(); me && loc) storePosition(*me, *loc, tell);
}

// The common part of the outgoing and connected handlers, reached through their default branch.
// Events not listed here are dropped.
void KWRealTimeLocation::whileSharing(unsigned event, const std::any& object) {
    switch (event) {
        case KWRLEventMyPosition:
            storeMyPosition(object, true);
            break;
        case KWRLEventRefresh:
            // Each tick repeats the last known own position, so the other side does not take a
            // user who stands still for a silent one.
            sendMyLocation();
            checkTimeouts();
            break;
        case KWRLEventLocationFailed:
            tellLocationFailed(object);
            break;
        default:
            break;
    }
}

// This user leaves the list before the switch. The incoming state ends the share when the list is
// empty, which could not happen if the quitting user were still on it.
void KWRealTimeLocation::quitTo(KWStateMachine& machine, const std::shared_ptr<KWState>& next) {
    sendQuit();
    if (auto me = this->me()) removeParticipant(*me);
    machine.switchTo(next);
}

// Observers hear of a failed start but not of a failed join. A null next keeps the current state,
// and dropMe takes this user off the list before the switch.
void KWRealTimeLocation::shareFailed(KWStateMachine& machine, unsigned event, const std::any& object,
                                     const std::shared_ptr<KWState>& next, bool dropMe) {
    if (event == KWRLEventStartFailed) tellStartFailed(codeOf(object));
    if (dropMe)
        if (auto me = this->me()) removeParticipant(*me);
    if (next) machine.switchTo(next);
}

// Nobody is sharing. A start or join by this user leads to the outgoing state, and a sign of
// sharing from someone else leads to the incoming state.
std::shared_ptr<KWState> KWRealTimeLocation::makeIdleState() {
    auto enter = [](KWRealTimeLocation& s, Machine&) {
        s.tellStatus(KWRealTimeLocationStatusIdle);
        return true;
    };
    auto handle = [](KWRealTimeLocation& s, Machine& m, unsigned e, Arg obj, Arg) {
        switch (e) {
            case KWRLEventStart:
            case KWRLEventJoin:
                // Without a signed-in user the request is consumed and the state stays idle.
                if (auto me = s.me()) {
                    s.sendStart();
                    s.addParticipant(*me);
                    m.switchTo(s.outGoingState_);
                }
                return true;
            case KWRLEventStartReceived:
                // The start that opens a share is handed to the service; the other active states
                // delete a further start from the store instead, since a share is already running.
                s.handToReceiveDelegate(messageOf(obj));
                s.addParticipant(senderOf(obj));
                m.switchTo(s.incommingState_);
                return true;
            // A join or a position may arrive without its start having been seen, and either is
            // enough to open the share.
            case KWRLEventJoinReceived:
                s.addParticipant(senderOf(obj));
                m.switchTo(s.incommingState_);
                return true;
            case KWRLEventPositionReceived:
                s.receivePosition(obj, false);
                s.addParticipant(senderOf(obj));
                m.switchTo(s.incommingState_);
                return true;
            // A fix or a tick that reaches the idle state shows that its source is still running,
            // so the source is asked to stop.
            case KWRLEventMyPosition:
                s.stopLocationUpdates();
                return true;
            case KWRLEventStartFailed:
                s.shareFailed(m, e, obj, nullptr, false);
                return true;
            case KWRLEventRefresh:
                s.stopRefreshTimer();
                return true;
            default:
                return false;
        }
    };
    auto weak = weak_from_this();
    return KWState::stateWithName("idleState", heldWeakly(weak, enter), heldWeakly(weak, handle),
                                  [](Machine&) { return true; });
}

// Closes a share: entering it adds the end message and stops the source and the timer. It handles
// no event itself, and getStatus reports it as idle.
std::shared_ptr<KWState> KWRealTimeLocation::makeEndState() {
    auto enter = [](KWRealTimeLocation& s, Machine&) {
        s.insertEndMessage();
        s.stopLocationUpdates();
        s.stopRefreshTimer();
        return false;
    };
    return KWState::stateWithName(
        "endState", heldWeakly(weak_from_this(), enter), [](Machine&, unsigned, Arg, Arg) { return false; },
        [](Machine&) { return false; });
}

// This user shares alone. The first start, join or position from someone else leads to the
// connected state, and quitting ends the share because nobody else is in it.
std::shared_ptr<KWState> KWRealTimeLocation::makeOutGoingState() {
    auto enter = [](KWRealTimeLocation& s, Machine&) {
        s.startLocationUpdates();
        s.startRefreshTimer();
        s.tellStatus(KWRealTimeLocationStatusOutgoing);
        return true;
    };
    auto handle = [](KWRealTimeLocation& s, Machine& m, unsigned e, Arg obj, Arg) {
        switch (e) {
            case KWRLEventQuit:
                s.quitTo(m, s.endState_);
                break;
            case KWRLEventStartReceived:
                // Both sides started at about the same time; the other start joins this share, so
                // its message is removed from the store.
                s.deleteFromStore(messageOf(obj));
                s.addParticipant(senderOf(obj));
                m.switchTo(s.connectedState_);
                break;
            case KWRLEventJoinReceived:
                s.addParticipant(senderOf(obj));
                m.switchTo(s.connectedState_);
                break;
            case KWRLEventPositionReceived:
                // Adding the sender first queues the join notice ahead of the position notice, so
                // observers are told of the user before the location.
                s.addParticipant(senderOf(obj));
                s.receivePosition(obj, true);
                m.switchTo(s.connectedState_);
                break;
            case KWRLEventStartFailed:
            case KWRLEventJoinFailed:
                s.shareFailed(m, e, obj, s.endState_, false);
                break;
            default:
                s.whileSharing(e, obj);
                break;
        }
        return true;
    };
    auto weak = weak_from_this();
    return KWState::stateWithName("onGoingState", heldWeakly(weak, enter), heldWeakly(weak, handle),
                                  [](Machine&) { return true; });
}

// This user and at least one other person share.
std::shared_ptr<KWState> KWRealTimeLocation::makeConnectedState() {
    auto enter = [](KWRealTimeLocation& s, Machine&) {
        // Coming from the outgoing state, the source and timer normally run already and these two
        // calls leave them alone; coming from the incoming state, the source has to be started.
        s.startLocationUpdates();
        s.startRefreshTimer();
        s.tellStatus(KWRealTimeLocationStatusConnected);
        // Shows the others where this user is without waiting for the next tick; nothing is sent
        // if no fix has been stored yet.
        s.sendMyLocation();
        return true;
    };
    auto handle = [](KWRealTimeLocation& s, Machine& m, unsigned e, Arg obj, Arg) {
        switch (e) {
            case KWRLEventQuit:
                // The others go on sharing after this user quits, so the share falls back to
                // incoming and does not end.
                s.quitTo(m, s.incommingState_);
                break;
            case KWRLEventStartReceived:
                s.deleteFromStore(messageOf(obj));
                s.addParticipant(senderOf(obj));
                s.sendMyLocation();
                break;
            case KWRLEventJoinReceived:
                s.addParticipant(senderOf(obj));
                s.sendMyLocation();
                break;
            case KWRLEventParticipantLeft: {
                s.removeParticipant(senderOf(obj));
                auto left = s.getParticipants();
                // With participants [me, a], the departure of a leaves [me], and the share returns
                // to outgoing to wait for others. With [me, a, b] it stays connected.
                if (left.size() == 1 && left[0] == s.me()) m.switchTo(s.outGoingState_);
                break;
            }
            case KWRLEventPositionReceived:
                // addParticipant is true just for a newcomer, who needs this user's position at
                // once. Answering each position instead would make two sharers reply to one
                // another without end.
                if (s.addParticipant(senderOf(obj))) s.sendMyLocation();
                s.receivePosition(obj, true);
                break;
            case KWRLEventStartFailed:
            case KWRLEventJoinFailed:
                // If this user's own start or join failed, the others may still be sharing, so
                // only this user is dropped and the share goes back to incoming.
                s.shareFailed(m, e, obj, s.incommingState_, true);
                break;
            default:
                s.whileSharing(e, obj);
                break;
        }
        return true;
    };
    auto weak = weak_from_this();
    return KWState::stateWithName("connectedState", heldWeakly(weak, enter), heldWeakly(weak, handle),
                                  [](Machine&) { return true; });
}

// Others share and this user does not. It is entered from idle when someone else begins, and from
// connected when this user quits or fails to join.
std::shared_ptr<KWState> KWRealTimeLocation::makeIncomingState() {
    auto enter = [](KWRealTimeLocation& s, Machine&) {
        s.stopLocationUpdates();
        // The timer is needed even though nothing is sent from here: its ticks drive
        // checkTimeouts, which finds participants who went silent without a quit message.
        s.startRefreshTimer();
        s.tellStatus(KWRealTimeLocationStatusIncoming);
        return true;
    };
    auto handle = [](KWRealTimeLocation& s, Machine& m, unsigned e, Arg obj, Arg) {
        switch (e) {
            case KWRLEventStart:
            case KWRLEventJoin:
                // Joining sends a join message, not a second start, because the share already
                // exists.
                if (auto me = s.me()) {
                    s.sendJoin();
                    s.addParticipant(*me);
                    m.switchTo(s.connectedState_);
                }
                break;
            case KWRLEventStartReceived:
                s.deleteFromStore(messageOf(obj));
                s.addParticipant(senderOf(obj));
                break;
            case KWRLEventJoinReceived:
                s.addParticipant(senderOf(obj));
                break;
            case KWRLEventParticipantLeft:
                s.removeParticipant(senderOf(obj));
                // This user is not on the list in this state, so an empty list means the last
                // sharer has left.
                if (s.getParticipants().empty()) m.switchTo(s.endState_);
                break;
            case KWRLEventPositionReceived:
                s.addParticipant(senderOf(obj));
                s.receivePosition(obj, false);
                break;
            case KWRLEventMyPosition:
                // Stopping the source is asynchronous, so a fix can still come in. It is kept
                // without notice, and entering the connected state would send it.
                s.storeMyPosition(obj, false);
                s.stopLocationUpdates();
                break;
            case KWRLEventStartFailed:
                s.shareFailed(m, e, obj, nullptr, false);
                break;
            case KWRLEventRefresh:
                s.checkTimeouts();
                break;
            default:
                break;
        }
        return true;
    };
    auto weak = weak_from_this();
    return KWState::stateWithName("incommingState", heldWeakly(weak, enter), heldWeakly(weak, handle),
                                  [](Machine&) { return true; });
}

// The handlers look up their target states through the share's members when an event arrives, so
// the states can refer to one another whatever order they are made in. All five must be set and
// registered before the machine starts.
void KWRealTimeLocation::initStateMachine() {
    idleState_ = makeIdleState();
    endState_ = makeEndState();
    outGoingState_ = makeOutGoingState();
    connectedState_ = makeConnectedState();
    incommingState_ = makeIncomingState();
    stateMachine_ = KWStateMachine::create("kw_location_share_name");
    idleState_->addSubState(endState_);
    for (auto& st : {idleState_, endState_, incommingState_, outGoingState_, connectedState_})
        stateMachine_->registerState(st);
    stateMachine_->start();
}

// ---- caller's side ----

void KWRealTimeLocation::addRealTimeLocationObserver(std::shared_ptr<KWRealTimeLocationObserver> observer) {
    std::weak_ptr<KWRealTimeLocation> weak = weak_from_this();
    // The observer list is touched on the work queue and not under mutex_, which relies on that
    // queue running one task at a time.
    workQueue_->async([weak, observer] {
        auto self = weak.lock();
        if (!self) return;
        // Erasing first keeps an observer that is added twice from being called twice; it moves to
        // the end of the list.
        std::erase(self->delegateArray_, observer);
        self->delegateArray_.push_back(observer);
    });
}

// Removal takes its turn on the work queue, so notices queued before it can still reach the
// observer.
void KWRealTimeLocation::removeRealTimeLocationObserver(const std::shared_ptr<KWRealTimeLocationObserver>& observer) {
    std::weak_ptr<KWRealTimeLocation> weak = weak_from_this();
    workQueue_->async([weak, observer] {
        if (auto self = weak.lock()) std::erase(self->delegateArray_, observer);
    });
}

// Returns a copy taken under the lock, so callers can examine it while other threads change the
// list.
std::vector<std::string> KWRealTimeLocation::getParticipants() const {
    std::lock_guard lock(mutex_);
    return currentParticipants_;
}

std::optional<KWLocation> KWRealTimeLocation::getLocation(const std::string& userId) const {
    std::lock_guard lock(mutex_);
    auto it = currentLocations_.find(userId);
    if (it == currentLocations_.end()) return std::nullopt;
    return it->second;
}

// States are compared by identity. Idle, end and anything else fall through to the idle status.
int KWRealTimeLocation::getStatus() const {
    auto s = stateMachine_->currentState();
    if (s == outGoingState_) return KWRealTimeLocationStatusOutgoing;
    if (s == connectedState_) return KWRealTimeLocationStatusConnected;
    if (s == incommingState_) return KWRealTimeLocationStatusIncoming;
    return KWRealTimeLocationStatusIdle;
}

// Turns a received message into the matching machine event; null messages and other content types
// are ignored.
void KWRealTimeLocation::onReveiveLocationShareMessage(const std::shared_ptr<KWMessage>& message) {
    const KWMessageContent* c = message ? message->content.get() : nullptr;
    unsigned event;
    if (isExactly<KWRealTimeLocationStatusMessage>(c)) {
        // A position carries the time it arrived, so silence is measured from here.
        auto* status = static_cast<KWRealTimeLocationStatusMessage*>(message->content.get());
        // A status message without a location gets a default one, so receivePosition will find a
        // location to store.
        KWLocation l = status->location.value_or(KWLocation{});
        // The message is changed in place: latitude and longitude are kept, the next three values
        // are zeroed, and the sender's own timestamp is replaced.
        status->location = KWLocation{l.latitude, l.longitude, 0, 0, 0, base::clock().now()};
        event = KWRLEventPositionReceived;
    } else if (isExactly<KWRealTimeLocationQuitMessage>(c)) {
        event = KWRLEventParticipantLeft;
    } else if (isExactly<KWRealTimeLocationStartMessage>(c)) {
        event = KWRLEventStartReceived;
    } else if (isExactly<KWRealTimeLocationJoinMessage>(c)) {
        event = KWRLEventJoinReceived;
    } else {
        return;
    }
    stateMachine_->onEvent(event, message);
}

// ---- handler steps ----

template <class F>
void KWRealTimeLocation::tellObservers(F call) {
    // The calls run later and without mutex_, so an observer may call getParticipants or
    // getLocation from its callback. What the call needs must be captured by value.
    std::weak_ptr<KWRealTimeLocation> weak = weak_from_this();
    workQueue_->async([weak, call] {
        auto self = weak.lock();
        if (!self) return;
        auto observers = self->delegateArray_;
        for (auto& o : observers) call(*o);
    });
}

// Returns true if the user was new. A user already listed is neither added nor announced again.
bool KWRealTimeLocation::addParticipant(const std::string& userId) {
    {
        std::lock_guard lock(mutex_);
        if (std::find(currentParticipants_.begin(), currentParticipants_.end(), userId) != currentParticipants_.end())
            return false;
        currentParticipants_.push_back(userId);
    }
    tellObservers([userId](KWRealTimeLocationObserver& o) { o.onParticipantsJoin(userId); });
    return true;
}

// The position goes with the participant; left behind, it would make checkTimeouts report the same
// user at each tick. The quit is announced even if the user was not listed.
void KWRealTimeLocation::removeParticipant(const std::string& userId) {
    {
        std::lock_guard lock(mutex_);
        std::erase(currentParticipants_, userId);
        currentLocations_.erase(userId);
    }
    tellObservers([userId](KWRealTimeLocationObserver& o) { o.onParticipantsQuit(userId); });
}

// Keeps just the latest position of a user; with tell false the observers are not notified.
void KWRealTimeLocation::storePosition(const std::string& userId, const KWLocation& location, bool tell) {
    {
        std::lock_guard lock(mutex_);
        currentLocations_[userId] = location;
    }
    if (tell)
        tellObservers([location, userId](KWRealTimeLocationObserver& o) { o.onReceiveLocation(location, userId); });
}

void KWRealTimeLocation::sendStart() {
    auto client = client_.lock();
    if (!client) return;
    auto machine = std::weak_ptr<KWStateMachine>(stateMachine_);
    auto message = client->sendMessage(
        chat_, type_, targetId_, KWRealTimeLocationStartMessage::messageWithExtra(std::nullopt), std::string(kPushText),
        std::nullopt, [](int64_t) {},
        [machine](int code, int64_t) {
            // The code is passed as an int, the type codeOf looks for.
            if (auto m = machine.lock()) m->onEvent(KWRLEventStartFailed, code);
        });
    if (message) {
        // The message is marked as sent and handed over without waiting for the outcome; a failure
        // arrives separately as an event.
        message->sentStatus = kKWSentStatusSent;
        handToReceiveDelegate(message);
    }
}

void KWRealTimeLocation::sendJoin() {
    auto client = client_.lock();
    if (!client) return;
    auto machine = std::weak_ptr<KWStateMachine>(stateMachine_);
    client->sendStatusMessage(
        chat_, type_, targetId_, KWRealTimeLocationJoinMessage::messageWithExtra(std::nullopt), [](int64_t) {},
        [machine](int, int64_t) {
            // No code is attached, because shareFailed does not report join failures.
            if (auto m = machine.lock()) m->onEvent(KWRLEventJoinFailed);
        });
}

// Both callbacks are empty: this user leaves locally whether or not the message gets through.
void KWRealTimeLocation::sendQuit() {
    if (auto client = client_.lock())
        client->sendMessage(
            chat_, type_, targetId_, KWRealTimeLocationQuitMessage::messageWithExtra(std::nullopt), std::nullopt,
            std::nullopt, [](int64_t) {}, [](int, int64_t) {});
}

// Sends the stored position, not a fresh fix, and does nothing without a signed-in user or before
// the first fix.
void KWRealTimeLocation::sendMyLocation() {
    auto me = this->me();
    if (!me) return;
    auto mine = getLocation(*me);
    if (!mine) return;
    if (auto client = client_.lock())
        client->sendStatusMessage(
            chat_, type_, targetId_, KWRealTimeLocationStatusMessage::messageWithLocation(*mine), [](int64_t) {},
            [](int, int64_t) {});
}

// The end message is made locally and given to the service; it is not sent to the conversation
// from here.
void KWRealTimeLocation::insertEndMessage() {
    auto message = std::make_shared<KWMessage>(type_, targetId_, kKWMessageDirectionSend, 0,
                                               KWRealTimeLocationEndMessage::messageWithExtra(std::nullopt));
    message->sentStatus = 0;
    if (auto service = service_.lock()) service->postReceivedMessage(message, true);
}

void KWRealTimeLocation::deleteFromStore(const std::shared_ptr<KWMessage>& message) {
    auto client = client_.lock();
    if (client && message) client->deleteMessages(chat_, base::Json::array({message->messageId}));
}

void KWRealTimeLocation::handToReceiveDelegate(const std::shared_ptr<KWMessage>& message) {
    if (auto service = service_.lock(); service && message) service->postReceivedMessage(message, false);
}

// Treats users whose last position is too old as having left. With a timeout of 30 and a position
// stamped 100, the user stays at 130 and is dropped after that. This user is exempt, and so is a
// participant who has sent no position yet.
void KWRealTimeLocation::checkTimeouts() {
    double now = base::clock().now();
    auto me = this->me();
    std::vector<std::string> silent;
    {
        std::lock_guard lock(mutex_);
        for (auto& [user, loc] : currentLocations_)
            if (now - loc.timestamp > participantTimeroutSec_.load() && user != me) silent.push_back(user);
    }
    // The events are raised after the lock is released, because their handlers call
    // removeParticipant, which takes mutex_ itself. They are raised from within the refresh
    // handler, so the machine has to accept events at that point.
    for (auto& user : silent) {
        // A bare message with just the sender is enough: the handlers read nothing else from a
        // departure, whether real or timed out.
        auto m = std::make_shared<KWMessage>();
        m->senderUserId = user;
        stateMachine_->onEvent(KWRLEventParticipantLeft, m);
    }
}

void KWRealTimeLocation::tellLocationFailed(const std::any& object) {
    if (auto* d = std::any_cast<std::string>(&object)) {
        std::string text = *d;
        tellObservers([text](KWRealTimeLocationObserver& o) { o.onUpdateLocationFailed(text); });
    }
}

// The notice goes through the main queue, waits half a second on the main run loop and then moves
// to the work queue. It carries the status of the moment it was raised, so getStatus may already
// give another.
void KWRealTimeLocation::tellStatus(int status) {
    std::weak_ptr<KWRealTimeLocation> weak = weak_from_this();
    base::DispatchQueue::main()->async([weak, status] {
        base::RunLoop::main().postAfter(0.5, [weak, status] {
            if (auto self = weak.lock())
                self->tellObservers(
                    [status](KWRealTimeLocationObserver& o) { o.onRealTimeLocationStatusChange(status); });
        });
    });
}

// The wait is shorter than in tellStatus, so when a failed start sends a connected share back to
// incoming, the failure is due before the new status.
void KWRealTimeLocation::tellStartFailed(int code) {
    std::weak_ptr<KWRealTimeLocation> weak = weak_from_this();
    base::DispatchQueue::main()->async([weak, code] {
        base::RunLoop::main().postAfter(0.2, [weak, code] {
            if (auto self = weak.lock())
                self->tellObservers([code](KWRealTimeLocationObserver& o) { o.onStartRealTimeLocationFailed(code); });
        });
    });
}

// ---- main thread ----

void KWRealTimeLocation::startLocationUpdates() {
    std::weak_ptr<KWRealTimeLocation> weak = weak_from_this();
    base::DispatchQueue::main()->async([weak] {
        auto self = weak.lock();
        // A source that exists is kept, so states may ask for updates on each entry without
        // starting a second one.
        if (!self || self->locationManager_) return;
        auto service = self->service_.lock();
        self->locationManager_ = service ? service->makeLocationSource() : nullptr;
        // With no service or no source the share goes on without own positions, and a later call
        // tries again.
        if (!self->locationManager_) return;
        auto machine = std::weak_ptr<KWStateMachine>(self->stateMachine_);
        self->locationManager_->start(
            [machine](const KWLocation& l) {
                if (auto m = machine.lock()) m->onEvent(KWRLEventMyPosition, l);
            },
            [machine](const std::string& d) {
                if (auto m = machine.lock()) m->onEvent(KWRLEventLocationFailed, d);
            });
    });
}

// Posted to the main queue like the start, so a stop requested after a start also runs after it.
void KWRealTimeLocation::stopLocationUpdates() {
    std::weak_ptr<KWRealTimeLocation> weak = weak_from_this();
    base::DispatchQueue::main()->async([weak] {
        auto self = weak.lock();
        if (!self || !self->locationManager_) return;
        self->locationManager_->stop();
        self->locationManager_.reset();
    });
}

void KWRealTimeLocation::startRefreshTimer() {
    double interval = refreshTimeInterval_.load();
    // An interval of 0.5, for example, is refused, and without a timer there are neither repeated
    // positions nor timeout checks.
    if (interval < 1.0) {
        LOG_ERROR("error, refresh timer is not initialized!");
        return;
    }
    std::weak_ptr<KWRealTimeLocation> weak = weak_from_this();
    base::DispatchQueue::main()->async([weak, interval] {
        auto self = weak.lock();
        // A running timer keeps the interval it was started with; a changed interval takes effect
        // after a stop and a new start.
        if (!self || self->refreshTimer_) return;
        auto machine = std::weak_ptr<KWStateMachine>(self->stateMachine_);
        self->refreshTimer_ = base::Timer::scheduled(interval, true, [machine](base::Timer&) {
            if (auto m = machine.lock()) m->onEvent(KWRLEventRefresh);
        });
    });
}

void KWRealTimeLocation::stopRefreshTimer() {
    std::weak_ptr<KWRealTimeLocation> weak = weak_from_this();
    base::DispatchQueue::main()->async([weak] {
        auto self = weak.lock();
        if (!self || !self->refreshTimer_) return;
        if (self->refreshTimer_->isValid()) self->refreshTimer_->invalidate();
        // Clearing the pointer matters as much as invalidating: startRefreshTimer makes no new
        // timer while one is still held.
        self->refreshTimer_.reset();
    });
}
