/*
 * Keeps one location share per conversation and decides who may get it. Navigation data arrives
 * through configure, which stores the limits and passes the two intervals on to shares that
 * already exist. Callers ask through the callback overload of getRealTimeLocation, which checks
 * switch, type and discussion size before it uses the plain overload to find or make the share.
 * Received messages go straight to the plain overload. One non-recursive lock guards the state, so
 * calls that take it again, or that leave the service, are mostly made after it is released.
 */
#include "messaging/client/KWRealTimeLocationService.h"

#include <algorithm>

#include "messaging/client/KWDeviceLocationSource.h"
#include "messaging/client/KWIMClient.h"
#include "messaging/client/KWListeners.h"
#include "messaging/client/KWRealTimeLocationMessages.h"
#include "platform/base/DispatchQueue.h"

KWRealTimeLocationService::KWRealTimeLocationService(std::weak_ptr<KWIMClient> client)
    : client_(std::move(client)), workQueue_(base::DispatchQueue::serial("kw_location_share_statemachine_queue")) {}

// A share receives the session when it is made and keeps it, so shares already in the table go on
// with the earlier one.
void KWRealTimeLocationService::setChat(std::shared_ptr<KWChatSession> chat) {
    std::lock_guard lock(mutex_);
    chat_ = std::move(chat);
}

void KWRealTimeLocationService::initWithReceiveMessageListener(KWReceiveMessageListener* listener) {
    {
        std::lock_guard lock(mutex_);
        receiveMessageListener_ = listener;
    }
    // Done after the lock is released, so the listener is free to call back. shared_from_this
    // needs the service to be held by a shared_ptr already, which is why this is not done in the
    // constructor.
    if (listener) listener->setLocationService(shared_from_this());
}

void KWRealTimeLocationService::configure(bool open, std::optional<std::vector<int64_t>> types, int64_t maxParticipants,
                                          double refreshInterval, double distanceFilter) {
    std::vector<std::shared_ptr<KWRealTimeLocation>> shares;
    {
        std::lock_guard lock(mutex_);
        configured_ = open;
        allowedConversationTypes_ = std::move(types);
        maxParticipantsCount_ = maxParticipants;
        timeInterval_ = refreshInterval;
        distanceFilter_ = distanceFilter;
        // The shares are copied out so that their setters run without the lock; the shared
        // pointers keep them alive meanwhile.
        for (auto& [key, share] : locationShareDictionary_) shares.push_back(share);
    }
    for (auto& s : shares) {
        s->setRefreshTimeInterval(refreshInterval);
        s->setDistanceFilter(distanceFilter);
    }
    // Registration is repeated on each configuration and does not depend on the open switch.
    if (auto client = client_.lock()) {
        client->registerMessageType(KWContentClass::of<KWRealTimeLocationStartMessage>());
        client->registerMessageType(KWContentClass::of<KWRealTimeLocationQuitMessage>());
        client->registerMessageType(KWContentClass::of<KWRealTimeLocationStatusMessage>());
        client->registerMessageType(KWContentClass::of<KWRealTimeLocationJoinMessage>());
        client->registerMessageType(KWContentClass::of<KWRealTimeLocationEndMessage>());
    }
}

bool KWRealTimeLocationService::configured() const {
    std::lock_guard lock(mutex_);
    return configured_;
}

void KWRealTimeLocationService::getRealTimeLocation(uint32_t type, const std::string& targetId,
                                                    std::function<void(std::shared_ptr<KWRealTimeLocation>)> success,
                                                    std::function<void(int)> error) {
    // The settings are read once under the lock and used as a snapshot. The lock must be gone
    // before success is called, because the plain overload takes it again. Without a list of
    // types, allowed stays false and each type is refused.
    bool open;
    bool allowed = false;
    int64_t max;
    {
        std::lock_guard lock(mutex_);
        open = configured_;
        if (allowedConversationTypes_)
            allowed = std::find(allowedConversationTypes_->begin(), allowedConversationTypes_->end(),
                                static_cast<int64_t>(type)) != allowedConversationTypes_->end();
        max = maxParticipantsCount_;
    }
    // Captures by reference, so it is only for use before this method returns; the discussion
    // callbacks below copy error instead.
    auto fail = [&](int code) {
        if (error) error(code);
    };
    if (!open) return fail(kErrorNotConfigured);
    if (!allowed) return fail(kErrorTypeNotAllowed);
    // Only type 2 has a member limit to check, so for other allowed types success runs before this
    // method returns.
    if (type != 2) {
        if (success) success(getRealTimeLocation(type, targetId));
        return;
    }
    // A limit below one admits no discussion: the caller hears so instead of waiting.
    if (max < 1) return fail(kErrorTooManyMembers);
    auto client = client_.lock();
    if (!client) return fail(kErrorDiscussionUnknown);
    // The lookup may outlast the service. If the service is gone when the answer comes, neither
    // callback is called.
    std::weak_ptr<KWRealTimeLocationService> weak = shared_from_this();
    client->getDiscussion(
        targetId,
        [weak, type, targetId, max, success, error](std::shared_ptr<KWDiscussion> d) {
            auto self = weak.lock();
            if (!self) return;
            // The limit itself still passes: with max 3, a discussion of three members gets its
            // share and one of four gets kErrorTooManyMembers. max is the value from the time of
            // the request, even if configure ran since.
            if (static_cast<int64_t>(d->memberIdList.size()) <= max) {
                if (success) success(self->getRealTimeLocation(type, targetId));
            } else if (error) {
                error(kErrorTooManyMembers);
            }
        },
        [error](int) {
            // The lookup's own code is dropped; each failure is reported as
            // kErrorDiscussionUnknown.
            if (error) error(kErrorDiscussionUnknown);
        });
}

