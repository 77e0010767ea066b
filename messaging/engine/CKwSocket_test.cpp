// The protocol client against the stand-in messaging server over loopback. The test
// thread drives the select loop; the socket's clock is manual, so every time-out is
// reached by moving it.
#include "messaging/engine/CKwSocket.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "messaging/wire/ResultCodes.h"
#include "messaging/engine/SocketHandler.h"
#include "messaging/wire/KmtpProtocol.h"
#include "platform/base/Clock.h"
#include "platform/base/Log.h"
#include "standin/messaging/MessagingServer.h"

using namespace Kestwin;
using standin::MessagingServer;
using standin::QueryReply;

namespace {

// The channel's side of the socket, recorded.
class FakeChannel : public IKwSocketOwner {
public:
    // The defaults match the account that SetUp registers, so an unchanged channel is let in as
    // user-1. The other texts start empty, which exercises the fallbacks in CONNECT.
    std::string deviceId, appKey = "key1", token = "tok1", bundleId, deviceInfo;

    std::string DeviceId() const override { return deviceId; }
    std::string AppKey() const override { return appKey; }
    std::string Token() const override { return token; }
    std::string BundleId() const override { return bundleId; }
    std::string DeviceInfoText() const override { return deviceInfo; }
    // Only raises a flag: the tests run the passes themselves and pump until it is set. A test
    // that opens a second socket has to clear it first.
    void StopLoop() override { stopped = true; }
    // Keeps the argument of each call, so a test can check both how often the cache was dropped
    // and whether a reconnect was asked for.
    void DropNavCache(bool reconnect) override { dropped.push_back(reconnect); }
    void ClearReconnectRequest() override { reconnectCleared = true; }
    void SetSelectTimeoutMs(int ms) override { selectTimeoutMs = ms; }
    // Locked because the last tests run the select loop on a second thread while the test thread
    // calls into the socket.
    void ReportStatus(int code, const char* text) override {
        std::lock_guard<std::mutex> guard(lock);
        statuses.emplace_back(code, text);
    }
    // Flattens a push to "topic|target|qos|payload", for example "s_msg|u7|1|payload1". An empty
    // target leaves two bars side by side. The payload is taken by length, so it needs no
    // terminating zero.
    void DeliverPublish(const std::string& topic, const std::string& target, uint8_t qos, const unsigned char* payload,
                        size_t length) override {
        pushes.push_back(topic + "|" + target + "|" + std::to_string(qos) + "|" +
                         std::string(reinterpret_cast<const char*>(payload), length));
    }
    std::vector<std::pair<int, std::string>> Statuses() {
        std::lock_guard<std::mutex> guard(lock);
        return statuses;
    }

    // Atomic because a loop thread polls it in its while condition while other threads send and
    // disconnect.
    std::atomic<bool> stopped{false};
    std::vector<bool> dropped;
    bool reconnectCleared = false;
    // Starts at the value the tests expect to see restored once a partly received acknowledgement
    // is complete.
    std::atomic<int> selectTimeoutMs{1000};
    std::vector<std::string> pushes;
    // Guards statuses alone. The pushes and dropped lists have no lock, so read them only in tests
    // whose own thread runs the select passes.
    std::mutex lock;
    std::vector<std::pair<int, std::string>> statuses;
};

// Records every answer; the order log is shared so that tests can compare callbacks.
class Recorder : public ICallback {
public:
    // The order log is borrowed and must outlive the recorder. Null means that no order is kept.
    explicit Recorder(std::vector<std::string>* order = nullptr, std::string name = "")
        : order_(order), name_(std::move(name)) {}
    void OnData(const unsigned char* data, size_t length) override {
        std::lock_guard<std::mutex> guard(lock_);
        data_.emplace_back(reinterpret_cast<const char*>(data), length);
        // The lock held here belongs to this recorder, not to the shared log, so recorders that
        // share a log must be called back from one thread.
        if (order_) order_->push_back(name_ + ".data");
    }
    void OnResult(int code, const char* text) override {
        // The follow-up is copied under the lock but run after its release. It may read this
        // recorder again, and std::mutex cannot be locked twice by the same thread.
        std::function<void()> then;
        {
            std::lock_guard<std::mutex> guard(lock_);
            results_.emplace_back(code, text);
            if (order_) order_->push_back(name_ + ".result");
            then = then_;
        }
        if (then) then();
    }
    size_t ResultCount() {
        std::lock_guard<std::mutex> guard(lock_);
        return results_.size();
    }
    std::pair<int, std::string> Result() {
        std::lock_guard<std::mutex> guard(lock_);
        // Gives the first answer, not the latest, so a check for a single answer also needs
        // ResultCount. Before any answer it returns code -1, which no test expects as a result.
        return results_.empty() ? std::pair<int, std::string>{-1, ""} : results_.front();
    }
    std::vector<std::string> Data() {
        std::lock_guard<std::mutex> guard(lock_);
        return data_;
    }
    // Forgets the answers but keeps the follow-up and whatever was written to the order log.
    void Reset() {
        std::lock_guard<std::mutex> guard(lock_);
        data_.clear();
        results_.clear();
    }
    // Runs after OnResult (a caller that reacts to an answer).
    std::function<void()> then_;

private:
    std::mutex lock_;
    std::vector<std::string>* order_;
    std::string name_;
    std::vector<std::string> data_;
    std::vector<std::pair<int, std::string>> results_;
};

class KwSocketTest : public ::testing::Test {
protected:
    void SetUp() override {
        server_.KeepReceivedFrames(true);
        ASSERT_TRUE(server_.Start());
        server_.AddAccount("key1", "tok1", "user-1");
    }
    // The socket goes while the server still runs. Destroying it answers every waiter, so a test
    // must not end with a request pending on one of its local recorders: they are gone by now.
    // Such a test resets the socket itself.
    void TearDown() override {
        socket_.reset();
        server_.Stop();
    }

