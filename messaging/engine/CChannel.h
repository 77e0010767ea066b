// CChannel: one connection attempt to the messaging service, with its own detached
// thread. The thread asks the navigation server which messaging server to use (or
// takes the answer from the "navcache" file), opens the protocol socket to it and runs
// the select loop with the protocol checks until the connection ends; only a redirect
// from the server (CONNACK 6) makes it navigate and connect again, at most five times.
//
// Created and made current by ChannelConnect (ChannelApi.h), which is the only way to
// make one, and reports up to that layer through IChannelOwner; shared ownership: the current-channel slot, the channel's own thread and
// any caller in the middle of a publish, query or environment call each hold it, so a
// channel outlives every call that uses it even when its thread ends meanwhile. The
// socket and its handler are held together the same way (see Link), so a socket
// replaced after a redirect stays valid for a sender that still uses it.
//
// Threads: Run and everything it calls (navigation, the select loop, the socket's
// event slots and the IKwSocketOwner calls they make) run on the channel thread.
// Close, Publish, Query and NotifyEnvironment may be called from any thread.
//
// Time: every time-out, cache age and wait of the channel and its sockets is on the
// clock it was made with, which outlives the channel's thread; Close ends every wait
// of the thread at once. The one real-time bound is the wait for the server's close
// at a connection's end (kPeerCloseWaitMs).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <memory>
#include <mutex>
#include <string>

#include "messaging/engine/CKwSocket.h"
#include "messaging/engine/EndablePause.h"
#include "messaging/engine/IChannelOwner.h"
#include "messaging/engine/IKwSocketOwner.h"
#include "messaging/engine/SocketHandler.h"
#include "messaging/wire/ICallback.h"

namespace base {
class Clock;
}

class CChannel : public Kestwin::IKwSocketOwner, public std::enable_shared_from_this<CChannel> {
public:
    // A cached navigation answer is fresh while younger than this many seconds...
    static constexpr time_t kNavCacheLifetimeSeconds = 7201;
    // ...and the navigation host's address while younger than this.
    static constexpr time_t kHostCacheLifetimeSeconds = 86401;
    // Reconnects after redirects; the next redirect ends the channel with 31003.
    static constexpr int kMaxRedirects = 5;
    static constexpr int kLoopPingSeconds = 180;
    // The longest server or upload host the channel holds.
    static constexpr size_t kMaxHostLength = 31;
    // At a connection's end, how long the server may take to close its side after ours.
    static constexpr int kPeerCloseWaitMs = 200;

    // Texts are copied; a null or empty text stays absent. The socket takes the
    // connect callback.
    CChannel(const char* bundleId, const char* appKey, const char* token, const char* deviceId,
             Kestwin::ICallback* connectCallback, base::Clock& clock, Kestwin::IChannelOwner& owner);
    ~CChannel() override;
    CChannel(const CChannel&) = delete;
    CChannel& operator=(const CChannel&) = delete;

    // Starts the detached channel thread (it keeps the channel alive while it runs).
    bool Start();
    // The thread body.
    void Run();

    // Navigates: "navcache" when fresh, else the navigation request (with the expired
    // cache as the fallback). 0, or the code the connect callback gets.
    int FetchNavigation();
    // What "navcache" holds for this channel's key and token.
    struct NavCacheEntry {
        bool matched = false;  // application key and token digest are this channel's
        bool fresh = false;    // and the clock line is younger than the lifetime
        std::string text;      // the navigation text
    };
    NavCacheEntry ReadNavCache() const;
    // Reads the messaging server (required) and the upload server (optional) of a
    // navigation text. 0, or 30008 when there is no usable server.
    int ParseNavigationXml(const std::string& text);
    void RecreateSocket();
    // Closes the channel with that DISCONNECT status (once; later calls do nothing).
    // From then on the channel reports nothing to the status hook: its end was asked
    // for. A connect still unanswered is answered once, with an error code. Requests
    // still waiting for their acknowledgement are answered 30011 before it returns,
    // on the calling thread.
    void Close(int status);
    // A newer connect has taken over this one's answer: the connect callback is never
    // called from here again. Any thread.
    void AbandonConnect() { connectAnswer_.Abandon(); }

    // Requests of the channel API, on the current socket.
    void Publish(const std::string& topic, const std::string& targetId, int qos, int flag, const unsigned char* payload,
                 size_t length, Kestwin::ICallback* callback);
    void Query(const std::string& topic, const std::string& targetId, int qos, int flag, const unsigned char* payload,
               size_t length, Kestwin::ICallback* callback);
    void NotifyEnvironment(int code);

    // The navigation clock: the current UTC calendar time (on the channel's clock)
    // read back as if it were local time. The cache files are written and read with it.
    time_t NavigationClock() const;
    static time_t NavigationClockAt(time_t now);

