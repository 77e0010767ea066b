// IChannelOwner: what a channel needs of the channel layer that made it (ChannelApi):
// the navigation folder and address, the upload server, the device information text,
// the engine's hooks (status, publish, navigation data), the count of channel threads
// and the word that a channel ended. The layer implements it once for the process and
// outlives every channel; so a channel reports up without knowing the layer's free
// functions, as the socket reports to its channel through IKwSocketOwner. Any thread.
#pragma once

#include <cstddef>
#include <string>

class CChannel;

namespace Kestwin {

class IChannelOwner {
public:
    virtual ~IChannelOwner() = default;

    // The folder of the navigation cache files; empty when none was given.
    virtual std::string NavigationFolder() const = 0;
    // The navigation address (the "naviAddress" setting).
    virtual std::string NavigationAddress() const = 0;
    // The file-store upload server, and a new one a navigation reply names.
    virtual void UploadServer(std::string& host, int& port) const = 0;
    virtual void SetUploadServer(const std::string& host, int port) = 0;
    // The device information text of the will message.
    virtual std::string DeviceInfoText() const = 0;

    // The status hook: a connection event that no callback answers.
    virtual void ReportStatus(int code, const char* text) = 0;
    // The publish hook; false when the engine could not take the message.
    virtual bool DeliverPublish(CChannel* channel, const std::string& topic, const std::string& targetId, int qos,
                                const unsigned char* payload, size_t length) = 0;
    // A fresh navigation reply's navigation text.
    virtual void DeliverNaviData(const std::string& naviText) = 0;

    // The channel's thread starts and ends (counted for orderly shutdown).
    virtual void ThreadStarted() = 0;
    virtual void ThreadEnded() = 0;
    // The channel's thread is over: it stops being the current channel.
    virtual void ChannelEnded(CChannel* channel) = 0;
};

}  // namespace Kestwin
