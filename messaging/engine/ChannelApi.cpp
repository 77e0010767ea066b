#include "messaging/engine/ChannelApi.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>

#include "messaging/engine/CChannel.h"
#include "messaging/wire/ResultCodes.h"
#include "messaging/engine/EngineUtilities.h"
#include "platform/base/Config.h"

namespace {

struct ChannelState {
    // channelLock: the current channel.
    std::mutex channelLock;
    std::shared_ptr<CChannel> current;
    // Ends asked for so far (ChannelEnd): a connect under way when one is asked starts
    // no channel after it.
    uint64_t ends = 0;
    // Serialises ChannelConnect as a whole (it waits after closing the previous
    // channel); publish and query never take it.
    std::mutex connectLock;

    std::mutex settingsLock;
    std::string navigationFolder;
    std::optional<std::string> uploadHost;  // unset: the configured default
    std::optional<int> uploadPort;
    std::string deviceInfoText;

    std::atomic<ChannelPublishHook> publishHook{nullptr};
    std::atomic<ChannelStatusHook> statusHook{nullptr};
    std::atomic<ChannelNaviDataHook> naviDataHook{nullptr};

    std::mutex threadsLock;
    std::condition_variable threadsChanged;
    int threads = 0;
};

ChannelState& State() {
    static ChannelState* state = new ChannelState();  // used by detached threads at exit
    return *state;
}

std::string Text(const char* text) { return text ? std::string(text) : std::string(); }

ChannelHandle HandleOf(const CChannel* channel) { return channel ? ChannelHandle(channel->Serial()) : nullptr; }

// The current channel when it is the given one. By serial: a channel made where an
// ended one lay in memory is another channel.
std::shared_ptr<CChannel> Usable(ChannelHandle channel) {
    if (!channel) return nullptr;
    std::lock_guard<std::mutex> guard(State().channelLock);
    if (HandleOf(State().current.get()) != channel) return nullptr;
    return State().current;
}

// A call refused for want of a usable channel is a connection event, unless it came
// with the handle of a channel that another one has replaced since: what a signed-out
// user's work still sends late is no concern of the connection now current (perhaps
// another user's).
void ReportRefusal(ChannelHandle handle) {
    if (handle) {
        std::lock_guard<std::mutex> guard(State().channelLock);
        const ChannelHandle current = HandleOf(State().current.get());
        if (current && current != handle) return;
    }
    ChannelReportStatus(ResultCode::kNoChannel, "");
}

// The layer as its channels see it: each call goes to the function of the same name.
class Owner final : public Kestwin::IChannelOwner {
public:
    std::string NavigationFolder() const override { return ChannelNavigationFolder(); }
    std::string NavigationAddress() const override { return ChannelNavigationAddress(); }
    void UploadServer(std::string& host, int& port) const override { ChannelUploadServer(host, port); }
    void SetUploadServer(const std::string& host, int port) override { ChannelSetUploadServer(host, port); }
    std::string DeviceInfoText() const override { return ChannelDeviceInfoText(); }
    void ReportStatus(int code, const char* text) override { ChannelReportStatus(code, text); }
    bool DeliverPublish(CChannel* channel, const std::string& topic, const std::string& targetId, int qos,
                        const unsigned char* payload, size_t length) override {
        return ChannelDeliverPublish(HandleOf(channel), topic, targetId, qos, payload, length);
    }
    void DeliverNaviData(const std::string& naviText) override { ChannelDeliverNaviData(naviText); }
    void ThreadStarted() override { ChannelThreadStarted(); }
    void ThreadEnded() override { ChannelThreadEnded(); }
    void ChannelEnded(CChannel* channel) override { ChannelForget(channel); }
};

}  // namespace

Kestwin::IChannelOwner& ChannelOwner() {
    static Owner* owner = new Owner();  // used by detached threads at exit
    return *owner;
}

void ChannelSetPublishHook(ChannelPublishHook hook) { State().publishHook.store(hook); }
void ChannelSetStatusHook(ChannelStatusHook hook) { State().statusHook.store(hook); }
void ChannelSetNaviDataHook(ChannelNaviDataHook hook) { State().naviDataHook.store(hook); }

void ChannelReportStatus(int code, const char* text) {
    if (ChannelStatusHook hook = State().statusHook.load()) hook(code, text ? text : "");
}