    // This channel's number, never given to another channel in the process (the
    // engine's handle: ChannelApi.h). Never 0.
    uint64_t Serial() const { return serial_; }
    time_t CreatedTime() const { return createdTime_.load(); }
    void SetCreatedTime(time_t when) { createdTime_.store(when); }
    bool Closed() const { return closed_.load(); }
    // Still connecting or connected: not closed, and its connection not lost for good
    // (a redirect on its way to the next server still counts).
    bool Live() const { return !closed_.load() && !ended_.load(); }
    bool Running() const { return running_.load(); }
    int Environment() const { return environment_.load(); }
    std::string ServerHost() const;
    int ServerPort() const;

    // IKwSocketOwner
    std::string DeviceId() const override { return deviceId_; }
    std::string AppKey() const override { return appKey_; }
    std::string Token() const override { return token_; }
    std::string BundleId() const override { return bundleId_; }
    std::string DeviceInfoText() const override;
    void StopLoop() override;
    void DropNavCache(bool reconnect) override;
    void ClearReconnectRequest() override { reconnectRequested_.store(false); }
    void SetSelectTimeoutMs(int ms) override { selectTimeoutMs_.store(ms); }
    void ReportStatus(int code, const char* text) override;
    void DeliverPublish(const std::string& topic, const std::string& targetId, uint8_t qos,
                        const unsigned char* payload, size_t length) override;
    bool AcceptPublish(const std::string& topic, const std::string& targetId, uint8_t qos, const unsigned char* payload,
                       size_t length) override;

private:
    // Passes the first answer of a connect on and drops every later one, whoever
    // gives it (the socket, the channel thread, a socket made after a redirect), so a
    // connect is answered exactly once; an abandoned connect is answered by nobody.
    class ConnectAnswer : public Kestwin::ICallback {
    public:
        explicit ConnectAnswer(Kestwin::ICallback* target) : target_(target) {}
        void OnData(const unsigned char* data, size_t length) override {
            if (Kestwin::ICallback* target = target_.load(); target && !answered_.load()) target->OnData(data, length);
        }
        void OnResult(int code, const char* text) override {
            if (answered_.exchange(true)) return;
            if (Kestwin::ICallback* target = target_.load()) target->OnResult(code, text);
        }
        // The loss of a connection under "no network" goes to the callback even after
        // its answer: that is how the engine hears of it.
        void Repeat(int code, const char* text) {
            answered_.store(true);
            if (Kestwin::ICallback* target = target_.load()) target->OnResult(code, text);
        }
        void Abandon() { target_.store(nullptr); }
        bool Pending() const { return !answered_.load() && target_.load() != nullptr; }

    private:
        std::atomic<Kestwin::ICallback*> target_;
        std::atomic<bool> answered_{false};
    };

    // The socket with the select loop that watches it; the socket goes first.
    struct Link {
        std::unique_ptr<Kestwin::SocketHandler> handler;
        std::unique_ptr<Kestwin::CKwSocket> socket;
        ~Link();
    };
    std::shared_ptr<Link> MakeLink();
    std::shared_ptr<Link> CurrentLink() const;
    // Answers and forgets the connect callback (the channel's and the socket's copy).
    void AnswerConnect(int code, const char* text);
    void ForgetConnectCallback();
    // Runs the connection once navigation has given a server: false when the thread
    // ends, true when a redirect asks to navigate again.
    bool Connect();
    // The end of every run: socket closed, wait, socket and handler gone, no longer
    // the current channel.
    void Finish();
    // Splits "host:port"; false (nothing changed) when the host is too long.
    static bool SplitHostPort(const std::string& value, std::string& host, int& port);

    const uint64_t serial_;
    base::Clock& clock_;
    Kestwin::IChannelOwner& owner_;
    std::atomic<time_t> createdTime_{0};
    int retryCount_ = 0;
    const std::string bundleId_, appKey_, token_, deviceId_;
    mutable std::mutex serverLock_;  // serverHost_, serverPort_ (read by tests)
    std::string serverHost_;
    int serverPort_ = 0;
    ConnectAnswer connectAnswer_;
    // &connectAnswer_ until the channel has handed the answer on. Channel thread only
    // (and the constructor).
    Kestwin::ICallback* connectCallback_;
    mutable std::mutex linkLock_;
    std::shared_ptr<Link> link_;
    std::atomic<bool> running_{false};
    std::atomic<bool> reconnectRequested_{false};
    std::atomic<bool> closed_{false};
    std::atomic<bool> ended_{false};
    std::atomic<bool> stopLoop_{false};
    std::atomic<int> environment_{0};
    std::atomic<int> selectTimeoutMs_{Kestwin::CKwSocket::kSelectTimeoutMs};
    // The thread's pauses (between a lost link and its answer, before a redirect's next
    // connect); Close ends them.
    Kestwin::EndablePause pause_;
};
