// KWRealTimeLocation: the live location share of one conversation: its participants
// and their last positions, the device's position updates, the periodic send of my
// position, the time-out of silent participants and the location-sharing messages
// between members. Its behaviour is a state machine of five states (idle, end,
// onGoing, connected, incoming) and thirteen events.
//
// Made and kept by KWRealTimeLocationService (one per conversation). Threads: every
// state handler runs on the machine's own queue "kw_location_share_name"; position
// updates and the refresh timer live on the main thread and only queue events;
// observers are called, added and removed on the service's queue. Status changes
// reach observers 0.5 s after the state is entered, a failed start 0.2 s after it is
// known. getParticipants, getStatus and getLocation may be called from any thread.
#pragma once

#include <any>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "messaging/client/KWLocation.h"
#include "messaging/client/KWLocationSource.h"
#include "messaging/client/KWStateMachine.h"

class KWIMClient;
class KWMessage;
class KWRealTimeLocationService;
class KWChatSession;

namespace base {
class DispatchQueue;
class Timer;
}  // namespace base

// Statuses of a location share.
enum KWRealTimeLocationStatus : int {
    KWRealTimeLocationStatusIdle = 0,
    KWRealTimeLocationStatusIncoming = 1,
    KWRealTimeLocationStatusOutgoing = 2,
    KWRealTimeLocationStatusConnected = 3,
};

// Events of a location share.
enum KWRealTimeLocationEvent : unsigned {
    KWRLEventStart = 0,
    KWRLEventJoin = 1,
    KWRLEventQuit = 2,
    KWRLEventStartReceived = 3,
    KWRLEventJoinReceived = 4,
    KWRLEventParticipantLeft = 5,
    KWRLEventPositionReceived = 6,
    KWRLEventMyPosition = 7,
    KWRLEventStartFailed = 8,
    KWRLEventJoinFailed = 9,
    KWRLEventRefresh = 10,
    KWRLEventLocationFailed = 11,
    KWRLEventShutDown = 12,
};

// Every call optional; called on the service's queue.
class KWRealTimeLocationObserver {
public:
    virtual ~KWRealTimeLocationObserver() = default;
    virtual void onRealTimeLocationStatusChange(int status) { (void)status; }
    virtual void onReceiveLocation(const KWLocation& location, const std::string& userId) {
        (void)location, (void)userId;
    }
    virtual void onParticipantsJoin(const std::string& userId) { (void)userId; }
    virtual void onParticipantsQuit(const std::string& userId) { (void)userId; }
    virtual void onUpdateLocationFailed(const std::string& description) { (void)description; }
    virtual void onStartRealTimeLocationFailed(int code) { (void)code; }
};

class KWRealTimeLocation : public std::enable_shared_from_this<KWRealTimeLocation> {
public:
    static constexpr const char* kPushText = "你收到一条位置共享消息";

    static std::shared_ptr<KWRealTimeLocation> realTimeLocationWithtype(
        uint32_t type, std::string targetId, std::shared_ptr<base::DispatchQueue> workQueue,
        std::weak_ptr<KWRealTimeLocationService> service, std::weak_ptr<KWIMClient> client,
        std::shared_ptr<KWChatSession> chat);
    ~KWRealTimeLocation();

    // The caller's side.
    void startRealTimeLocation() { stateMachine_->onEvent(KWRLEventStart); }
    void joinRealTimeLocation() { stateMachine_->onEvent(KWRLEventJoin); }
    void quitRealTimeLocation() { stateMachine_->onEvent(KWRLEventQuit); }
    void addRealTimeLocationObserver(std::shared_ptr<KWRealTimeLocationObserver> observer);
    void removeRealTimeLocationObserver(const std::shared_ptr<KWRealTimeLocationObserver>& observer);
    std::vector<std::string> getParticipants() const;
    int getStatus() const;
    std::optional<KWLocation> getLocation(const std::string& userId) const;

    void onReveiveLocationShareMessage(const std::shared_ptr<KWMessage>& message);
    void shutDownRealTimeLocation(std::any object) { stateMachine_->onEvent(KWRLEventShutDown, std::move(object)); }

