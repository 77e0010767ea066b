#include "messaging/engine/CKwSocket.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

#include "messaging/wire/ResultCodes.h"
#include "messaging/wire/CKmtpConnect.h"
#include "messaging/wire/CKmtpPublish.h"
#include "messaging/wire/CKmtpPublishAck.h"
#include "messaging/wire/CKmtpQuery.h"
#include "messaging/wire/CKmtpSimpleAck.h"
#include "messaging/wire/KmtpCutFrame.h"
#include "messaging/wire/KmtpProtocol.h"
#include "messaging/wire/KmtpReader.h"
#include "messaging/wire/Md5.h"
#include "platform/base/Log.h"

namespace Kestwin {

CKwSocket::CKwSocket(ISocketHandler& handler, IKwSocketOwner& channel, ICallback* connectCallback, base::Clock& clock)
    : TcpSocket(handler, clock), channel_(channel), connectCallback_(connectCallback) {
    // An acknowledgement nobody waits for any more is read and dropped.
    ackLimit_ = [this](uint16_t messageId) -> uint32_t {
        MutexLock lock(waiterLock_);
        auto it = waiters_.find(messageId);
        return it == waiters_.end() ? 0 : it->second->MaxReplyLength();
    };
}

CKwSocket::~CKwSocket() { AnswerWaiters(ResultCode::kResponseTimeout, ResultText::kResponseTimeout); }

void CKwSocket::AnswerWaiters(int code, const char* text) {
    std::map<uint16_t, std::unique_ptr<CKmtpSendWaitting>> left;
    {
        MutexLock lock(waiterLock_);
        left.swap(waiters_);
    }
    // Outside the lock: a callback may send again.
    for (auto& [id, waiter] : left) waiter->OnResult(code, text);
}

size_t CKwSocket::WaiterCount() const {
    MutexLock lock(waiterLock_);
    return waiters_.size();
}

bool CKwSocket::SendFrame(const CKmtpPackage& frame, bool behind, uint64_t* queuedEnd) {
    // A frame that could not be built whole is never put on the wire.
    if (!frame.Complete()) return false;
    int rc = SendTracked(frame.Data(), frame.Length(), behind, queuedEnd);
    return rc == 0 || rc == -3;
}

void CKwSocket::NoteWritten(uint16_t messageId, uint64_t queuedEnd) {
    MutexLock lock(waiterLock_);
    auto it = waiters_.find(messageId);
    if (it == waiters_.end()) return;
    if (queuedEnd == 0 || QueueWritten() >= queuedEnd)
        it->second->SetWritten(Now());
    else
        it->second->SetQueuedEnd(queuedEnd);
}

void CKwSocket::OnQueueWritten() {
    const uint64_t written = QueueWritten();
    const time_t now = Now();
    MutexLock lock(waiterLock_);
    for (auto& [id, waiter] : waiters_)
        if (!waiter->Written() && waiter->QueuedEnd() != 0 && waiter->QueuedEnd() <= written) waiter->SetWritten(now);
}

void CKwSocket::AnswerConnect(int code, const char* text) {
    if (ICallback* callback = connectCallback_) {
        connectCallback_ = nullptr;
        callback->OnResult(code, text);
    } else {
        channel_.ReportStatus(code, text);
    }
}

// --- Event slots (channel thread) -----------------------------------------------

void CKwSocket::OnConnect() {
    // A fresh link has no requests in flight; any filed one was left by a sender that
    // raced the link coming up and is answered rather than dropped.
    AnswerWaiters(ResultCode::kResponseTimeout, ResultText::kResponseTimeout);
    linkUp_.store(true);
    if (!CanSend()) return;

    std::string deviceId = channel_.DeviceId();
    std::string bundleId = channel_.BundleId();
    CKmtpConnect frame(bundleId.empty() ? "CONNECT" : bundleId, deviceId.empty() ? "Kestwinzed" : deviceId,
                       channel_.AppKey(), channel_.Token(), 2, true, channel_.DeviceInfoText());
    if (!SendFrame(frame)) {
        if (ICallback* callback = connectCallback_) {
            connectCallback_ = nullptr;
            callback->OnResult(ResultCode::kSendFailed, ResultText::kConnectSendFailed);
        }
        return;
    }
    connectSentTime_ = Now();
    awaitingConnAck_ = true;
    closing_.store(false);
}

void CKwSocket::OnConnectFailed() {
    Close();
    AnswerConnect(ResultCode::kNetUnavailable, ResultText::kConnectFailed);
    channel_.DropNavCache(false);
    channel_.StopLoop();
}

void CKwSocket::OnDisconnect() {
    linkUp_.store(false);
    AnswerConnect(ResultCode::kSocketDisconnect, ResultText::kSocketDisconnect);
    channel_.StopLoop();
}

void CKwSocket::OnDelete() {
    messageId_.store(0);
    pingAnswered_.store(true);
    linkUp_.store(false);
}

void CKwSocket::OnReceive(const unsigned char* data, size_t length) {
    if (!receiveBuffer_.Write(data, length)) {
        // Cannot happen while chunks are at most kChunkSize (the reader leaves at most
        // a frame header behind); losing bytes would corrupt the stream, so give up.
        LinkLost(false);
        return;
    }
    uint16_t partialId = 0;
    for (;;) {
        KmtpCutResult cut = KmtpCutFrame(receiveBuffer_, partialFrame_, ackLimit_);
        if (cut.partialAckId) partialId = cut.partialAckId;
        if (cut.error == KmtpCutError::Oversize) {
            LeaveLargeAck();
            LinkLost(false);
            return;
        }
        if (!cut.frame) break;
        if (!closing_.load()) OnPackage(*cut.frame);
        // A CONNACK redirect or a time-out may have closed the socket meanwhile.
        if (Fd() < 0) return;
    }
    if (partialId) {
        partialAckId_ = partialId;
        lastLargeAckTime_ = 0;
        receivingLargeAck_ = true;
        channel_.SetSelectTimeoutMs(kLargeAckSelectTimeoutMs);
    }
    // Large-acknowledgement mode ends whenever no acknowledgement is arriving any
    // more: its frame completed (PUBACK as well as QUERYACK), or the buffered input
    // was dropped. Otherwise response time-outs would stay off for good.
    if (receivingLargeAck_ && !partialFrame_) LeaveLargeAck();
}

void CKwSocket::LeaveLargeAck() {
    if (!receivingLargeAck_) return;
    partialAckId_ = 0;
    lastLargeAckTime_ = Now();
    receivingLargeAck_ = false;
    channel_.SetSelectTimeoutMs(kSelectTimeoutMs);
}

// --- Dispatch (channel thread) -----------------------------------------------------

void CKwSocket::OnPackage(KmtpFrame& frame) {
    frame.Unscramble();
    if (frame.oversize) {
        OnOversizeAck(frame);
        return;
    }
    switch (frame.type) {
        case KMTP_CONNACK:
            OnConnAck(frame);
            break;
        case KMTP_PUBLISH:
            OnServerPublish(frame);
            break;
        case KMTP_PUBACK:
            OnPublishAck(frame);
            break;
        case KMTP_QUERYACK:
            OnQueryAck(frame);
            break;
        case KMTP_PINGRESP:
            pingAnswered_.store(true);
            pingSentTime_.store(0);
            break;
        case KMTP_DISCONNECT:
            OnServerDisconnect(frame);
            break;
        default:
            break;
    }
}

void CKwSocket::OnConnAck(KmtpFrame& frame) {
    awaitingConnAck_ = false;
    KmtpReader reader(frame.body.data(), frame.body.size());
    uint16_t status;
    if (!reader.GetU16(status)) return;
    if (status == ConnAckStatus::kAccepted) {
        linkUp_.store(true);
        channel_.ClearReconnectRequest();
        std::optional<std::string> userId;
        if (!reader.GetString(userId)) userId.reset();
        if (ICallback* callback = connectCallback_) {
            connectCallback_ = nullptr;
            if (userId) callback->OnData(reinterpret_cast<const unsigned char*>(userId->data()), userId->size());
            callback->OnResult(0, "0");
        }
    } else if (status == ConnAckStatus::kRedirect) {
        // Redirect: the connect callback stays for the attempt after a new navigation.
        Close();
        channel_.DropNavCache(true);
        channel_.StopLoop();
    } else if (status <= ConnAckStatus::kLast) {
        if (ICallback* callback = connectCallback_) {
            connectCallback_ = nullptr;
            callback->OnResult(ResultCode::kConnAckBase + status, ResultText::ConnAck(status));
        }
    }
}

void CKwSocket::OnServerPublish(KmtpFrame& frame) {
    KmtpReader reader(frame.body.data(), frame.body.size());
    std::optional<std::string> topic, target;
    uint16_t messageId;
    if (!reader.Skip(kKmtpTagLength) || !reader.Skip(4) || !reader.GetString(topic) || !reader.GetString(target) ||
        !reader.GetU16(messageId))
        return;
    // Acknowledged once the engine has taken it: a message it could not store comes
    // again instead of being lost.
    bool taken = true;
    if (reader.Remaining() > 0)
        taken = channel_.AcceptPublish(topic.value_or(""), target.value_or(""), frame.qos, reader.Rest(),
                                       reader.Remaining());
    if (frame.qos != 0 && taken) SendPublishAck(messageId);
}

void CKwSocket::OnPublishAck(KmtpFrame& frame) {
    KmtpReader reader(frame.body.data(), frame.body.size());
    uint16_t messageId, status, millis;
    uint32_t date;
    if (!reader.GetU16(messageId) || !reader.GetU32(date) || !reader.GetU16(status) || !reader.GetU16(millis)) return;
    std::unique_ptr<CKmtpSendWaitting> waiter = TakeWaiter(messageId);
    if (!waiter) return;
    // The server's time in milliseconds: seconds, then the milliseconds as three digits.
    char text[32];
    std::snprintf(text, sizeof text, "%u%03u", date, unsigned(millis % 1000));
    waiter->OnResult(status, text);
}

void CKwSocket::OnQueryAck(KmtpFrame& frame) {
    KmtpReader reader(frame.body.data(), frame.body.size());
    uint16_t messageId, status;
    uint32_t date;
    if (!reader.GetU16(messageId) || !reader.GetU32(date) || !reader.GetU16(status)) return;
    if (partialAckId_ != 0 && messageId == partialAckId_) LeaveLargeAck();
    std::unique_ptr<CKmtpSendWaitting> waiter = TakeWaiter(messageId);
    if (!waiter) return;
    if (frame.qos != 0) SendQueryConfirm(messageId);
    if (reader.Remaining() > 0) {
        waiter->OnData(reader.Rest(), reader.Remaining());
        char text[16];
        std::snprintf(text, sizeof text, "%u", date);
        waiter->OnResult(status, text);
    } else {
        waiter->OnResult(ResultCode::kNoPayload, ResultText::kNoPayload);
    }
}

void CKwSocket::OnOversizeAck(KmtpFrame& frame) {
    KmtpReader reader(frame.body.data(), frame.body.size());
    uint16_t messageId;
    if (!reader.GetU16(messageId)) return;
    if (partialAckId_ != 0 && messageId == partialAckId_) LeaveLargeAck();
    std::unique_ptr<CKmtpSendWaitting> waiter = TakeWaiter(messageId);
    if (!waiter) return;
    LOG_WARN("messaging: an answer of " << frame.length << " bytes to request " << messageId
                                        << " was longer than its kind of request takes; dropped");
    if (frame.type == KMTP_QUERYACK && frame.qos != 0) SendQueryConfirm(messageId);
    waiter->OnResult(ResultCode::kReplyTooLarge, ResultText::kReplyTooLarge);
}

void CKwSocket::OnServerDisconnect(KmtpFrame& frame) {
    awaitingConnAck_ = false;
    KmtpReader reader(frame.body.data(), frame.body.size());
    uint16_t status;
    if (!reader.GetU16(status)) return;
    if (status == DisconnectStatus::kServerKick)
        channel_.ReportStatus(ResultCode::kServerKick, ResultText::kServerKick);
    else if (status == DisconnectStatus::kServerException)
        channel_.ReportStatus(ResultCode::kServerException, ResultText::kServerException);
    connectCallback_ = nullptr;
}

// --- Requests (any thread) -------------------------------------------------------

void CKwSocket::Publish(const std::string& topic, const std::string& targetId, uint8_t qos, int /*flag*/,
                        const unsigned char* payload, size_t length, ICallback* callback) {
    Request(Kind::Publish, topic, targetId, qos, payload, length, callback);
}

void CKwSocket::Query(const std::string& topic, const std::string& targetId, uint8_t qos, int /*flag*/,
                      const unsigned char* payload, size_t length, ICallback* callback) {
    Request(Kind::Query, topic, targetId, qos, payload, length, callback);
}

void CKwSocket::Request(Kind kind, const std::string& topic, const std::string& targetId, uint8_t qos,
                        const unsigned char* payload, size_t length, ICallback* callback) {
    if (!CanSend()) {
        if (callback) callback->OnResult(ResultCode::kNetUnavailable, ResultText::kNetUnavailableAnswer);
        channel_.ReportStatus(ResultCode::kNetUnavailable, ResultText::kNetUnavailableStatus);
        return;
    }
    std::string digest;
    if (kind == Kind::Query && !topic.empty() && !targetId.empty()) {
        std::string text = topic + targetId;
        if (length) text.append(reinterpret_cast<const char*>(payload), length);
        digest = Md5Hex(text);
    }

    // The id is taken once and the waiter filed under it before the frame leaves, so
    // an acknowledgement always finds its own request, whichever thread sends.
    uint16_t messageId;
    // A request sent while earlier ones are still unanswered is written by the channel
    // thread together with the others queued meanwhile, so a sender with many messages
    // in flight does not make a write for each. A request alone goes out at once.
    bool behind;
    {
        MutexLock lock(waiterLock_);
        behind = !waiters_.empty();
        if (!digest.empty()) {
            uint16_t sharedId;
            if (CKmtpSendWaitting* same = FindWaiterByText(digest, &sharedId)) {
                // An identical query is in flight: share its answer, send nothing.
                if (callback) same->AddCallback(callback);
                return;
            }
        }
        // Ids restart at 0 when the link goes (OnDelete) while senders on other threads
        // may still be filing: skip an id whose waiter is still waiting, so no waiter
        // is ever replaced and left unanswered.
        do {
            messageId = static_cast<uint16_t>(messageId_.fetch_add(1) + 1);
        } while (waiters_.count(messageId) != 0);
        if (callback || !digest.empty())
            waiters_[messageId] = std::make_unique<CKmtpSendWaitting>(callback, digest, Now());
    }

    std::unique_ptr<CKmtpPackage> frame;
    if (kind == Kind::Publish)
        frame = std::make_unique<CKmtpPublish>(messageId, payload, length, topic, targetId, qos, callback);
    else
        frame = std::make_unique<CKmtpQuery>(messageId, payload, length, topic, targetId, qos, callback);
    uint64_t queuedEnd = 0;
    if (!SendFrame(*frame, behind, &queuedEnd)) {
        if (auto waiter = TakeWaiter(messageId)) waiter->OnResult(ResultCode::kSendFailed, ResultText::kSendFailed);
        return;
    }
    NoteWritten(messageId, queuedEnd);
}

std::unique_ptr<CKmtpSendWaitting> CKwSocket::TakeWaiter(uint16_t messageId) {
    MutexLock lock(waiterLock_);
    auto it = waiters_.find(messageId);
    if (it == waiters_.end()) return nullptr;
    std::unique_ptr<CKmtpSendWaitting> waiter = std::move(it->second);
    waiters_.erase(it);
    return waiter;
}

CKmtpSendWaitting* CKwSocket::FindWaiterByText(const std::string& text, uint16_t* messageId) {
    for (auto& [id, waiter] : waiters_) {
        if (waiter->Text() == text) {
            if (messageId) *messageId = id;
            return waiter.get();
        }
    }
    return nullptr;
}

void CKwSocket::SendPublishAck(uint16_t messageId, const unsigned char* payload, size_t length) {
    if (!CanSend()) {
        channel_.ReportStatus(ResultCode::kNetUnavailable, ResultText::kNetUnavailableStatus);
        return;
    }
    CKmtpPublishAck frame(messageId, payload, length);
    SendFrame(frame);
}

void CKwSocket::SendQueryConfirm(uint16_t messageId) {
    if (!CanSend()) {
        channel_.ReportStatus(ResultCode::kNetUnavailable, ResultText::kNetUnavailableStatus);
        return;
    }
    CKmtpSimpleAck<KMTP_QUERYCON> frame(messageId);
    SendFrame(frame);
}

// --- Keep-alive and time-outs --------------------------------------------------

void CKwSocket::SendPing() {
    time_t now = Now();
    if (!pingAnswered_.load() && now - pingSentTime_.load() < kPingRepeatSeconds) return;
    if (pingAnswered_.load()) pingSentTime_.store(now);
    pingAnswered_.store(false);
    int rc = SendBuf(kKmtpPingRequest.data(), kKmtpPingRequest.size());
    if (rc != 0 && rc != -3) channel_.ReportStatus(ResultCode::kPingSendFailed, ResultText::kPingSendFailed);
}

void CKwSocket::CheckPingTimeout() {
    time_t sent = pingSentTime_.load();
    if (pingAnswered_.load() || sent == 0 || Now() - sent < kPingTimeoutSeconds) return;
    // Reported once: the loop stops and the socket is closed.
    pingAnswered_.store(true);
    pingSentTime_.store(0);
    linkUp_.store(false);
    channel_.ReportStatus(ResultCode::kPingTimeout, ResultText::kPingTimeout);
    Close();
    channel_.StopLoop();
}

void CKwSocket::CheckConnectAckTimeout() {
    if (!awaitingConnAck_ || Now() - connectSentTime_ < kConnectAckTimeoutSeconds) return;
    awaitingConnAck_ = false;
    if (ICallback* callback = connectCallback_) {
        connectCallback_ = nullptr;
        callback->OnResult(ResultCode::kConnAckTimeout, ResultText::kConnAckTimeout);
    }
    Close();
}

void CKwSocket::CheckResponseTimeout() {
    std::vector<std::unique_ptr<CKmtpSendWaitting>> expired;
    {
        MutexLock lock(waiterLock_);
        if (receivingLargeAck_) return;
        time_t now = Now();
        for (auto it = waiters_.begin(); it != waiters_.end();) {
            // A request's time runs from when its frame was written: one queued
            // behind others (or held up by a busy connection) has not been waiting
            // for its answer meanwhile.
            const time_t written = it->second->Written();
            time_t since = std::max(written, lastLargeAckTime_);
            if (written != 0 && now - since > kResponseTimeoutSeconds) {
                expired.push_back(std::move(it->second));
                it = waiters_.erase(it);
            } else {
                ++it;
            }
        }
    }
    // Answered outside the lock: a callback that sends again must not find the
    // waiter table locked by its own thread.
    for (auto& waiter : expired) waiter->OnResult(ResultCode::kResponseTimeout, ResultText::kResponseTimeout);
    if (!expired.empty()) SendPing();
}

void CKwSocket::Disconnect(int status) {
    if (!CanSend()) return;
    CKmtpSimpleAck<KMTP_DISCONNECT> frame(static_cast<uint16_t>(status));
    SendFrame(frame);
    closing_.store(true);
    if (status == DisconnectStatus::kCloseNow) {
        // The close itself is done by the channel thread's select pass, which may be
        // running right now on this descriptor. The loop is told to stop first: the
        // close request then wakes a pass that is waiting, and that pass ends the loop.
        channel_.StopLoop();
        SetCloseAndDelete();
    }
}

void CKwSocket::OnEnvironment(int code) {
    switch (code) {
        case 107:
            Disconnect(DisconnectStatus::kKeepPush);
            break;
        case 105:
            SendPing();
            break;
        case 101:
            linkUp_.store(false);
            break;
        default:
            break;
    }
}

}  // namespace Kestwin
