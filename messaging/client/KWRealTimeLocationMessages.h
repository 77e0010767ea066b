// The five contents of real-time location sharing: start ("KW:RLStart", stored and
// counted), join ("KW:RLJoin"), quit ("KW:RLQuit"), end ("KW:RLEnd", stored and
// counted, inserted locally) and a position ("KW:RL"). Bodies carry "extra" and
// "user"; a position also "latitude" and "longitude". Plain values; one thread at a
// time.
#pragma once

#include "messaging/client/KWLocation.h"
#include "messaging/client/KWMessageContent.h"

// Fixes the frame of encoding and decoding for the five contents, so that a subclass only supplies
// its own keys through the two hooks. encode calls writeFields before it sets "extra", so a hook
// that wrote a key of that name would be overwritten whenever extra is set.
class KWRealTimeLocationContent : public KWMessageContent {
public:
    std::optional<std::string> encode() const override;
    void decodeWithData(const std::optional<std::string>& data) override;
    // When empty, the key is left out of the body instead of being written as null.
    std::optional<std::string> extra;

protected:
    // Both hooks do nothing by default; start, join, quit and end keep that, and the position
    // message overrides the two together.
    virtual void writeFields(base::Json&) const {}
    virtual void readFields(const KWDictionary&) {}
};

// Shared body of the messageWithExtra factories. T must be default-constructible and have an extra
// member; each class wraps it to return its own type.
template <class T>
std::shared_ptr<T> realTimeLocationMessageWithExtra(std::optional<std::string> extra) {
    auto m = std::make_shared<T>();
    m->extra = std::move(extra);
    return m;
}

class KWRealTimeLocationStartMessage : public KWRealTimeLocationContent {
public:
    KW_CONTENT_TYPE("KW:RLStart", 3)
    static std::shared_ptr<KWRealTimeLocationStartMessage> messageWithExtra(std::optional<std::string> extra) {
        return realTimeLocationMessageWithExtra<KWRealTimeLocationStartMessage>(std::move(extra));
    }
    std::optional<std::string> conversationDigest() const override { return "开始位置共享"; }
};

// Has no conversationDigest of its own, unlike start, quit and end, so the inherited one answers.
class KWRealTimeLocationJoinMessage : public KWRealTimeLocationContent {
public:
    KW_CONTENT_TYPE("KW:RLJoin", 0)
    static std::shared_ptr<KWRealTimeLocationJoinMessage> messageWithExtra(std::optional<std::string> extra) {
        return realTimeLocationMessageWithExtra<KWRealTimeLocationJoinMessage>(std::move(extra));
    }
};

class KWRealTimeLocationQuitMessage : public KWRealTimeLocationContent {
public:
    KW_CONTENT_TYPE("KW:RLQuit", 0)
    static std::shared_ptr<KWRealTimeLocationQuitMessage> messageWithExtra(std::optional<std::string> extra) {
        return realTimeLocationMessageWithExtra<KWRealTimeLocationQuitMessage>(std::move(extra));
    }
    std::optional<std::string> conversationDigest() const override { return "退出位置共享"; }
};

// KWRealTimeLocationService::onReceived does not take this class, so an end message never reaches
// a share by that way.
class KWRealTimeLocationEndMessage : public KWRealTimeLocationContent {
public:
    KW_CONTENT_TYPE("KW:RLEnd", 3)
    static std::shared_ptr<KWRealTimeLocationEndMessage> messageWithExtra(std::optional<std::string> extra) {
        return realTimeLocationMessageWithExtra<KWRealTimeLocationEndMessage>(std::move(extra));
    }
    std::optional<std::string> conversationDigest() const override { return "开始位置共享"; }
};

class KWRealTimeLocationStatusMessage : public KWRealTimeLocationContent {
public:
    KW_CONTENT_TYPE("KW:RL", 0)
    static std::shared_ptr<KWRealTimeLocationStatusMessage> messageWithLocation(std::optional<KWLocation> location);
    // Empty until set or decoded. An empty location is encoded as 0 and 0, and decoding always
    // sets one, so emptiness does not survive the trip to another device.
    std::optional<KWLocation> location;

protected:
    void writeFields(base::Json& body) const override;
    void readFields(const KWDictionary& d) override;
};