bool ChannelDeliverPublish(ChannelHandle channel, const std::string& topic, const std::string& targetId, int qos,
                           const unsigned char* payload, size_t length) {
    // The engine answers whether it took the message; no answer counts as taken.
    struct Taken : Kestwin::ICallback {
        int code = 0;
        void OnData(const unsigned char*, size_t) override {}
        void OnResult(int result, const char*) override { code = result; }
    } taken;
    if (ChannelPublishHook hook = State().publishHook.load())
        hook(channel, topic, targetId, qos, 0, payload, length, &taken);
    return taken.code == 0;
}

void ChannelDeliverNaviData(const std::string& naviText) {
    if (ChannelNaviDataHook hook = State().naviDataHook.load()) hook(naviText);
}

ChannelHandle ChannelConnect(const char* bundleId, const char* cacheFolder, const char* deviceId, const char* appKey,
                             const char* token, Kestwin::ICallback* connectCallback, base::Clock& clock) {
    ChannelState& state = State();
    std::unique_lock<std::mutex> connecting(state.connectLock);

    std::shared_ptr<CChannel> previous;
    uint64_t ends = 0;
    {
        std::lock_guard<std::mutex> guard(state.channelLock);
        previous = state.current;
        ends = state.ends;
    }
    if (previous) {
        time_t age = Kestwin::NowSeconds(clock) - previous->CreatedTime();
        // The connect under way stands for a new one only when it signs in with the
        // same token (another token may be another user, who must get their own
        // answer) and only while it is still connecting or connected: a channel whose
        // connection is gone would answer the new connect and then fail every send.
        if (age <= 2 && previous->Token() == Text(token) && previous->Live()) {
            // The answer runs outside the lock, so it may connect again.
            connecting.unlock();
            if (connectCallback) connectCallback->OnResult(0, "0");
            return HandleOf(previous.get());
        }
        // The new connect takes over the answer: the old channel's end is no concern
        // of the engine any more. That holds for a channel already closed too (a
        // sign-out while it still connected): it may end only now, and its answer would
        // go to the connect just begun.
        previous->AbandonConnect();
        if (!previous->Closed()) {
            previous->Close(DisconnectStatus::kCloseNow);
            Kestwin::SleepMs(clock, 1000);
        }
    }

    if (cacheFolder && *cacheFolder) {
        std::lock_guard<std::mutex> guard(state.settingsLock);
        state.navigationFolder = cacheFolder;
    }

    auto channel =
        std::make_shared<CChannel>(bundleId, appKey, token, deviceId, connectCallback, clock, ChannelOwner());
    channel->SetCreatedTime(Kestwin::NowSeconds(clock));
    bool ended = false;
    {
        std::lock_guard<std::mutex> guard(state.channelLock);
        ended = state.ends != ends;
        if (!ended) state.current = channel;
    }
    if (ended) {
        // The end was asked while this connect waited for the previous channel to
        // close: a channel started now would outlive the wait for the channels' threads.
        connecting.unlock();
        if (connectCallback)
            connectCallback->OnResult(ResultCode::kSocketCreateFailed, ResultText::kSocketCreateFailed);
        return nullptr;
    }
    if (!channel->Start()) {
        // Without a thread nothing would ever answer the connect.
        ChannelForget(channel.get());
        connecting.unlock();
        if (connectCallback)
            connectCallback->OnResult(ResultCode::kSocketCreateFailed, ResultText::kSocketCreateFailed);
        return nullptr;
    }
    return HandleOf(channel.get());
}

void ChannelEnd() {
    std::shared_ptr<CChannel> channel;
    {
        std::lock_guard<std::mutex> guard(State().channelLock);
        ++State().ends;
        channel = State().current;
    }
    if (channel) channel->Close(DisconnectStatus::kCloseNow);
}

void ChannelDisconnect(int status) {
    std::shared_ptr<CChannel> channel;
    {
        std::lock_guard<std::mutex> guard(State().channelLock);
        channel = State().current;
    }
    if (channel) channel->Close(status);
}

void ChannelPublish(ChannelHandle handle, const char* topic, const char* targetId, int qos, int flag,
                    const unsigned char* payload, size_t length, Kestwin::ICallback* callback) {
    std::shared_ptr<CChannel> channel = Usable(handle);
    if (!channel || channel->Closed()) {
        if (callback) callback->OnResult(ResultCode::kNoChannel, "");
        ReportRefusal(handle);
        return;
    }
    channel->Publish(Text(topic), Text(targetId), qos, flag, payload, length, callback);
}