    uint32_t conversationType() const { return type_; }
    const std::string& targetId() const { return targetId_; }
    void setRefreshTimeInterval(double seconds) { refreshTimeInterval_ = seconds; }
    double refreshTimeInterval() const { return refreshTimeInterval_; }
    void setDistanceFilter(double metres) { distanceFilter_ = metres; }
    double distanceFilter();
    void setParticipantTimeroutSec(int seconds) { participantTimeroutSec_ = seconds; }

private:
    KWRealTimeLocation(uint32_t type, std::string targetId, std::shared_ptr<base::DispatchQueue> workQueue,
                       std::weak_ptr<KWRealTimeLocationService> service, std::weak_ptr<KWIMClient> client,
                       std::shared_ptr<KWChatSession> chat);
    // The machine: one maker per state, each holding the share weakly.
    void initStateMachine();
    std::shared_ptr<KWState> makeIdleState();
    std::shared_ptr<KWState> makeEndState();
    std::shared_ptr<KWState> makeOutGoingState();
    std::shared_ptr<KWState> makeConnectedState();
    std::shared_ptr<KWState> makeIncomingState();
    std::optional<std::string> me() const;

    // Handler steps (on the machine's queue).
    bool addParticipant(const std::string& userId);
    void removeParticipant(const std::string& userId);
    void storePosition(const std::string& userId, const KWLocation& location, bool tell);
    void sendStart();
    void sendJoin();
    void sendQuit();
    void sendMyLocation();
    void insertEndMessage();
    void deleteFromStore(const std::shared_ptr<KWMessage>& message);
    void handToReceiveDelegate(const std::shared_ptr<KWMessage>& message);
    void checkTimeouts();
    void tellStatus(int status);
    void tellStartFailed(int code);
    void tellLocationFailed(const std::any& object);
    // A position another member sent, and this device's own (a KWLocation).
    void receivePosition(const std::any& object, bool tell);
    void storeMyPosition(const std::any& object, bool tell);
    // What this device does the same way in a share it started and one it joined:
    // its own position (told), the refresh tick, a failure of the position source.
    void whileSharing(unsigned event, const std::any& object);
    // Leaving a share: the quit goes out and this device stops being a member.
    void quitTo(KWStateMachine& machine, const std::shared_ptr<KWState>& next);
    // A start or join that failed: a failed start is told to the observers with its
    // code; where this device had joined it drops itself (dropMe); then the share
    // moves to `next` when there is one.
    void shareFailed(KWStateMachine& machine, unsigned event, const std::any& object,
                     const std::shared_ptr<KWState>& next, bool dropMe);
    template <class F>
    void tellObservers(F call);

    // Main-thread steps.
    void startLocationUpdates();
    void stopLocationUpdates();
    void startRefreshTimer();
    void stopRefreshTimer();

    const uint32_t type_;
    const std::string targetId_;
    std::shared_ptr<base::DispatchQueue> workQueue_;  // the service's queue (observers)
    std::weak_ptr<KWRealTimeLocationService> service_;
    std::weak_ptr<KWIMClient> client_;
    const std::shared_ptr<KWChatSession> chat_;  // whose share it is: what it sends and deletes is hers
    std::atomic<double> refreshTimeInterval_{0};
    std::atomic<double> distanceFilter_{0};
    std::atomic<int> participantTimeroutSec_{15};

    std::shared_ptr<KWStateMachine> stateMachine_;
    std::shared_ptr<KWState> idleState_, endState_, outGoingState_, connectedState_, incommingState_;

    mutable std::mutex mutex_;  // guards participants and positions
    std::vector<std::string> currentParticipants_;
    std::map<std::string, KWLocation> currentLocations_;

    std::vector<std::shared_ptr<KWRealTimeLocationObserver>> delegateArray_;  // service queue only
    std::unique_ptr<KWLocationSource> locationManager_;                       // main thread only
    std::shared_ptr<base::Timer> refreshTimer_;                               // main thread only
};
