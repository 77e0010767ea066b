// IKwSocketOwner: what the protocol socket needs of the channel that owns it: the
// texts CONNECT carries, the channel's loop controls, and the channel layer's two
// hooks (the status hook for events no callback answers, the publish hook for
// pushes). The channel implements it and outlives its socket. Called on the channel
// thread, except ReportStatus and StopLoop, which a sending or disconnecting thread
// may call too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace Kestwin {

class IKwSocketOwner {
public:
    virtual ~IKwSocketOwner() = default;

    // CONNECT's texts; empty when the channel has none.
    virtual std::string DeviceId() const = 0;
    virtual std::string AppKey() const = 0;
    virtual std::string Token() const = 0;
    virtual std::string BundleId() const = 0;
    // The device information text of the will message.
    virtual std::string DeviceInfoText() const = 0;

    // Ends the channel's select loop after the current pass. Disconnect (status 3)
    // calls it from the caller's thread, then wakes the loop through the close request.
    virtual void StopLoop() = 0;
    // Deletes the navigation cache; reconnect: navigate afresh and connect again.
    virtual void DropNavCache(bool reconnect) = 0;
    virtual void ClearReconnectRequest() = 0;
    // The select time-out of the channel loop (1000, or 10 while an acknowledgement
    // arrives in parts).
    virtual void SetSelectTimeoutMs(int ms) = 0;

    // The status hook.
    virtual void ReportStatus(int code, const char* text) = 0;
    // The publish hook: a pushed PUBLISH with a payload.
    virtual void DeliverPublish(const std::string& topic, const std::string& targetId, uint8_t qos,
                                const unsigned char* payload, size_t length) = 0;
    // The same, telling whether the PUBLISH was taken: one that was not (its message
    // could not be stored) is not acknowledged, so the server sends it again.
    virtual bool AcceptPublish(const std::string& topic, const std::string& targetId, uint8_t qos,
                               const unsigned char* payload, size_t length) {
        DeliverPublish(topic, targetId, qos, payload, length);
        return true;
    }
};

}  // namespace Kestwin
