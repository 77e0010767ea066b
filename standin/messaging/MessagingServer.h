// MessagingServer: a stand-in for the messaging service's framed TCP server, on
// loopback. It speaks the server side of the protocol with the engine's own frame
// codec: CONNECT answered by CONNACK against the accounts it was given, PUBLISH by
// PUBACK, QUERY by QUERYACK (then QUERYCON when asked for), PINGREQ by PINGRESP,
// DISCONNECT both ways, and PUBLISH pushes to a connection. What a topic does is left
// to handlers registered per topic. Fault knobs (MessagingServerKnobs, which the server
// is made of) script faults: a frame cut at a byte with the connection dropped, answers
// held back or delayed, a forced CONNACK or PUBACK status, no PINGRESP, frames written
// in pieces; the server's own fault calls act on its connections.
//
// One server thread owns every connection. All public methods may be called from any
// thread (commands are queued to the server thread); handlers run on the server
// thread and may call the public methods.
#pragma once

#include <array>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "standin/messaging/MessagingServerKnobs.h"

namespace Kestwin {
struct KmtpFrame;
}

namespace standin {

// One frame the server received, decoded, for assertions. A request is recorded after
// the knobs for its answer were read and before the answer is written, so a test that
// sees the record can change knobs for later frames, and a client that has the answer
// finds the request recorded.
struct ReceivedFrame {
    int connection = 0;
    uint8_t type = 0;
    uint8_t qos = 0;
    uint16_t messageId = 0;  // PUBLISH, QUERY, PUBACK, QUERYCON
    uint16_t status = 0;     // DISCONNECT
    std::string topic, targetId;
    std::string payload;
    bool tagValid = true;  // PUBLISH and QUERY: the tag matches the body
    // CONNECT
    std::string clientId, willTopic, willMessage, userName, password;
};

// The connection a request came on.
struct Session {
    int connection = 0;
    std::string appKey;
    std::string userId;
    std::string clientId;
};

struct Request {
    std::string topic;
    std::string targetId;
    uint16_t messageId = 0;
    uint8_t qos = 0;
    std::string payload;
};

struct QueryReply {
    uint16_t status = 0;
    // Sent as is; an empty payload tells the client the answer failed ("no payload").
    std::string payload = std::string("\x08\x00", 2);
    // 1: the client must confirm with QUERYCON.
    uint8_t qos = 0;
};

class MessagingServer : public MessagingServerKnobs {
public:
    using QueryHandler = std::function<QueryReply(const Session&, const Request&)>;
    // Returns the PUBACK status.
    using PublishHandler = std::function<uint16_t(const Session&, const Request&)>;
    // The server's time in milliseconds since 1970 (PUBACK and QUERYACK dates).
    using TimeSource = std::function<int64_t()>;

    MessagingServer();
    ~MessagingServer();
    MessagingServer(const MessagingServer&) = delete;
    MessagingServer& operator=(const MessagingServer&) = delete;

    // Binds 127.0.0.1 on an ephemeral port and starts the server thread.
    bool Start();
    void Stop();
    uint16_t Port() const { return port_; }

    // Accounts: an application key, a token issued for it and the user it signs in.
    void AddAccount(const std::string& appKey, const std::string& token, const std::string& userId);
    void RemoveToken(const std::string& token);
    // A new sign-in of the user: her earlier tokens stop working, and her live
    // connections are told DISCONNECT 1 (signed in elsewhere) and closed; then the
    // token is added as AddAccount does.
    void SignInAnew(const std::string& appKey, const std::string& token, const std::string& userId);

    void RegisterQueryHandler(const std::string& topic, QueryHandler handler);
    void RegisterPublishHandler(const std::string& topic, PublishHandler handler);
    // Used for topics without a handler of their own.
    void SetDefaultQueryHandler(QueryHandler handler);
    void SetDefaultPublishHandler(PublishHandler handler);
    void SetTimeSource(TimeSource source);