    // Runs select passes until pred holds (bounded by real time: network events only).
    bool Pump(const std::function<bool()>& pred, int limitMs = 5000) {
        // Real time, not clock_: waiting here never brings a protocol time-out closer.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
        // The condition is tested before the first pass, so one that already holds returns without
        // running the loop at all.
        while (!pred()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            // The short wait makes the condition be looked at again even when no traffic wakes the
            // select, as when another thread or the server changes it.
            handler_.SelectMs(5);
        }
        return true;
    }
    // Lets frames in flight arrive and be handled.
    void Settle() {
        // Five passes of up to 5 ms each, so about 25 ms when nothing happens. Used mostly before
        // checks that something did not occur, where there is no event to pump for.
        for (int i = 0; i < 5; ++i) handler_.SelectMs(5);
    }

    // Every socket opened here answers to the same connect_. A test that opens several must call
    // connect_.Reset() in between, or the wait below is satisfied by the previous answer.
    CKwSocket& Open(bool waitForConnAck = true) {
        socket_ = std::make_unique<CKwSocket>(handler_, channel_, &connect_, clock_);
        EXPECT_TRUE(socket_->Open("127.0.0.1", server_.Port()));
        handler_.Add(socket_.get());
        // Pass false when the connect callback is not going to be answered. Otherwise the pump
        // runs to its limit and records a failure.
        if (waitForConnAck) {
            EXPECT_TRUE(Pump([&] { return connect_.ResultCount() > 0; }));
        }
        return *socket_;
    }

    std::string Payload(size_t n) {
        std::string text;
        for (size_t i = 0; i < n; ++i) text.push_back(char('a' + i % 26));
        return text;
    }

    // Sends with qos 1 and returns without waiting for the answer. The recorder must stay alive
    // until it is answered or the socket is destroyed.
    void Publish(Recorder* callback, const std::string& payload = "hello", const std::string& topic = "ppMsgP") {
        socket_->Publish(topic, "u2", 1, 0, reinterpret_cast<const unsigned char*>(payload.data()), payload.size(),
                         callback);
    }
    // A query equal to one still unanswered joins it instead of sending a frame, so tests that
    // count frames or ids must vary the payload.
    void Query(Recorder* callback, const std::string& payload = "q", const std::string& topic = "pullMsg") {
        socket_->Query(topic, "u2", 1, 0, reinterpret_cast<const unsigned char*>(payload.data()), payload.size(),
                       callback);
    }

    base::ManualClock clock_;
    MessagingServer server_;
    FakeChannel channel_;
    Recorder connect_;
    SocketHandler handler_;
    // Declared last and so destroyed first: the socket is constructed with the handler, channel,
    // connect callback and clock above it.
    std::unique_ptr<CKwSocket> socket_;
};

TEST_F(KwSocketTest, ConnectSendsConnectAndAnswersWithTheUserId) {
    Open();
    // The result text is just "0". The user id comes separately through OnData, which the next
    // check covers.
    EXPECT_EQ(connect_.Result(), (std::pair<int, std::string>{0, "0"}));
    EXPECT_EQ(connect_.Data(), std::vector<std::string>{"user-1"});
    EXPECT_TRUE(socket_->LinkUp());
    EXPECT_TRUE(channel_.reconnectCleared);
    auto frames = server_.Received();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].type, KMTP_CONNECT);
    // A channel without device id and bundle id falls back to the fixed texts.
    EXPECT_EQ(frames[0].clientId, "Kestwinzed");
    EXPECT_EQ(frames[0].willTopic, "CONNECT");
    // The will message is "iOS-" + device info + "-2.3.3". With an empty device info the two
    // dashes meet.
    EXPECT_EQ(frames[0].willMessage, "iOS--2.3.3");
    EXPECT_EQ(frames[0].userName, "key1");
    EXPECT_EQ(frames[0].password, "tok1");
}

TEST_F(KwSocketTest, ConnectCarriesTheChannelsTexts) {
    channel_.deviceId = "dev9";
    channel_.bundleId = "com.x.app";
    channel_.deviceInfo = "Apple|iPhone|8.0|wifi|none";
    Open();
    auto frames = server_.Received();
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(frames[0].clientId, "dev9");
    EXPECT_EQ(frames[0].willTopic, "com.x.app");
    EXPECT_EQ(frames[0].willMessage, "iOS-Apple|iPhone|8.0|wifi|none-2.3.3");
}

