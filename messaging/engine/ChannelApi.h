// ChannelApi: the engine's only way to the messaging connection. ChannelConnect opens
// a channel (CChannel.h) and makes it the current one; publish, query, disconnect and
// environment changes go to the current channel; ChannelSetDeviceInfo sets the text
// that CONNECT carries. The channel layer reports back to the engine through three
// process-wide hook slots (publish, status, navigation data) that the engine fills
// at start. Channels reach this layer only through its IChannelOwner, which calls the
// functions below.
//
// Process-wide state kept here: the current channel (under its own lock), the folder
// of the navigation cache files, the upload server, the device information text and
// the hook slots. Every function may be called from any thread; the hooks run on a
// channel thread (the status hook also on the caller's thread for calls refused with
// 30001).
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>

#include "messaging/engine/IChannelOwner.h"
#include "messaging/wire/ICallback.h"

class CChannel;

namespace base {
class Clock;
}

// A channel as the engine holds it: the channel's serial, given to one channel only in
// the life of the process. A handle kept after its channel ended never equals the next
// channel's, wherever the next one is placed in memory, so what the old connection
// still delivers or sends is never taken for the next user's. Calls reach a channel
// only while it is the current one (looked up by serial under the current channel's
// lock), so a handle never dangles. A default or null handle is no channel.
class ChannelHandle {
public:
    constexpr ChannelHandle() = default;
    constexpr ChannelHandle(std::nullptr_t) {}
    constexpr explicit ChannelHandle(uint64_t serial) : serial_(serial) {}

    constexpr uint64_t Serial() const { return serial_; }
    constexpr explicit operator bool() const { return serial_ != 0; }
    friend constexpr bool operator==(ChannelHandle, ChannelHandle) = default;

private:
    uint64_t serial_ = 0;
};

// A PUBLISH the server pushed. The hook answers `callback` (alive during the call only)
// with a code other than 0 when the engine could not take the message: the socket then
// leaves it unacknowledged, so the server sends it again; a message taken (or no
// answer) is acknowledged.
using ChannelPublishHook = void (*)(ChannelHandle channel, const std::string& topic, const std::string& targetId,
                                    int qos, int flag, const unsigned char* payload, size_t length,
                                    Kestwin::ICallback* callback);
// A connection event that no callback answers.
using ChannelStatusHook = void (*)(int code, const char* text);
// Every fresh navigation reply's navigation text.
using ChannelNaviDataHook = void (*)(const std::string& naviText);

void ChannelSetPublishHook(ChannelPublishHook hook);
void ChannelSetStatusHook(ChannelStatusHook hook);
void ChannelSetNaviDataHook(ChannelNaviDataHook hook);

// Opens a channel (texts may be null; a null or empty text is absent). Within 2 s of
// the current channel's creation, with the same token and while that channel is still
// connecting or connected, the callback is answered 0 at once and that channel
// returned; any other current channel is closed with DISCONNECT status 3 first. A
// non-empty cache folder becomes the navigation folder. The channel's time-outs and
// waits, and the caller's wait after closing the previous channel, are on `clock`
// (the engine's), which must outlive the channel's thread.
ChannelHandle ChannelConnect(const char* bundleId, const char* cacheFolder, const char* deviceId, const char* appKey,
                             const char* token, Kestwin::ICallback* connectCallback, base::Clock& clock);
// Closes the current channel with that DISCONNECT status.
void ChannelDisconnect(int status);
// The application's end: the current channel closes at once, and a connect under way
// (waiting for the channel before it to close) starts none after it. A connect begun
// after this starts its channel as usual.
void ChannelEnd();
// Without a usable channel the callback gets 30001 "" and the status hook 30001 "",
// unless the handle is one of a channel that another has replaced (the hook is then
// not told).
// A null topic or target id is passed as an empty text.
void ChannelPublish(ChannelHandle channel, const char* topic, const char* targetId, int qos, int flag,
                    const unsigned char* payload, size_t length, Kestwin::ICallback* callback);
void ChannelQuery(ChannelHandle channel, const char* topic, const char* targetId, int qos, int flag,
                  const unsigned char* payload, size_t length, Kestwin::ICallback* callback);
// Without a channel the callback gets 30001 "channel was freed!" and the status hook
// 30001 "" (not for the handle of a replaced channel); otherwise the channel keeps the code and the socket acts on it, and the
// callback is not answered. The attachment is not used.
void ChannelNotifyEnvironment(ChannelHandle channel, int code, const void* attachment, size_t attachmentLength,
                              Kestwin::ICallback* callback);
// manufacturer|model|system version|network|carrier, every "-" made "_".
void ChannelSetDeviceInfo(const char* manufacturer, const char* model, const char* systemVersion, const char* network,
                          const char* carrier);

// --- Read by the channel, the upload command and tests ------------------------------

std::string ChannelDeviceInfoText();
std::string ChannelNavigationFolder();
// The file-store upload server: the configured default ("uploadHost", "uploadPort")
// until a navigation reply names one.
void ChannelUploadServer(std::string& host, int& port);
void ChannelSetUploadServer(const std::string& host, int port);
// The navigation address (the "naviAddress" setting).
std::string ChannelNavigationAddress();

void ChannelReportStatus(int code, const char* text);
// Runs the publish hook; false when the engine could not take the message.
bool ChannelDeliverPublish(ChannelHandle channel, const std::string& topic, const std::string& targetId, int qos,
                           const unsigned char* payload, size_t length);
void ChannelDeliverNaviData(const std::string& naviText);

// The layer as its channels see it (each call goes to the function of the same name
// here); ChannelConnect hands it to every channel it makes.
Kestwin::IChannelOwner& ChannelOwner();

// The current channel, or null.
ChannelHandle ChannelCurrent();
// Called by a channel whose thread ends: it stops being the current one.
void ChannelForget(CChannel* channel);

// Channel threads still running, and a bounded wait for them to end (tests and
// orderly shutdown). True when none is left.
int ChannelThreadsRunning();
bool ChannelWaitForThreads(int limitMs);
void ChannelThreadStarted();
void ChannelThreadEnded();

// Back to the start state (no channel, no folder, no hooks, default upload server,
// empty device text). For tests, with no channel thread running.
void ChannelResetForTesting();