    // Server-initiated frames.
    void Push(int connection, const std::string& topic, const std::string& targetId, uint8_t qos,
              const std::string& payload, uint16_t messageId = 0);
    void SendDisconnect(int connection, uint16_t status);
    void CloseConnection(int connection);

    // Faults that act on the connections (the knobs are MessagingServerKnobs').
    // Writes the answers HoldAnswers kept back.
    void ReleaseHeldAnswers();
    // Writes the rest of the frame SplitNextFrameAt split.
    void ReleaseSplitFrame();
    // Runs `task` on the server thread `delay` later (real time).
    void RunLater(std::chrono::milliseconds delay, std::function<void()> task);
    // Ends the user's connections, and drops theirs that connect again before
    // `duration` (real time) has passed, as a lost network would.
    void CutUser(const std::string& userId, std::chrono::milliseconds duration);

    // Observation.
    // Received frames are logged only when a test asks for them, from then on (a
    // long-running server would otherwise keep every frame for good).
    void KeepReceivedFrames(bool keep);
    std::vector<ReceivedFrame> Received() const;
    std::vector<int> Connections() const;
    std::optional<Session> SessionOf(int connection) const;
    // Waits (bounded) until pred() holds, re-checking after every server event.
    bool WaitFor(const std::function<bool()>& pred,
                 std::chrono::milliseconds limit = std::chrono::milliseconds(5000)) const;
    // Frames received of a type (counted whether or not frames are kept).
    size_t CountReceived(uint8_t type) const;

private:
    struct Connection;
    void Run();
    void Wake();
    void Post(std::function<void()> command);
    void Notify();
    void Accept();
    void ReadFrom(Connection& connection);
    void Dispatch(Connection& connection, Kestwin::KmtpFrame& frame);
    void OnConnect(Connection& connection, const std::vector<uint8_t>& body);
    void OnPublish(Connection& connection, uint8_t qos, const std::vector<uint8_t>& body);
    void OnQuery(Connection& connection, uint8_t qos, const std::vector<uint8_t>& body);
    void Answer(int connection, std::vector<uint8_t> frame, ReceivedFrame* request = nullptr);
    void Write(int connection, std::vector<uint8_t> frame);
    void WriteNow(Connection& connection, const std::vector<uint8_t>& frame);
    void Flush(Connection& connection);
    void Drop(int connection);
    void RunDueAnswers();
    int64_t NowMs() const;
    void Record(ReceivedFrame frame);

    uint16_t port_ = 0;
    int listenFd_ = -1;
    int wakeFd_ = -1;
    std::thread thread_;
    bool running_ = false;

    mutable std::mutex lock_;
    mutable std::condition_variable changed_;
    std::vector<std::function<void()>> commands_;
    // A deque: a long run (a benchmark) never copies the whole log to grow it.
    std::deque<ReceivedFrame> received_;
    bool keepFrames_ = false;
    std::array<size_t, 16> receivedCounts_{};
    // Counts every event a waiter may be waiting for; WaitFor waits for it to change.
    uint64_t events_ = 0;
    std::map<int, Session> sessions_;

    struct Account {
        std::string appKey;
        std::string userId;
    };
    std::map<std::string, Account> accounts_;  // by token
    std::map<std::string, QueryHandler> queryHandlers_;
    std::map<std::string, PublishHandler> publishHandlers_;
    QueryHandler defaultQuery_;
    PublishHandler defaultPublish_;
    TimeSource timeSource_;

    // Server thread only.
    std::map<int, std::unique_ptr<Connection>> connections_;
    int nextConnection_ = 1;
    // An answer written later, or a task run later (then `task` is set).
    struct Deferred {
        std::chrono::steady_clock::time_point due;
        int connection = 0;
        std::vector<uint8_t> frame;
        std::function<void()> task;
    };
    std::vector<Deferred> deferred_;
    std::vector<std::pair<int, std::vector<uint8_t>>> held_;
    std::uint16_t pushId_ = 0;
};

}  // namespace standin