TEST_F(KwSocketTest, EveryRefusingConnAckStatusReachesTheConnectCallback) {
    struct Case {
        uint16_t status;
        int code;
        const char* text;
    };
    // Each code is 31000 plus the status, so status 7 gives 31007. Status 6 is not in the table.
    // The texts are compared exactly, spelling and final dots included.
    const Case cases[] = {{1, 31001, "version is incorrect"},
                          {2, 31002, "id reject"},
                          {3, 31003, "server unavaliable"},
                          {4, 31004, "token incorrect."},
                          {5, 31005, "not authorized"},
                          {7, 31007, "package name is invalid"},
                          {8, 31008, "APP is blocked or deleted"},
                          {9, 31009, "current user is blocked"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        // Needed before each Open, which waits for a result count above zero and would otherwise
        // return on the last round's answer.
        connect_.Reset();
        server_.ForceConnAckStatus(c.status, 1);
        Open();
        EXPECT_EQ(connect_.Result(), (std::pair<int, std::string>{c.code, c.text}));
        EXPECT_TRUE(connect_.Data().empty());
        // The server then ends the connection; the loss goes to the status hook only.
        EXPECT_TRUE(Pump([&] { return channel_.stopped.load(); }));
        // Still one result after the connection has ended: a refused connect is not answered a
        // second time by the loss that follows it.
        EXPECT_EQ(connect_.ResultCount(), 1u);
        // Without this the next round's wait for the loss would succeed before anything had
        // happened.
        channel_.stopped = false;
        socket_.reset();
    }
}

TEST_F(KwSocketTest, RedirectClosesAndAsksForANewNavigationWithoutAnswering) {
    server_.ForceConnAckStatus(ConnAckStatus::kRedirect, 1);
    Open(false);
    // The stop request is the event to wait for, since the connect callback stays silent on a
    // redirect.
    ASSERT_TRUE(Pump([&] { return channel_.stopped.load(); }));
    EXPECT_EQ(connect_.ResultCount(), 0u);
    EXPECT_EQ(channel_.dropped, std::vector<bool>{true});
    EXPECT_EQ(socket_->Fd(), -1);
    // The unanswered callback can still be fetched from the closed socket, so the caller's connect
    // is not lost with it.
    EXPECT_EQ(socket_->ConnectCallback(), &connect_);
}

TEST_F(KwSocketTest, UnknownConnAckStatusDoesNothing) {
    server_.ForceConnAckStatus(12, 1);
    Open(false);
    // Two waits are needed. The flag may still be false before CONNECT has gone out, so waiting
    // only for false could pass before the status arrived.
    ASSERT_TRUE(Pump([&] { return socket_->AwaitingConnAck(); }));
    ASSERT_TRUE(Pump([&] { return !socket_->AwaitingConnAck(); }));
    Settle();
    EXPECT_EQ(connect_.ResultCount(), 0u);
    EXPECT_FALSE(channel_.stopped);
    EXPECT_TRUE(channel_.Statuses().empty());
}

TEST_F(KwSocketTest, PublishIsAnsweredWithTheServersTimeInMilliseconds) {
    Open();
    // The small values check the zero padding: 7 ms must give "1700000000007", and 0 ms must give
    // "1700000000000" rather than a shorter text.
    for (int64_t millis : {7, 999, 0}) {
        SCOPED_TRACE(millis);
        // The value is captured by copy because the server keeps this function after the loop
        // variable has gone.
        server_.SetTimeSource([millis] { return int64_t{1700000000} * 1000 + millis; });
        Recorder answer;
        Publish(&answer);
        ASSERT_TRUE(Pump([&] { return answer.ResultCount() > 0; }));
        char expected[32];
        snprintf(expected, sizeof expected, "1700000000%03d", int(millis));
        EXPECT_EQ(answer.Result(), (std::pair<int, std::string>{0, expected}));
    }
    auto frames = server_.Received();
    // One CONNECT and three publishes, so the publishes are frames 1 to 3.
    ASSERT_EQ(frames.size(), 4u);
    EXPECT_EQ(frames[1].type, KMTP_PUBLISH);
    EXPECT_EQ(frames[1].topic, "ppMsgP");
    EXPECT_EQ(frames[1].targetId, "u2");
    EXPECT_EQ(frames[1].payload, "hello");
    EXPECT_EQ(frames[1].qos, 1);
    EXPECT_TRUE(frames[1].tagValid);
    // Numbering starts at 1 with the first publish, so CONNECT uses up no id, and the third
    // publish carries 3.
    EXPECT_EQ(frames[1].messageId, 1);
    EXPECT_EQ(frames[3].messageId, 3);
}

TEST_F(KwSocketTest, ServerVerdictIsThePublishResult) {
    Open();
    server_.ForcePubAckStatus(ResultCode::kNotInDiscussion, 1);
    Recorder answer;
    Publish(&answer);
    ASSERT_TRUE(Pump([&] { return answer.ResultCount() > 0; }));
    EXPECT_EQ(answer.Result().first, ResultCode::kNotInDiscussion);
    // The time is delivered even with a refusing verdict: ten digits of seconds and three of
    // milliseconds make 13.
    EXPECT_EQ(answer.Result().second.size(), 13u);
}

TEST_F(KwSocketTest, QueryGetsPayloadThenDateAndConfirmsWhenAsked) {
    Open();
    // A query's date has whole seconds only: the 456 ms set here are missing from the "1700000123"
    // expected below, whereas a publish result keeps them.
    server_.SetTimeSource([] { return int64_t{1700000123} * 1000 + 456; });
    server_.RegisterQueryHandler("pullMsg", [](const standin::Session& session, const standin::Request& request) {
        QueryReply reply;
        reply.payload = session.userId + ":" + request.payload;
        // A reply with qos 1 is what asks the client for the QUERYCON checked below.
        reply.qos = 1;
        return reply;
    });
    Recorder answer;
    Query(&answer, "abc");
    ASSERT_TRUE(Pump([&] { return answer.ResultCount() > 0; }));
    EXPECT_EQ(answer.Data(), std::vector<std::string>{"user-1:abc"});
    EXPECT_EQ(answer.Result(), (std::pair<int, std::string>{0, "1700000123"}));
    ASSERT_TRUE(server_.WaitFor([&] { return server_.CountReceived(KMTP_QUERYCON) == 1; }));
    auto frames = server_.Received();
    EXPECT_EQ(frames.back().type, KMTP_QUERYCON);
    // The confirmation reuses the id of the query it belongs to, which is frame 1, right after
    // CONNECT.
    EXPECT_EQ(frames.back().messageId, frames[1].messageId);
    EXPECT_TRUE(frames[1].tagValid);
}

TEST_F(KwSocketTest, QueryAckWithoutPayloadIsAFailure) {
    Open();
    server_.SetDefaultQueryHandler([](const standin::Session&, const standin::Request&) {
        QueryReply reply;
        reply.payload.clear();
        return reply;
    });
    Recorder answer;
    Query(&answer);
    ASSERT_TRUE(Pump([&] { return answer.ResultCount() > 0; }));
    EXPECT_EQ(answer.Result(), (std::pair<int, std::string>{32001, "no payload"}));
    EXPECT_TRUE(answer.Data().empty());
    // Gives a wrongly sent confirmation time to reach the server before the count is taken.
    Settle();
    EXPECT_EQ(server_.CountReceived(KMTP_QUERYCON), 0u);
}

// An answer announced longer than the frame maximum is one too long for its request:
// once it has gone by, the request fails with 33011 and a warning is logged, without a
// time-out (the clock never moves), and the connection answers the next request.
TEST_F(KwSocketTest, AnAnswerOverTheFrameMaximumFailsItsRequestAtOnceAndTheLinkGoesOn) {
    std::mutex lock;
    std::vector<std::string> warnings;
    // The sink holds references to the two locals above, so it must not stay installed once they
    // are gone.
    base::setLogSink([&](base::LogLevel level, const std::string& line) {
        std::lock_guard<std::mutex> guard(lock);
        if (level == base::LogLevel::Warn) warnings.push_back(line);
    });
    Open();
    // One byte over the limit, the smallest length that has to be refused.
    const uint32_t length = kKmtpMaxBodyLength + 1;
    server_.LengthenNextQueryAck(length);
    Recorder huge, next;
    Query(&huge, "q", "pullMp");
    // The longer limit is for the oversized body, which has to pass over the connection in full
    // before the request fails.
    ASSERT_TRUE(Pump([&] { return huge.ResultCount() > 0; }, 60000));
    EXPECT_EQ(huge.Result(), (std::pair<int, std::string>{33011, "reply too large"}));
    EXPECT_TRUE(huge.Data().empty());
    Query(&next);
    ASSERT_TRUE(Pump([&] { return next.ResultCount() > 0; }));
    EXPECT_EQ(next.Result().first, 0);
    base::setLogSink(nullptr);
    std::lock_guard<std::mutex> guard(lock);
    // Exactly one: neither the connect nor the normal query after it may log a warning.
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find(std::to_string(length) + " bytes"), std::string::npos) << warnings[0];
}

