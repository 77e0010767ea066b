// KWRealTimeLocationService: real-time location sharing for one facade: the
// configuration from the navigation data (switch, conversation types, participant
// limit, refresh period), one location share per conversation (never removed), the
// hand-off of every received location-sharing message to its share, and the delivery
// of messages the shares make to the receive delegate.
//
// Owned by its KWIMClient. Threads: onReceived runs on the engine's callback thread,
// the configuration on whichever thread delivers navigation data; the share table and
// the configuration are guarded by one lock. Observers of every share run on the
// serial queue "kw_location_share_statemachine_queue"; postReceivedMessage continues
// on a global queue.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "messaging/client/KWLocationSource.h"
#include "messaging/client/KWNaviDataManager.h"
#include "messaging/client/KWRealTimeLocation.h"

class KWChatSession;
class KWIMClient;
class KWMessage;
class KWReceiveMessageListener;

namespace base {
class DispatchQueue;
}

class KWRealTimeLocationService : public KWNaviObserver,
                                  public std::enable_shared_from_this<KWRealTimeLocationService> {
public:
    // Error codes of getRealTimeLocation.
    static constexpr int kErrorNotConfigured = 0;
    static constexpr int kErrorTypeNotAllowed = 1;
    static constexpr int kErrorTooManyMembers = 2;
    static constexpr int kErrorDiscussionUnknown = 3;

    explicit KWRealTimeLocationService(std::weak_ptr<KWIMClient> client);

    void initWithReceiveMessageListener(KWReceiveMessageListener* listener);
    void configure(bool open, std::optional<std::vector<int64_t>> conversationTypes, int64_t maxParticipants,
                   double refreshInterval, double distanceFilter);
    void getRealTimeLocation(uint32_t type, const std::string& targetId,
                             std::function<void(std::shared_ptr<KWRealTimeLocation>)> success,
                             std::function<void(int code)> error);
    // The share of a conversation, made when missing; no check.
    std::shared_ptr<KWRealTimeLocation> getRealTimeLocation(uint32_t type, const std::string& targetId);
    void postReceivedMessage(std::shared_ptr<KWMessage> message, bool save);
    // Takes the start, join, quit and position messages (exact classes).
    bool onReceived(const std::shared_ptr<KWMessage>& message);
    void OnNaviDataRefresh(std::shared_ptr<const KWNaviDataInfo> data) override;

    // Makes the position source for each share that starts updates (by default the
    // device's location services).
    void setLocationSourceFactory(std::function<std::unique_ptr<KWLocationSource>()> factory);
    std::unique_ptr<KWLocationSource> makeLocationSource() const;
    bool configured() const;
    // The chat session the connection is for: the shares made from now on send as her.
    void setChat(std::shared_ptr<KWChatSession> chat);

private:
    std::weak_ptr<KWIMClient> client_;
    std::shared_ptr<base::DispatchQueue> workQueue_;
    mutable std::mutex mutex_;  // guards everything below
    bool configured_ = false;
    std::optional<std::vector<int64_t>> allowedConversationTypes_;
    int64_t maxParticipantsCount_ = 0;
    double timeInterval_ = 0;
    double distanceFilter_ = 0;
    int participantTimeroutSec_ = 15;
    std::map<std::string, std::shared_ptr<KWRealTimeLocation>> locationShareDictionary_;
    KWReceiveMessageListener* receiveMessageListener_ = nullptr;
    std::shared_ptr<KWChatSession> chat_;
    std::function<std::unique_ptr<KWLocationSource>()> locationSourceFactory_;
};
