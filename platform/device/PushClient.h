// PushClient: the stand-in for the phone's push-notification client. The
// application starts it with its id, key and secret and a delegate; the client
// then reports, on its own thread, the client id under which the push service
// knows this installation, any error, and each payload that arrives. Payloads are
// kept by id so the application can fetch their bytes, and feedback on a payload
// is recorded.
//
// Nothing reaches it from a network here: tests (and the demo) hand it payloads
// and errors with receivePayload() and failWith(), which it reports like ones from
// the service. The client id is fixed per installation: kept in a file beside the
// application's preferences, made once from random bytes.
//
// shared() lives for the process; its thread starts with its first work and is
// ended and joined by end() (the application's end). Every method may be called from
// any thread; the delegate is held weakly and called only on the client's thread.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace device {

struct PushPayload {
    std::string payloadId;
    std::string taskId;
    std::string messageId;
    bool offline = false;
    std::string appId;
};

struct PushFeedback {
    int action = 0;
    std::string taskId;
    std::string messageId;
};

class PushClientDelegate {
public:
    virtual ~PushClientDelegate() = default;
    virtual void onClientId(const std::string& clientId) { (void)clientId; }
    virtual void onError(const std::string& description) { (void)description; }
    virtual void onPayload(const PushPayload& payload) { (void)payload; }
};

class PushClient {
public:
    static PushClient& shared();
    PushClient();
    ~PushClient();
    PushClient(const PushClient&) = delete;
    PushClient& operator=(const PushClient&) = delete;

    // Starts (or restarts) the client. Reports the client id, or an error when an
    // id, key or secret is empty. False when refused at once for that reason.
    bool start(const std::string& appId, const std::string& appKey, const std::string& appSecret,
               std::weak_ptr<PushClientDelegate> delegate);
    void stop();
    // Ends the client's thread and joins it; work not yet run is dropped. Work handed
    // over later starts the thread again (a new one). Waits for the thread up to
    // `withinSeconds` (negative: as long as it takes); past that, says so in the log,
    // leaves the thread to end by itself once its work returns, and answers false.
    // Only a client that outlives such a thread (the shared one, never destroyed) may
    // be given a bound. Not from the client's own thread.
    bool end(double withinSeconds = -1);
    void setBackgroundRunning(bool on);
    void setLocationReporting(bool on, bool userVerify);
    // The device token as hexadecimal text ("" after a failed registration).
    void registerDeviceToken(const std::string& token);
    // Background fetch: the client picks up again (reports its id once more when
    // started).
    void resume();
    // The bytes of a payload received earlier; nothing for an unknown id.
    std::optional<std::string> retrievePayload(const std::string& payloadId) const;
    // Feedback on a payload (action code, task id, message id). False before start.
    bool sendFeedback(int action, const std::string& taskId, const std::string& messageId);

    // Stand-in inputs: a payload arriving from the service, an error.
    void receivePayload(const PushPayload& payload, std::string bytes);
    void failWith(const std::string& description);
    // Tests: a fixed client id instead of the installation's.
    void setClientIdForTesting(std::string clientId);

    bool isStarted() const;
    bool backgroundRunning() const;
    bool locationReporting() const;
    std::string deviceToken() const;
    std::vector<PushFeedback> feedback() const;
    std::thread::id threadId() const;
    // Blocks until everything handed to the client's thread so far has run.
    void flush();

private:
    void post(std::function<void()> work);
    // The thread of one start: runs work until an end moves the generation past
    // `generation`.
    void run(uint64_t generation);
    std::string clientId();

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::deque<std::function<void()>> work_;
    bool running_ = false;  // the thread is busy with an item
    bool quit_ = false;
    uint64_t generation_ = 0;  // moved on by each end: a thread left by an end stops

    bool started_ = false;
    bool background_ = false;
    bool location_ = false;
    std::string appId_;
    std::string deviceToken_;
    std::optional<std::string> clientId_;
    std::weak_ptr<PushClientDelegate> delegate_;
    std::map<std::string, std::string> payloads_;
    std::vector<PushFeedback> feedback_;
    std::thread thread_;
    std::future<void> threadEnded_;  // ready once thread_'s run has returned
};

}  // namespace device