TEST_F(KwSocketTest, IdenticalQueriesShareOneFrameAndBothGetTheAnswer) {
    Open();
    server_.HoldAnswers(true);
    std::vector<std::string> order;
    Recorder first(&order, "first"), second(&order, "second"), other(&order, "other");
    Query(&first, "same");
    Query(&second, "same");
    Query(&other, "different");
    // Three queries but two frames: the second "same" adds only a callback to the first one's
    // request.
    ASSERT_TRUE(Pump([&] {
        return server_.CountReceived(KMTP_QUERY) == 2;
    }));  // sent while the first is unanswered, the other query waits for the handler
    Settle();
    EXPECT_EQ(server_.CountReceived(KMTP_QUERY), 2u);
    server_.HoldAnswers(false);
    server_.ReleaseHeldAnswers();
    ASSERT_TRUE(Pump([&] { return first.ResultCount() && second.ResultCount() && other.ResultCount(); }));
    EXPECT_EQ(first.Data(), second.Data());
    EXPECT_EQ(first.Result(), second.Result());
    // The callback that joined answers first.
    std::vector<std::string> shared(order.begin(), order.begin() + 4);
    // Both callbacks get the data before either gets the result, and the later one leads in each
    // step. The first four entries suffice because the other query is answered after the shared
    // one.
    EXPECT_EQ(shared, (std::vector<std::string>{"second.data", "first.data", "second.result", "first.result"}));
    EXPECT_EQ(second.ResultCount(), 1u);
}

TEST_F(KwSocketTest, ResponseTimeOutAnswersOnceAndTheLateAckIsIgnored) {
    Open();
    server_.HoldAnswers(true);
    Recorder answer;
    Publish(&answer);
    // WaitFor runs no select pass, since the server knows nothing of handler_. The first publish
    // therefore has to be written during the Publish call itself.
    ASSERT_TRUE(server_.WaitFor([&] { return server_.CountReceived(KMTP_PUBLISH) == 1; }));
    // The limit is exclusive: at 30 s the request is still waiting, and at 31 s it fails.
    clock_.advance(30);
    socket_->CheckResponseTimeout();
    EXPECT_EQ(answer.ResultCount(), 0u);
    clock_.advance(1);
    socket_->CheckResponseTimeout();
    EXPECT_EQ(answer.Result(), (std::pair<int, std::string>{30003, "response timeout"}));
    // A time-out is followed by a ping.
    ASSERT_TRUE(server_.WaitFor([&] { return server_.CountReceived(KMTP_PINGREQ) == 1; }));
    server_.HoldAnswers(false);
    server_.ReleaseHeldAnswers();
    Settle();
    EXPECT_EQ(answer.ResultCount(), 1u);
    // The waiter was removed when it timed out, so the late PUBACK found nobody to answer.
    EXPECT_EQ(socket_->WaiterCount(), 0u);
}

