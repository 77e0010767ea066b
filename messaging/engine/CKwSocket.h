// CKwSocket: the protocol socket of a channel. It sends CONNECT when the TCP link
// comes up and reads CONNACK; sends PUBLISH and QUERY for requests and routes each
// PUBACK and QUERYACK to the request waiting for it (by 16-bit message id); joins
// identical queries in flight; acknowledges pushed PUBLISH frames and hands them to
// the channel; keeps the link alive with pings; and enforces the CONNACK (10 s), ping
// (20 s) and response (30 s, from when the request's frame was written) time-outs.
//
// Owned by its channel. Event slots, frame dispatch and the Check... calls run on
// the channel thread. Publish, Query, Disconnect and OnEnvironment may be called from
// any thread: the waiter table has its own lock (never held while a callback runs),
// message ids are taken atomically, and a close asked for on another thread is
// carried out by the channel thread's next select pass.
#pragma once

#include <atomic>
#include <cstdint>
#include <ctime>
#include <map>
#include <memory>
#include <string>

#include "messaging/engine/CKmtpSendWaitting.h"
#include "messaging/engine/IKwSocketOwner.h"
#include "messaging/wire/KmtpCutFrame.h"
#include "messaging/wire/KmtpFrame.h"
#include "messaging/wire/KwRingBuffer.h"
#include "messaging/engine/Mutex.h"
#include "messaging/engine/TcpSocket.h"
#include "messaging/wire/ICallback.h"

namespace Kestwin {

class CKmtpPackage;

class CKwSocket : public TcpSocket {
public:
    static constexpr int kConnectAckTimeoutSeconds = 10;
    static constexpr int kPingTimeoutSeconds = 20;
    static constexpr int kPingRepeatSeconds = 31;
    static constexpr int kResponseTimeoutSeconds = 30;
    static constexpr int kSelectTimeoutMs = 1000;
    static constexpr int kLargeAckSelectTimeoutMs = 10;

    // The socket takes the channel's connect callback (may be null).
    CKwSocket(ISocketHandler& handler, IKwSocketOwner& channel, ICallback* connectCallback, base::Clock& clock);
    // Every waiter still filed is answered 30003.
    ~CKwSocket() override;

    void OnConnect() override;
    void OnConnectFailed() override;
    void OnDisconnect() override;
    void OnDelete() override;
    void OnReceive(const unsigned char* data, size_t length) override;

    // flag is carried for the caller's sake and never reaches the wire.
    void Publish(const std::string& topic, const std::string& targetId, uint8_t qos, int flag,
                 const unsigned char* payload, size_t length, ICallback* callback);
    void Query(const std::string& topic, const std::string& targetId, uint8_t qos, int flag,
               const unsigned char* payload, size_t length, ICallback* callback);
    void SendPublishAck(uint16_t messageId, const unsigned char* payload = nullptr, size_t length = 0);
    void SendQueryConfirm(uint16_t messageId);
    void SendPing();
    void CheckPingTimeout();
    void CheckConnectAckTimeout();
    void CheckResponseTimeout();
    void Disconnect(int status);
    void OnEnvironment(int code);
    // Answers every request still waiting with (code, text), at once on the calling
    // thread; a late acknowledgement then finds none. Any thread.
    void AnswerWaiters(int code, const char* text);

    std::unique_ptr<CKmtpSendWaitting> TakeWaiter(uint16_t messageId);
    // The waiter whose text equals text, with its id; null when none. The caller holds
    // the waiter lock.
    CKmtpSendWaitting* FindWaiterByText(const std::string& text, uint16_t* messageId);

    // The connect callback, for the channel that answers it on its own paths.
    ICallback* ConnectCallback() const { return connectCallback_; }
    void ClearConnectCallback() { connectCallback_ = nullptr; }

    bool LinkUp() const { return linkUp_.load(); }
    bool AwaitingConnAck() const { return awaitingConnAck_; }
    bool ReceivingLargeAck() const { return receivingLargeAck_; }
    uint16_t LastMessageId() const { return messageId_.load(); }
    size_t WaiterCount() const;

private:
    enum class Kind { Publish, Query };
    void Request(Kind kind, const std::string& topic, const std::string& targetId, uint8_t qos,
                 const unsigned char* payload, size_t length, ICallback* callback);
    bool SendFrame(const CKmtpPackage& frame, bool behind = false, uint64_t* queuedEnd = nullptr);
    // Stamps the request's frame written now, or once the queue is written up to
    // `queuedEnd` (0: it went out at once).
    void NoteWritten(uint16_t messageId, uint64_t queuedEnd);
    void OnQueueWritten() override;
    bool CanSend() const { return linkUp_.load() && Connected() && Fd() >= 0; }
    void AnswerConnect(int code, const char* text);
    void OnPackage(KmtpFrame& frame);
    void OnConnAck(KmtpFrame& frame);
    void OnServerPublish(KmtpFrame& frame);
    void OnPublishAck(KmtpFrame& frame);
    void OnQueryAck(KmtpFrame& frame);
    void OnServerDisconnect(KmtpFrame& frame);
    // An acknowledgement longer than its request takes: the request fails.
    void OnOversizeAck(KmtpFrame& frame);
    void LeaveLargeAck();

    IKwSocketOwner& channel_;
    ICallback* connectCallback_;

    std::atomic<time_t> pingSentTime_{0};
    std::atomic<bool> pingAnswered_{true};
    time_t connectSentTime_ = 0;
    bool awaitingConnAck_ = false;
    std::atomic<bool> linkUp_{false};
    std::atomic<bool> closing_{false};

    mutable Mutex waiterLock_;
    std::map<uint16_t, std::unique_ptr<CKmtpSendWaitting>> waiters_;
    std::atomic<uint16_t> messageId_{0};

    // The limit each acknowledgement is cut with: its request's (channel thread).
    KmtpAckLimit ackLimit_;
    KwRingBuffer receiveBuffer_;
    std::unique_ptr<KmtpFrame> partialFrame_;
    uint16_t partialAckId_ = 0;
    time_t lastLargeAckTime_ = 0;
    bool receivingLargeAck_ = false;
};

}  // namespace Kestwin