std::shared_ptr<KWRealTimeLocation> KWRealTimeLocationService::getRealTimeLocation(uint32_t type,
                                                                                   const std::string& targetId) {
    std::lock_guard lock(mutex_);
    // The key is the type's digits followed by the target, so type 1 with target "B" is stored
    // under "1B".
    std::string key = std::to_string(type) + targetId;
    auto it = locationShareDictionary_.find(key);
    if (it != locationShareDictionary_.end()) return it->second;
    // Finding and making happen under the same lock, so two threads asking at once get the same
    // share. A new share starts with the current settings; later changes reach it through
    // configure.
    auto share =
        KWRealTimeLocation::realTimeLocationWithtype(type, targetId, workQueue_, weak_from_this(), client_, chat_);
    share->setRefreshTimeInterval(timeInterval_);
    share->setDistanceFilter(distanceFilter_);
    share->setParticipantTimeroutSec(participantTimeroutSec_);
    locationShareDictionary_[key] = share;
    return share;
}

bool KWRealTimeLocationService::onReceived(const std::shared_ptr<KWMessage>& message) {
    // A null message gives a null c, which must match none of the classes, since message is
    // dereferenced after the test.
    const KWMessageContent* c = message ? message->content.get() : nullptr;
    if (!isExactly<KWRealTimeLocationStatusMessage>(c) && !isExactly<KWRealTimeLocationQuitMessage>(c) &&
        !isExactly<KWRealTimeLocationStartMessage>(c) && !isExactly<KWRealTimeLocationJoinMessage>(c))
        return false;
    // Uses the overload without checks, so the first message of a conversation makes its share
    // whatever the switch, type list or member limit say.
    getRealTimeLocation(message->conversationType, message->targetId.value_or(""))
        ->onReveiveLocationShareMessage(message);
    return true;
}

void KWRealTimeLocationService::postReceivedMessage(std::shared_ptr<KWMessage> message, bool save) {
    KWReceiveMessageListener* listener;
    {
        std::lock_guard lock(mutex_);
        listener = receiveMessageListener_;
    }
    if (!listener) return;
    // Handed to a global queue, so the caller does not wait for the listener and no lock is held
    // while it works. Without a listener the message is dropped.
    base::DispatchQueue::global()->async([listener, message, save] { listener->PostReceivedMessage(message, save); });
}

void KWRealTimeLocationService::OnNaviDataRefresh(std::shared_ptr<const KWNaviDataInfo> data) {
    if (!data) return;
    // The distance filter is not part of the navigation data and is set to 50 metres on each
    // refresh.
    configure(data->isOpenLocation, data->locationSupportConversationTypes, data->locationMaxParticipant,
              static_cast<double>(data->locationRefreshInterval), 50.0);
}

void KWRealTimeLocationService::setLocationSourceFactory(std::function<std::unique_ptr<KWLocationSource>()> factory) {
    std::lock_guard lock(mutex_);
    locationSourceFactory_ = std::move(factory);
}

std::unique_ptr<KWLocationSource> KWRealTimeLocationService::makeLocationSource() const {
    std::lock_guard lock(mutex_);
    // The factory runs with the lock held, so it must not call a method of this service that
    // locks.
    if (locationSourceFactory_) return locationSourceFactory_();
    return std::make_unique<KWDeviceLocationSource>();
}