// A request's time runs from when its frame was written, not from when it was asked
// for: one queued behind an unanswered request waits for the loop's next pass to go
// out, however long that pass is held up.
TEST_F(KwSocketTest, ResponseTimeOutCountsFromWhenTheFrameWasWritten) {
    Open();
    server_.HoldAnswers(true);
    Recorder first, queued;
    Publish(&first, "first");
    Publish(&queued, "queued");  // behind the first: written by the loop's next pass
    ASSERT_TRUE(server_.WaitFor([&] { return server_.CountReceived(KMTP_PUBLISH) == 1; }));
    // No select pass has run since the two publishes, so the second frame is still unwritten. Only
    // the first has a running time, now 31 s.
    clock_.advance(31);
    socket_->CheckResponseTimeout();
    EXPECT_EQ(first.Result().first, 30003);
    EXPECT_EQ(queued.ResultCount(), 0u);

    // The pass writes the queued frame with the clock at 31. Its 30 s are therefore still within
    // bounds at 61 and exceeded at 62, the two moments checked next.
    ASSERT_TRUE(Pump([&] { return server_.CountReceived(KMTP_PUBLISH) == 2; }));
    clock_.advance(30);
    socket_->CheckResponseTimeout();
    EXPECT_EQ(queued.ResultCount(), 0u);
    clock_.advance(1);
    socket_->CheckResponseTimeout();
    EXPECT_EQ(queued.Result().first, 30003);
}

TEST_F(KwSocketTest, TimedOutCallbackMaySendAgainWithoutDeadlock) {
    Open();
    server_.HoldAnswers(true);
    Recorder retry;
    Recorder answer;
    // This publish runs inside CheckResponseTimeout, on the same thread. If the socket called its
    // waiters while holding a non-recursive lock that Publish needs, the test would hang here.
    answer.then_ = [&] { Publish(&retry, "again"); };
    Publish(&answer);
    ASSERT_TRUE(server_.WaitFor([&] { return server_.CountReceived(KMTP_PUBLISH) == 1; }));
    clock_.advance(31);
    socket_->CheckResponseTimeout();
    EXPECT_EQ(answer.Result().first, 30003);
    server_.HoldAnswers(false);
    server_.ReleaseHeldAnswers();
    ASSERT_TRUE(Pump([&] { return retry.ResultCount() > 0; }));
    EXPECT_EQ(retry.Result().first, 0);
}

TEST_F(KwSocketTest, MessageIdWrapsToZeroOnThe65536thPublish) {
    Open();
    // Uses ids 1 to 65535. With a null callback nobody waits for these, and a null payload of
    // length 0 is accepted.
    for (int i = 1; i < 65536; ++i) {
        socket_->Publish("ppMsgP", "u2", 0, 0, nullptr, 0, nullptr);
        // A non-blocking pass now and then lets the loop handle traffic while the frames are being
        // produced.
        if (i % 4096 == 0) handler_.SelectMs(0);
    }
    EXPECT_EQ(socket_->LastMessageId(), 65535);
    Recorder answer;
    Publish(&answer);
    // The id has 16 bits, so 65535 + 1 becomes 0, and 0 must work as an ordinary id for matching
    // the answer.
    EXPECT_EQ(socket_->LastMessageId(), 0);
    // The longer limit allows for the backlog of earlier frames that the server has to take in
    // first.
    ASSERT_TRUE(Pump([&] { return answer.ResultCount() > 0; }, 20000));
    EXPECT_EQ(answer.Result().first, 0);
    auto frames = server_.Received();
    EXPECT_EQ(frames.back().messageId, 0);
    EXPECT_EQ(frames[1].messageId, 1);
}

TEST_F(KwSocketTest, ConcurrentSendersGetDistinctIdsAndExactlyOneAnswerEach) {
    Open();
    constexpr int kThreads = 4, kEach = 150;
    std::vector<std::unique_ptr<Recorder>> answers;
    // Held by pointer because a recorder contains a mutex and can be neither copied nor moved.
    for (int i = 0; i < kThreads * kEach; ++i) answers.push_back(std::make_unique<Recorder>());
    std::atomic<int> done{0};
    std::vector<std::thread> senders;
    for (int t = 0; t < kThreads; ++t) {
        senders.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i) {
                // The number is unique over all threads. Equal payloads would let queries join
                // each other and leave fewer than 600 ids.
                std::string payload = "m" + std::to_string(t * kEach + i);
                if (i % 2)
                    Publish(answers[t * kEach + i].get(), payload);
                else
                    Query(answers[t * kEach + i].get(), payload);
            }
            done++;
        });
    }
    ASSERT_TRUE(Pump(
        [&] {
            // Until every sender has finished there is no point in looking through the answers.
            if (done < kThreads) return false;
            for (auto& a : answers)
                if (!a->ResultCount()) return false;
            return true;
        },
        20000));
    for (auto& t : senders) t.join();
    // A second answer to some request would have to arrive now to be caught by the counts below.
    Settle();
    // A set drops repeats, so reaching 4 * 150 = 600 entries shows that no id was used twice. That
    // is far below the 65536 at which ids come round again.
    std::set<uint16_t> ids;
    for (auto& frame : server_.Received())
        if (frame.type == KMTP_PUBLISH || frame.type == KMTP_QUERY) ids.insert(frame.messageId);
    EXPECT_EQ(ids.size(), size_t(kThreads * kEach));
    for (auto& a : answers) {
        EXPECT_EQ(a->ResultCount(), 1u);
        EXPECT_EQ(a->Result().first, 0);
    }
}