void ChannelQuery(ChannelHandle handle, const char* topic, const char* targetId, int qos, int flag,
                  const unsigned char* payload, size_t length, Kestwin::ICallback* callback) {
    std::shared_ptr<CChannel> channel = Usable(handle);
    if (!channel || channel->Closed()) {
        if (callback) callback->OnResult(ResultCode::kNoChannel, "");
        ReportRefusal(handle);
        return;
    }
    channel->Query(Text(topic), Text(targetId), qos, flag, payload, length, callback);
}

void ChannelNotifyEnvironment(ChannelHandle handle, int code, const void* /*attachment*/, size_t /*attachmentLength*/,
                              Kestwin::ICallback* callback) {
    std::shared_ptr<CChannel> channel = Usable(handle);
    if (!channel) {
        if (callback) callback->OnResult(ResultCode::kNoChannel, ResultText::kChannelFreed);
        ReportRefusal(handle);
        return;
    }
    channel->NotifyEnvironment(code);
}

void ChannelSetDeviceInfo(const char* manufacturer, const char* model, const char* systemVersion, const char* network,
                          const char* carrier) {
    std::string text =
        Text(manufacturer) + "|" + Text(model) + "|" + Text(systemVersion) + "|" + Text(network) + "|" + Text(carrier);
    for (char& c : text)
        if (c == '-') c = '_';
    std::lock_guard<std::mutex> guard(State().settingsLock);
    State().deviceInfoText = std::move(text);
}

std::string ChannelDeviceInfoText() {
    std::lock_guard<std::mutex> guard(State().settingsLock);
    return State().deviceInfoText;
}

std::string ChannelNavigationFolder() {
    std::lock_guard<std::mutex> guard(State().settingsLock);
    return State().navigationFolder;
}

void ChannelUploadServer(std::string& host, int& port) {
    {
        std::lock_guard<std::mutex> guard(State().settingsLock);
        if (State().uploadHost && State().uploadPort) {
            host = *State().uploadHost;
            port = *State().uploadPort;
            return;
        }
    }
    base::Config& config = base::Config::shared();
    std::string configuredHost = config.get("uploadHost");
    int configuredPort = static_cast<int>(config.getInt("uploadPort", 80));
    std::lock_guard<std::mutex> guard(State().settingsLock);
    host = State().uploadHost.value_or(configuredHost);
    port = State().uploadPort.value_or(configuredPort);
}

void ChannelSetUploadServer(const std::string& host, int port) {
    std::lock_guard<std::mutex> guard(State().settingsLock);
    State().uploadHost = host;
    State().uploadPort = port;
}

std::string ChannelNavigationAddress() { return base::Config::shared().get("naviAddress"); }

ChannelHandle ChannelCurrent() {
    std::lock_guard<std::mutex> guard(State().channelLock);
    return HandleOf(State().current.get());
}

void ChannelForget(CChannel* channel) {
    std::shared_ptr<CChannel> dropped;  // released outside the lock
    std::lock_guard<std::mutex> guard(State().channelLock);
    if (HandleOf(State().current.get()) == HandleOf(channel)) dropped.swap(State().current);
}

int ChannelThreadsRunning() {
    std::lock_guard<std::mutex> guard(State().threadsLock);
    return State().threads;
}

bool ChannelWaitForThreads(int limitMs) {
    std::unique_lock<std::mutex> guard(State().threadsLock);
    return State().threadsChanged.wait_for(guard, std::chrono::milliseconds(limitMs),
                                           [] { return State().threads == 0; });
}

void ChannelThreadStarted() {
    std::lock_guard<std::mutex> guard(State().threadsLock);
    ++State().threads;
}

void ChannelThreadEnded() {
    std::lock_guard<std::mutex> guard(State().threadsLock);
    --State().threads;
    State().threadsChanged.notify_all();
}

void ChannelResetForTesting() {
    ChannelState& state = State();
    {
        std::lock_guard<std::mutex> guard(state.channelLock);
        state.current.reset();
    }
    {
        std::lock_guard<std::mutex> guard(state.settingsLock);
        state.navigationFolder.clear();
        state.uploadHost.reset();
        state.uploadPort.reset();
        state.deviceInfoText.clear();
    }
    state.publishHook.store(nullptr);
    state.statusHook.store(nullptr);
    state.naviDataHook.store(nullptr);
}