TEST_F(KwSocketTest, PeerCloseGivesOneDisconnect) {
    Open();
    server_.CloseConnection(server_.Connections().at(0));
    ASSERT_TRUE(Pump([&] { return channel_.stopped.load(); }));
    // Leaves time for a second report of the same loss, which the size check would then catch.
    Settle();
    auto statuses = channel_.Statuses();
    ASSERT_EQ(statuses.size(), 1u);
    EXPECT_EQ(statuses[0], (std::pair<int, std::string>{30011, "socket disconnect."}));
    EXPECT_FALSE(socket_->LinkUp());
    EXPECT_FALSE(handler_.Valid(socket_.get()));
}

TEST_F(KwSocketTest, LinkLostBeforeConnAckAnswersTheConnectCallback) {
    server_.HoldAnswers(true);
    Open(false);
    ASSERT_TRUE(Pump([&] { return server_.CountReceived(KMTP_CONNECT) == 1; }));
    server_.CloseConnection(server_.Connections().at(0));
    ASSERT_TRUE(Pump([&] { return connect_.ResultCount() > 0; }));
    EXPECT_EQ(connect_.Result(), (std::pair<int, std::string>{30011, "socket disconnect."}));
    // The loss is told once. While the connect is unanswered it goes to the callback, and after
    // that to the status hook, as in the previous test.
    EXPECT_TRUE(channel_.Statuses().empty());
}

TEST_F(KwSocketTest, ConnAckTimeOutAnswersAndCloses) {
    server_.HoldAnswers(true);
    Open(false);
    ASSERT_TRUE(Pump([&] { return socket_->AwaitingConnAck(); }));
    // The limit is inclusive here: 9 s is still in time and exactly 10 s is too late, whereas a
    // response may take the full 30 s.
    clock_.advance(9);
    socket_->CheckConnectAckTimeout();
    EXPECT_EQ(connect_.ResultCount(), 0u);
    clock_.advance(1);
    socket_->CheckConnectAckTimeout();
    EXPECT_EQ(connect_.Result(), (std::pair<int, std::string>{31000, "connect ack timeout"}));
    EXPECT_EQ(socket_->Fd(), -1);
    // With the socket gone the next loop ping fails.
    socket_->SendPing();
    EXPECT_EQ(channel_.Statuses().back(), (std::pair<int, std::string>{30012, "failed to send ping."}));
}

TEST_F(KwSocketTest, PingIsNotRepeatedWhileUnansweredAndTimesOutAfter20s) {
    Open();
    server_.WithholdPingResponse(true);
    socket_->SendPing();
    clock_.advance(19);
    // Must send nothing, since the first ping is still open. Neither may it restart the time, or
    // the check at 20 s would not fire.
    socket_->SendPing();
    socket_->CheckPingTimeout();
    ASSERT_TRUE(server_.WaitFor([&] { return server_.CountReceived(KMTP_PINGREQ) == 1; }));
    Settle();
    EXPECT_EQ(server_.CountReceived(KMTP_PINGREQ), 1u);
    EXPECT_FALSE(channel_.stopped);
    // Makes exactly 20 s since the first ping, which already counts as too late.
    clock_.advance(1);
    socket_->CheckPingTimeout();
    EXPECT_EQ(channel_.Statuses(), (std::vector<std::pair<int, std::string>>{{30013, "ping no response."}}));
    EXPECT_TRUE(channel_.stopped);
    EXPECT_FALSE(socket_->LinkUp());
    EXPECT_EQ(socket_->Fd(), -1);
    // A repeated check after the failure must not report it again.
    socket_->CheckPingTimeout();
    EXPECT_EQ(channel_.Statuses().size(), 1u);
}

TEST_F(KwSocketTest, AnsweredPingAllowsTheNext) {
    Open();
    socket_->SendPing();
    ASSERT_TRUE(server_.WaitFor([&] { return server_.CountReceived(KMTP_PINGREQ) == 1; }));
    Settle();
    // Past the 20 s limit on purpose: the check stays quiet only because the response ended the
    // wait for the first ping.
    clock_.advance(25);
    socket_->CheckPingTimeout();
    EXPECT_FALSE(channel_.stopped);
    socket_->SendPing();
    EXPECT_TRUE(server_.WaitFor([&] { return server_.CountReceived(KMTP_PINGREQ) == 2; }));
}

TEST_F(KwSocketTest, QueryAckArrivingInPartsHoldsTimeOutsUntilComplete) {
    Open();
    server_.RegisterQueryHandler("big", [](const standin::Session&, const standin::Request&) {
        QueryReply reply;
        reply.payload = std::string(3000, 'x');
        return reply;
    });
    Recorder slow, big;
    server_.HoldAnswers(true);
    Publish(&slow);
    ASSERT_TRUE(server_.WaitFor([&] { return server_.CountReceived(KMTP_PUBLISH) == 1; }));
    // Lets new answers through but does not send the held PUBACK, so the publish stays pending
    // while the large answer comes in.
    server_.HoldAnswers(false);
    // Header (4 bytes: the length takes two) and the first 6 body bytes now, the rest later.
    server_.SplitNextFrameAt(10);
    Query(&big, "", "big");
    ASSERT_TRUE(Pump([&] { return socket_->ReceivingLargeAck(); }));
    // While an acknowledgement is incomplete the loop is asked to wait 10 ms at a time instead of
    // 1000.
    EXPECT_EQ(channel_.selectTimeoutMs, 10);
    // Far beyond the 30 s limit, yet neither the request being received nor the unrelated publish
    // may fail while the parts are outstanding.
    clock_.advance(100);
    socket_->CheckResponseTimeout();
    EXPECT_EQ(slow.ResultCount(), 0u);
    EXPECT_EQ(big.ResultCount(), 0u);

    server_.ReleaseSplitFrame();  // the rest of the QUERYACK; the PUBACK stays held
    ASSERT_TRUE(Pump([&] { return big.ResultCount() > 0; }));
    ASSERT_EQ(big.Data().size(), 1u);
    EXPECT_TRUE(big.Data()[0] == std::string(3000, 'x'));
    EXPECT_FALSE(socket_->ReceivingLargeAck());
    EXPECT_EQ(channel_.selectTimeoutMs, 1000);
    // Time-outs count again from the end of the large acknowledgement.
    clock_.advance(30);
    // The publish was written at 0 and the large answer ended at 100, so the publish's limit moves
    // from 30 to 130. It still waits at 130 and fails at 131.
    socket_->CheckResponseTimeout();
    EXPECT_EQ(slow.ResultCount(), 0u);
    clock_.advance(1);
    socket_->CheckResponseTimeout();
    EXPECT_EQ(slow.Result().first, 30003);
}

TEST_F(KwSocketTest, PubAckArrivingInPartsDoesNotSwitchTimeOutsOffForGood) {
    Open();
    Recorder split, later;
    server_.SplitNextFrameAt(5);  // header 3 bytes + the 2 id bytes of the 10-byte body
    Publish(&split);
    ASSERT_TRUE(Pump([&] { return socket_->ReceivingLargeAck(); }));
    server_.ReleaseSplitFrame();
    ASSERT_TRUE(Pump([&] { return split.ResultCount() > 0; }));
    EXPECT_FALSE(socket_->ReceivingLargeAck());
    EXPECT_EQ(channel_.selectTimeoutMs, 1000);

    server_.HoldAnswers(true);
    Publish(&later);
    ASSERT_TRUE(server_.WaitFor([&] { return server_.CountReceived(KMTP_PUBLISH) == 2; }));
    // If the receiving state had stayed set after the split PUBACK, this check would be skipped
    // and the request would never fail.
    clock_.advance(31);
    socket_->CheckResponseTimeout();
    EXPECT_EQ(later.Result().first, 30003);
}

TEST_F(KwSocketTest, ServerDisconnectStatusGoesToTheStatusHook) {
    struct Case {
        uint16_t status;
        std::vector<std::pair<int, std::string>> reported;
    };
    // An unlisted status such as 5 yields no report of its own, only the loss that follows every
    // DISCONNECT.
    const Case cases[] = {
        {1, {{31010, "server disconnect kick"}}}, {2, {{31011, "server disconnect exception"}}}, {5, {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        connect_.Reset();
        channel_.statuses.clear();
        Open();
        server_.SendDisconnect(server_.Connections().at(0), c.status);
        ASSERT_TRUE(Pump([&] { return channel_.stopped.load(); }));
        auto statuses = channel_.Statuses();
        // The server ends the connection after its DISCONNECT.
        ASSERT_FALSE(statuses.empty());
        EXPECT_EQ(statuses.back(), (std::pair<int, std::string>{30011, "socket disconnect."}));
        // With the common closing entry removed, what is left is what the DISCONNECT status itself
        // produced.
        statuses.pop_back();
        EXPECT_EQ(statuses, c.reported);
        channel_.stopped = false;
        socket_.reset();
    }
}

TEST_F(KwSocketTest, PushedPublishIsAcknowledgedByQosAndDelivered) {
    Open();
    int connection = server_.Connections().at(0);
    server_.Push(connection, "s_msg", "u7", 1, "payload1", 77);
    server_.Push(connection, "s_ntf", "", 0, "payload2", 78);
    server_.Push(connection, "s_msg", "u7", 1, "", 79);
    // Three pushes give two deliveries and two PUBACKs, but not the same two: 78 has qos 0 and
    // gets no acknowledgement, while 79 is empty and gets no delivery.
    ASSERT_TRUE(Pump([&] { return channel_.pushes.size() == 2 && server_.CountReceived(KMTP_PUBACK) == 2; }));
    Settle();
    EXPECT_EQ(channel_.pushes, (std::vector<std::string>{"s_msg|u7|1|payload1", "s_ntf||0|payload2"}));
    std::vector<uint16_t> acked;
    for (auto& frame : server_.Received())
        if (frame.type == KMTP_PUBACK) acked.push_back(frame.messageId);
    // An empty push is acknowledged but not delivered.
    EXPECT_EQ(acked, (std::vector<uint16_t>{77, 79}));
}

TEST_F(KwSocketTest, RequestsWithoutALinkFailAtOnce) {
    Open();
    socket_->OnEnvironment(101);
    Recorder answer;
    Publish(&answer);
    // Answered within the Publish call, with no pass in between. The request's text ends in a dot
    // and the status hook's does not.
    EXPECT_EQ(answer.Result(), (std::pair<int, std::string>{30002, "net unavailable."}));
    EXPECT_EQ(channel_.Statuses().back(), (std::pair<int, std::string>{30002, "net unavailable"}));
    Settle();
    EXPECT_EQ(server_.CountReceived(KMTP_PUBLISH), 0u);
}

TEST_F(KwSocketTest, EnvironmentCodesPingAndDisconnect) {
    Open();
    socket_->OnEnvironment(105);
    ASSERT_TRUE(server_.WaitFor([&] { return server_.CountReceived(KMTP_PINGREQ) == 1; }));
    socket_->OnEnvironment(102);
    socket_->OnEnvironment(107);
    ASSERT_TRUE(server_.WaitFor([&] { return server_.CountReceived(KMTP_DISCONNECT) == 1; }));
    EXPECT_EQ(server_.Received().back().status, 2);
    // Status 2 leaves the socket to the server, which ends the connection.
    ASSERT_TRUE(Pump([&] { return channel_.stopped.load(); }));
}

TEST_F(KwSocketTest, FramesAfterOurDisconnectAreDropped) {
    Open();
    server_.HoldAnswers(true);
    Recorder answer;
    Publish(&answer);
    ASSERT_TRUE(server_.WaitFor([&] { return server_.CountReceived(KMTP_PUBLISH) == 1; }));
    // The PUBACK is sent, but no select pass has run since, so the client has not read it when it
    // disconnects.
    server_.ReleaseHeldAnswers();
    // DISCONNECT goes out before the held PUBACK is read.
    socket_->Disconnect(4);
    ASSERT_TRUE(Pump([&] { return channel_.stopped.load(); }));
    EXPECT_EQ(answer.ResultCount(), 0u);
    // The dropped PUBACK leaves the request waiting, and the socket's destruction then answers it
    // as a time-out.
    socket_.reset();
    EXPECT_EQ(answer.Result().first, 30003);
}

TEST_F(KwSocketTest, DestroyingTheSocketAnswersEveryWaiter) {
    Open();
    server_.HoldAnswers(true);
    Recorder a, b;
    Publish(&a);
    Query(&b);
    // One request has been written and the other is queued behind it. Both must be answered before
    // the destructor returns, because the checks follow directly.
    socket_.reset();
    EXPECT_EQ(a.Result(), (std::pair<int, std::string>{30003, "response timeout"}));
    EXPECT_EQ(b.Result(), (std::pair<int, std::string>{30003, "response timeout"}));
}

TEST_F(KwSocketTest, DisconnectFromAnotherThreadIsClosedByTheLoop) {
    Open();
    std::atomic<bool> stop{false};
    std::thread loop([&] {
        while (!channel_.stopped && !stop) handler_.SelectMs(1000);
        // One more pass, as the channel's loop ends after the pass in which it stopped.
        handler_.SelectMs(10);
    });
    socket_->Disconnect(3);
    ASSERT_TRUE(server_.WaitFor([&] { return server_.CountReceived(KMTP_DISCONNECT) == 1; }));
    EXPECT_EQ(server_.Received().back().status, 3);
    // The loop thread must have ended before the test goes on, so that nothing handles the socket
    // alongside the calls below.
    loop.join();
    EXPECT_TRUE(channel_.stopped);
    // Sends after the close request are refused rather than racing the close.
    Recorder answer;
    Publish(&answer);
    // No loop is running any more, so the refusal has to come from the Publish call itself.
    EXPECT_EQ(answer.ResultCount(), 1u);
    EXPECT_NE(answer.Result().first, 0);
}

TEST_F(KwSocketTest, CloseFromAnotherThreadWhileSendingAnswersEveryRequestOnce) {
    Open();
    std::atomic<bool> stop{false};
    std::thread loop([&] {
        while (!channel_.stopped && !stop) handler_.SelectMs(1000);
        handler_.SelectMs(10);
    });
    constexpr int kThreads = 3, kEach = 100;
    std::vector<std::unique_ptr<Recorder>> answers;
    for (int i = 0; i < kThreads * kEach; ++i) answers.push_back(std::make_unique<Recorder>());
    std::vector<std::thread> senders;
    for (int t = 0; t < kThreads; ++t) {
        senders.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i) Publish(answers[t * kEach + i].get(), "m" + std::to_string(i));
        });
    }
    // Called while the senders are at work, so the close may fall before, between or after their
    // publishes.
    socket_->Disconnect(3);
    // Senders and loop are joined before the reset below, because both still use the socket.
    for (auto& sender : senders) sender.join();
    loop.join();
    // What the server had not answered before the close is answered when the socket goes.
    socket_.reset();
    for (auto& answer : answers) {
        ASSERT_EQ(answer->ResultCount(), 1u);
        int code = answer->Result().first;
        // Which code a request gets depends on timing: 0 if the server answered it, 30003 if it
        // was still waiting when the socket went, the others if it failed otherwise. Only the
        // single answer is certain.
        EXPECT_TRUE(code == 0 || code == 30003 || code == 30014 || code == 30002) << code;
    }
}

}  // namespace
